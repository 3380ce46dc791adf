// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/VersionCheck.h"

#include <QUrl>

#include "app/Prompter.h"
#include "lang/Babylon.h"
#include "scan/PageFetch.h"
#include "scan/ProxySettings.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

int FetchText(QByteArray url, const QString &userName, const QString &password, QByteArray &body,
              int timeoutSeconds, const QByteArray &agent)
{
    return FetchPage(url, userName, password, TProxySettings{}, timeoutSeconds, agent, body);
}

TUpdateCheckResult EvaluateVersionFile(const QByteArray &currentVersion, int status, const QByteArray &body,
                                       QString &pageUrl)
{
    pageUrl.clear();
    if (status != 200)
        return TUpdateCheckResult::Failed;
    QList<QByteArray> lines = body.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QByteArray newest = lines.value(0);
    if (newest.isEmpty())
        return TUpdateCheckResult::Failed;
    // QByteArray orders byte by byte, a prefix first.
    if (!(currentVersion < newest))
        return TUpdateCheckResult::UpToDate;

    const QUrl page(DecodeUtf8OrCp1252(lines.value(1).trimmed()), QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    if (!page.isValid() || page.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return TUpdateCheckResult::Failed;
    pageUrl = page.toString();
    return TUpdateCheckResult::UpdateAvailable;
}

TUpdateCheckResult CheckForUpdate(const QByteArray &currentVersion, const QString &updateUrl, IPrompter &prompter,
                                  int timeoutSeconds)
{
    const QString caption = GetText(u"Info"_s, u"Hinweis"_s);
    QByteArray body;
    const int status = FetchText(updateUrl.toUtf8(), {}, {}, body, timeoutSeconds, "Lumigrab v" + currentVersion);
    QString pageUrl;
    const TUpdateCheckResult result = EvaluateVersionFile(currentVersion, status, body, pageUrl);
    switch (result) {
    case TUpdateCheckResult::UpdateAvailable:
        prompter.Message(caption,
                         GetText(u"UpdateMsg"_s, u"Es liegt eine Update vor. Bitte folgen Sie den Anweisungen\\n"
                                                 u"auf der folgenden Web-Seite."_s),
                         IPrompter::Icon::Information, IPrompter::Buttons::Ok);
        prompter.OpenUrl(pageUrl);
        break;
    case TUpdateCheckResult::UpToDate:
        prompter.Message(caption,
                         GetText(u"NoUpdateMsg"_s, u"Es liegen keine Updates bereit.\\n"
                                                   u"Ihre Software befindet sich auf dem aktuellen Stand."_s),
                         IPrompter::Icon::Information, IPrompter::Buttons::Ok);
        break;
    case TUpdateCheckResult::Failed:
        prompter.Message(caption,
                         GetText(u"VCheckError"_s, u"Die Prüfung ist fehlgeschlagen. Bitte versuchen Sie es\\n"
                                                   u"zu einem späteren Zeitpunkt noch einmal."_s),
                         IPrompter::Icon::Warning, IPrompter::Buttons::Ok);
        break;
    }
    return result;
}
