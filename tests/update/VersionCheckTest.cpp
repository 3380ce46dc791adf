// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/ScriptedPrompter.h"
#include "support/TestHttpServer.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;
using TServer = TTestHttpServer;
using TCall = TScriptedPrompter::Call;

namespace {

const QString kCaption = u"Hinweis"_s;
const QString kUpdateText =
    u"Es liegt eine Update vor. Bitte folgen Sie den Anweisungen\nauf der folgenden Web-Seite."_s;
const QString kNoUpdateText = u"Es liegen keine Updates bereit.\nIhre Software befindet sich auf dem aktuellen Stand."_s;
const QString kErrorText =
    u"Die Prüfung ist fehlgeschlagen. Bitte versuchen Sie es\nzu einem späteren Zeitpunkt noch einmal."_s;

class VersionCheckTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Listen()); }

    QString UpdateUrl() const { return QString::fromLatin1(server.Url("/en/version.txt")); }

    // Runs one check to its end.
    TUpdateCheckResult Check(const QString &url, int timeoutSeconds)
    {
        std::optional<TUpdateCheckResult> outcome;
        StartUpdateCheck("1.20", url, prompter, &server, [&](TUpdateCheckResult result) { outcome = result; },
                         timeoutSeconds);
        EXPECT_FALSE(outcome) << "the check returns before its answer";
        EXPECT_TRUE(EventWait::Until([&] { return outcome.has_value(); }, 30000));
        return outcome.value_or(TUpdateCheckResult::Failed);
    }

    TServer server;
    TScriptedPrompter prompter;
};

TEST_F(VersionCheckTest, OutcomeOfTheVersionFile)
{
    const struct {
        QByteArray file;
        TUpdateCheckResult result;
        QString openedUrl; // empty: nothing opened
    } cases[] = {
        {"1.21\r\nhttp://www.lumigrab.invalid/update.html\r\n", TUpdateCheckResult::UpdateAvailable,
         u"http://www.lumigrab.invalid/update.html"_s},
        {"1.3\nhttps://www.lumigrab.invalid/new\nignored\n", TUpdateCheckResult::UpdateAvailable,
         u"https://www.lumigrab.invalid/new"_s},
        {"1.20\r\nhttp://www.lumigrab.invalid/\r\n", TUpdateCheckResult::UpToDate, {}},
        {"1.100\nhttp://www.lumigrab.invalid/\n", TUpdateCheckResult::UpToDate, {}},
        {"1.2\nhttp://www.lumigrab.invalid/\n", TUpdateCheckResult::UpToDate, {}},
        {"1.200", TUpdateCheckResult::Failed, {}}, // newer, but no page to open
        {"1.21\nfile:///etc/passwd\n", TUpdateCheckResult::Failed, {}},
        {"1.21\njavascript:alert(1)\n", TUpdateCheckResult::Failed, {}},
        {"1.21\nwww.lumigrab.invalid/page\n", TUpdateCheckResult::Failed, {}},
        {"", TUpdateCheckResult::Failed, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.constData());
        server.Route("/en/version.txt", TServer::Text(c.file));
        prompter.ClearCalls();
        EXPECT_EQ(Check(UpdateUrl(), 2), c.result);

        const auto &calls = prompter.Calls();
        ASSERT_EQ(calls.size(), c.openedUrl.isEmpty() ? 1u : 2u);
        EXPECT_EQ(calls[0].kind, TCall::Kind::Message);
        EXPECT_EQ(calls[0].caption, kCaption);
        switch (c.result) {
        case TUpdateCheckResult::UpdateAvailable:
            EXPECT_EQ(calls[0].text, kUpdateText);
            EXPECT_EQ(calls[0].icon, IPrompter::Icon::Information);
            EXPECT_EQ(calls[1].kind, TCall::Kind::OpenUrl);
            EXPECT_EQ(calls[1].text, c.openedUrl);
            break;
        case TUpdateCheckResult::UpToDate:
            EXPECT_EQ(calls[0].text, kNoUpdateText);
            EXPECT_EQ(calls[0].icon, IPrompter::Icon::Information);
            break;
        case TUpdateCheckResult::Failed:
            EXPECT_EQ(calls[0].text, kErrorText);
            EXPECT_EQ(calls[0].icon, IPrompter::Icon::Warning);
            break;
        }
    }
    const auto &request = server.Requests().at(0);
    EXPECT_EQ(request.Path, "/en/version.txt");
    EXPECT_EQ(request.Header("User-Agent"), "Lumigrab v1.20");
    EXPECT_FALSE(request.HasHeader("Authorization"));
}

TEST_F(VersionCheckTest, NoAnswerIsAFailedCheck)
{
    TServer::TResponse silent = TServer::Text("1.99\nhttp://www.lumigrab.invalid/\n");
    silent.DelayMs = -1;
    server.Route("/silent/version.txt", silent);
    server.Route("/gone/version.txt", TServer::Html("1.99\nhttp://www.lumigrab.invalid/\n", 404, "Not Found"));
    QString refused;
    {
        TServer gone;
        ASSERT_TRUE(gone.Listen());
        refused = QString::fromLatin1(gone.Url("/version.txt"));
    }
    for (const QString &url : {QString::fromLatin1(server.Url("/silent/version.txt")),
                               QString::fromLatin1(server.Url("/gone/version.txt")), refused}) {
        SCOPED_TRACE(url.toStdString());
        prompter.ClearCalls();
        EXPECT_EQ(Check(url, 1), TUpdateCheckResult::Failed);
        ASSERT_EQ(prompter.Calls().size(), 1u);
        EXPECT_EQ(prompter.Calls()[0].text, kErrorText);
        EXPECT_EQ(prompter.Calls()[0].icon, IPrompter::Icon::Warning);
    }
}

TEST_F(VersionCheckTest, AddressWithoutSchemeAndTheAgent)
{
    server.Route("/v.txt", TServer::Text("1.20\n"));
    EXPECT_EQ(Check(QString::fromLatin1(server.HostPort() + "/v.txt"), 2), TUpdateCheckResult::UpToDate);
    EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), "Lumigrab v1.20");
}

} // namespace
