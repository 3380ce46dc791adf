// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "util/DataFiles.h"

using namespace Qt::Literals::StringLiterals;

TEST(DataFiles, ProgramFolderComesBeforeTheInstalledDataFolder)
{
    const QString installed = InstalledDataFolder();
    EXPECT_TRUE(installed.endsWith(u"/share/lumigrab/"_s)) << installed.toStdString();
    EXPECT_EQ(DataFolders(u"/opt/lg/bin"_s), (QStringList{u"/opt/lg/bin/"_s, installed}));
    EXPECT_EQ(DataFolders(installed.chopped(1)), QStringList{installed}); // listed once
    EXPECT_EQ(DataFolders(QString()), QStringList{installed});
}

TEST(DataFiles, RecognisesTheInstalledProgramFolder)
{
    const QString bin = InstalledProgramFolder();
    EXPECT_TRUE(bin.endsWith(u"/bin/"_s)) << bin.toStdString();
    EXPECT_TRUE(IsInstalledProgramFolder(bin));
    EXPECT_TRUE(IsInstalledProgramFolder(bin.chopped(1)));
    EXPECT_TRUE(IsInstalledProgramFolder(bin + u"../bin"_s));
    EXPECT_FALSE(IsInstalledProgramFolder(u"/opt/lg/bin"_s));
    EXPECT_FALSE(IsInstalledProgramFolder(bin + u"sub"_s));
    EXPECT_FALSE(IsInstalledProgramFolder(QString()));
}

TEST(DataFiles, FindsTheFirstFolderHoldingTheFile)
{
    QTemporaryDir first, second;
    const auto make = [](const QTemporaryDir &dir, const QString &relative) {
        const QString path = dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(path.section(u'/', 0, -2)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    make(second, u"english.lng"_s);
    make(second, u"help/de/index.html"_s);
    make(first, u"help/de/index.html"_s);
    ASSERT_TRUE(QDir(first.path()).mkpath(u"english.lng"_s)); // a folder of that name does not count

    const QStringList folders{first.path(), second.path() + u'/'};
    struct Case {
        QString relative, expected;
    };
    const Case cases[] = {
        {u"help/de/index.html"_s, first.filePath(u"help/de/index.html"_s)},
        {u"english.lng"_s, second.filePath(u"english.lng"_s)},
        {u"help/en/index.html"_s, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindDataFile(c.relative, folders), c.expected) << c.relative.toStdString();
    EXPECT_EQ(FindDataFile(u"english.lng"_s, {}), QString());
}
