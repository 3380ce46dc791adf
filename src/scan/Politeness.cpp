// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Politeness.h"

#include <cmath>

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace {

// RFC 9110 section 5.6.7: IMF-fixdate, and the two obsolete forms a recipient must accept.
std::optional<QDateTime> ParseHttpDate(const QString &text)
{
    // The weekday is dropped: it says nothing the date does not, and Qt would
    // refuse a two-digit year whose century gives another weekday.
    QString rest = text.simplified();
    const qsizetype comma = rest.indexOf(u',');
    const bool named = comma > 0;
    rest = named ? rest.mid(comma + 1).trimmed() : rest.section(u' ', 1);
    const QLocale c = QLocale::c();
    const QStringList formats = named ? QStringList{u"dd MMM yyyy HH:mm:ss 'GMT'"_s, u"dd-MMM-yy HH:mm:ss 'GMT'"_s}
                                      : QStringList{u"MMM d HH:mm:ss yyyy"_s};
    for (const QString &format : formats) {
        QDateTime date = c.toDateTime(rest, format);
        if (!date.isValid())
            continue;
        date.setTimeSpec(Qt::UTC);
        // Two-digit years (RFC 850) are read as the years 1970 to 2069.
        if (format.contains(u"-yy "_s) && date.date().year() < 1970)
            date = date.addYears(100);
        return date;
    }
    return std::nullopt;
}

bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

} // namespace

std::optional<qint64> RetryAfterMs(QByteArrayView value, const QDateTime &now, qint64 capMs)
{
    const QByteArray text = value.trimmed().toByteArray();
    if (text.isEmpty())
        return std::nullopt;
    bool digits = true;
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // A huge number saturates instead of overflowing.
        if (text.size() > 12)
            return capMs;
        return qBound<qint64>(0, text.toLongLong() * 1000, capMs);
    }
    const std::optional<QDateTime> date = ParseHttpDate(QString::fromLatin1(text));
    if (!date)
        return std::nullopt;
    return qBound<qint64>(0, now.msecsTo(*date), capMs);
}

qint64 BackoffMs(int attempt, qint64 baseMs, double jitter, qint64 capMs)
{
    const int doublings = qBound(0, attempt - 1, 30);
    const double plain = double(baseMs) * std::ldexp(1.0, doublings);
    return qBound<qint64>(0, qint64(std::llround(plain * qBound(0.5, jitter, 1.5))), capMs);
}

bool IsTransientStatus(int status)
{
    // 501 and 505 say the server will never do it.
    return status == 408 || status == 429 || (status >= 500 && status <= 599 && status != 501 && status != 505);
}

bool IsTransientError(TTransferError error)
{
    switch (error) {
    case TTransferError::Refused: // also a reset before the answer: servers restart, proxies drop
    case TTransferError::TimedOut:
    case TTransferError::Incomplete:
        return true;
    default:
        return false;
    }
}

std::optional<QByteArray> CheckHeaderLine(const QString &line, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(0)))
        return fail(u"a header must not contain line breaks"_s);
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0)
        return fail(u"a header needs the form \"Name: value\""_s);
    const QByteArray name = line.left(colon).toLatin1();
    for (const char c : name) {
        if (!IsTokenChar(c))
            return fail(u"\"%1\" is not a header name"_s.arg(line.left(colon)));
    }
    const QByteArray value = line.mid(colon + 1).trimmed().toUtf8();
    return name + ": " + value;
}
