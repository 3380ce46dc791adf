// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/TransferText.h"

#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

QString TransferFailureText(TTransferError error)
{
    switch (error) {
    case TTransferError::None:
        return {};
    case TTransferError::BadAddress:
        return GetText(u"NetBadAddress"_s, u"keine http- oder https-Adresse"_s);
    case TTransferError::UnknownHost:
        return GetText(u"NetUnknownHost"_s, u"Server unbekannt"_s);
    case TTransferError::Refused:
        return GetText(u"NetRefused"_s, u"Verbindung abgelehnt"_s);
    case TTransferError::TimedOut:
        return GetText(u"NetTimedOut"_s, u"Zeitüberschreitung"_s);
    case TTransferError::Tls:
        return GetText(u"NetTls"_s, u"sichere Verbindung (TLS) gescheitert"_s);
    case TTransferError::TooLarge:
        return GetText(u"NetTooLarge"_s, u"größer als erlaubt"_s);
    case TTransferError::Decoding:
        return GetText(u"NetDecoding"_s, u"Entpacken gescheitert"_s);
    case TTransferError::Incomplete:
        return GetText(u"NetIncomplete"_s, u"Verbindung vor dem Ende der Antwort getrennt"_s);
    case TTransferError::Write:
        return GetText(u"NetWrite"_s, u"Datei konnte nicht geschrieben werden"_s);
    case TTransferError::Aborted:
        return GetText(u"NetAborted"_s, u"abgebrochen"_s);
    case TTransferError::Other:
        break;
    }
    return GetText(u"NetOther"_s, u"Übertragung gescheitert"_s);
}

QString HttpStatusText(int status)
{
    QString text;
    switch (status) {
    case 401:
    case 407:
        text = GetText(u"HttpLogin"_s, u"Anmeldung nötig (%d)"_s);
        break;
    case 403:
        text = GetText(u"HttpForbidden"_s, u"Zugriff verweigert (%d)"_s);
        break;
    case 404:
    case 410:
        text = GetText(u"HttpNotFound"_s, u"nicht gefunden (%d)"_s);
        break;
    default:
        text = status >= 500 ? GetText(u"HttpServerError"_s, u"Fehler des Servers (%d)"_s)
                             : GetText(u"HttpStatus"_s, u"Antwort des Servers: %d"_s);
        break;
    }
    return text.replace(u"%d"_s, QString::number(status));
}
