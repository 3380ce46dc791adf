// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CookieJar.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Seven fields, a domain, TRUE/FALSE flags and a number of seconds for the
// expiry: what libcurl would read, checked before it sees the line. Sets
// *expires from the fifth field.
bool IsCookieLine(QByteArrayView line, qint64 *expires)
{
    QByteArrayView fields[7];
    int count = 0;
    qsizetype start = 0;
    // The loop runs to i == size so that the last field, which has no tab after it, is closed too.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != '\t')
            continue;
        // An eighth field makes the line invalid.
        if (count == 7)
            return false;
        fields[count++] = line.sliced(start, i - start);
        start = i + 1;
    }
    // The domain and the name must be non-empty; the value may be empty.
    if (count != 7 || fields[0].isEmpty() || fields[5].isEmpty())
        return false;
    const auto flag = [](QByteArrayView field) { return field == "TRUE" || field == "FALSE"; };
    bool number = false;
    *expires = fields[4].toLongLong(&number);
    return flag(fields[1]) && flag(fields[3]) && fields[2].startsWith('/') && number;
}

} // namespace

TCookieJar::TCookieJar()
{
    FShare = curl_share_init();
    // The share holds cookies only; every handle attached to it reads and writes one common cookie
    // store.
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

TCookieJar::~TCookieJar()
{
    curl_share_cleanup(FShare);
}

TCookieJar::TLoad TCookieJar::Load(const QString &fileName)
{
    TLoad load;
    QFile file(fileName);
    // A directory is rejected before it is opened.
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly)) {
        load.Error = u"cannot read the cookies file %1: %2"_s.arg(fileName, file.errorString());
        return load;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    // kMaxFileBytes >> 20 is 64.
    if (file.size() > kMaxFileBytes) {
        load.Error = u"the cookies file %1 is larger than %2 MB"_s.arg(fileName).arg(kMaxFileBytes >> 20);
        return load;
    }
    const QByteArray content = file.readAll();

    auto jar = std::make_shared<TCookieJar>();
    CURL *loader = curl_easy_init();
    curl_easy_setopt(loader, CURLOPT_SHARE, jar->Share());
    // An empty file name turns on libcurl's cookie engine for the loader without reading any file.
    curl_easy_setopt(loader, CURLOPT_COOKIEFILE, "");
    int broken = 0;
    int leftOut = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArrayView all(content);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(start, end - start);
        start = end + 1;
        // Files with CRLF line ends lose the "\r", so the last field, the value, does not carry
        // it.
        if (line.endsWith('\r'))
            line.chop(1);
        // "#HttpOnly_" lines are cookies despite the "#"; every other "#" line is a comment.
        if (line.trimmed().isEmpty() || (line.startsWith('#') && !line.startsWith("#HttpOnly_")))
            continue;
        qint64 expires = 0;
        // The line reaches libcurl as a C string, and an embedded NUL would cut it short, so such
        // a line is counted as broken.
        if (!IsCookieLine(line, &expires) || line.contains('\0')) {
            ++broken;
            continue;
        }
        // An expiry of 0 is a session cookie and is kept.
        if (expires != 0 && expires < now)
            continue; // libcurl would drop it at once
        // Lines beyond the limit are still checked, so broken lines are counted over the whole
        // file.
        if (load.Cookies >= kMaxCookies) {
            ++leftOut;
            continue;
        }
        if (curl_easy_setopt(loader, CURLOPT_COOKIELIST, line.toByteArray().constData()) == CURLE_OK)
            ++load.Cookies;
        else
            ++broken;
    }
    // The cookies stay in the share after the loader handle is gone.
    curl_easy_cleanup(loader);

    QStringList notes;
    // notes builds the English Warning, texts the translated WarningText, both from the same
    // counts.
    QStringList texts;
    if (broken > 0) {
        const QString count = QString::number(broken);
        notes.append(FillPlaceholders(u"%s broken lines skipped"_s, u"%s", {count}));
        texts.append(FillPlaceholders(GetText(u"CookiesBroken"_s, u"%s fehlerhafte Zeilen übersprungen"_s), u"%s",
                                      {count}));
    }
    if (leftOut > 0) {
        const std::initializer_list<QString> values{QString::number(kMaxCookies), QString::number(leftOut)};
        notes.append(FillPlaceholders(u"only the first %s cookies used, %s left out"_s, u"%s", values));
        texts.append(FillPlaceholders(
            GetText(u"CookiesLeftOut"_s, u"nur die ersten %s Cookies verwendet, %s weggelassen"_s), u"%s", values));
    }
    if (!notes.isEmpty()) {
        load.Warning = u"cookies file %1: "_s.arg(fileName) + notes.join(u"; "_s);
        load.WarningText = FillPlaceholders(GetText(u"CookiesFile"_s, u"Cookie-Datei %s"_s), u"%s", {fileName}) +
                           u": "_s + texts.join(u"; "_s);
    }
    load.Jar = std::move(jar);
    return load;
}
