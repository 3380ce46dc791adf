// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/ExcludedLinksFile.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(ExcludedLinksFile, ParseEndsLinesAtCrLfLfAndCr)
{
    struct Case {
        QByteArray content;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a.example/x", {u"a.example/x"_s}},
        {"a\r\nb\r\n", {u"a"_s, u"b"_s}},
        {"a\nb\n", {u"a"_s, u"b"_s}},
        {"a\rb\r", {u"a"_s, u"b"_s}},
        {"a\r\n\r\nb", {u"a"_s, u""_s, u"b"_s}},
        {"a\n\rb", {u"a"_s, u""_s, u"b"_s}}, // LF CR is two line ends
        {" spaced entry \t\r\n", {u" spaced entry \t"_s}},
        {"caf\xE9\x80\r\n", {u"caf\u00E9\u20AC"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TExcludedLinksFile::Parse(c.content), c.lines) << c.content.toPercentEncoding().constData();
}

TEST(ExcludedLinksFile, LfFileIsWrittenBackWithCrLf)
{
    QTemporaryDir program, config;
    const TExcludedLinksFile file(program.path(), config.path(), true);
    EXPECT_TRUE(file.Load().isEmpty()); // missing file
    WriteFile(program.filePath(u"ExLinks.LST"_s), "ads.example\nbanner.example/x\ncaf\xE9");

    const QStringList links = file.Load();
    EXPECT_EQ(links, (QStringList{u"ads.example"_s, u"banner.example/x"_s, u"caf\u00E9"_s}));
    ASSERT_TRUE(file.Save(links));
    EXPECT_EQ(ReadFile(program.filePath(u"ExLinks.LST"_s)), "ads.example\r\nbanner.example/x\r\ncaf\xE9\r\n");

    ASSERT_TRUE(file.Save({}));
    EXPECT_EQ(ReadFile(program.filePath(u"ExLinks.LST"_s)), "");
    EXPECT_TRUE(QDir(config.path()).isEmpty());
}

TEST(ExcludedLinksFile, ReadOnlyProgramFolderSavesToTheUsersCopy)
{
    QTemporaryDir program, config;
    const QString configFolder = config.filePath(u"Tallowin/Lumigrab"_s); // not there yet
    const TExcludedLinksFile file(program.path(), configFolder, false);
    WriteFile(program.filePath(u"ExLinks.LST"_s), "shipped\r\n");

    EXPECT_EQ(file.Load(), QStringList{u"shipped"_s});
    ASSERT_TRUE(file.Save({u"shipped"_s, u"mine"_s}));
    EXPECT_EQ(ReadFile(program.filePath(u"ExLinks.LST"_s)), "shipped\r\n");
    EXPECT_EQ(ReadFile(configFolder + u"/ExLinks.LST"_s), "shipped\r\nmine\r\n");
    EXPECT_EQ(file.Load(), (QStringList{u"shipped"_s, u"mine"_s})); // the user's copy wins from now on
}

TEST(ExcludedLinksFile, FailedSaveIsReported)
{
    QTemporaryDir program;
    QDir(program.path()).mkdir(u"ExLinks.LST"_s);
    const TExcludedLinksFile file(program.path(), program.path(), true);
    EXPECT_FALSE(file.Save({u"x"_s}));
}
