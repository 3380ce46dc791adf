// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/VersionCheck.h"

#include <QUrl>

#include "app/Prompter.h"
#include "lang/Babylon.h"
#include "scan/PageFetch.h"
#include "scan/ProxySettings.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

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

namespace {

void TellOutcome(TUpdateCheckResult result, const QString &pageUrl, IPrompter &prompter)
{
    const QString caption = GetText(u"Info"_s, u"Hinweis"_s);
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
}

} // namespace

void StartUpdateCheck(const QByteArray &currentVersion, const QString &updateUrl, IPrompter &prompter,
                      QObject *context, std::function<void(TUpdateCheckResult)> done, int timeoutSeconds)
{
    auto *fetcher = new TPageFetcher(context);
    QObject::connect(fetcher, &TPageFetcher::Finished, fetcher,
                     [fetcher, currentVersion, &prompter, done = std::move(done)] {
                         QString pageUrl;
                         const TUpdateCheckResult result =
                             EvaluateVersionFile(currentVersion, fetcher->Status(), fetcher->Body(), pageUrl);
                         fetcher->deleteLater();
                         TellOutcome(result, pageUrl, prompter);
                         if (done)
                             done(result);
                     });
    fetcher->Start(updateUrl.toUtf8(), {}, {}, TProxySettings{}, timeoutSeconds, "Lumigrab v" + currentVersion);
}
