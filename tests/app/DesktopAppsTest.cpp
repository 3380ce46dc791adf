// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/DesktopApps.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TDesktopEntry App(const QString &id, const QStringList &types, const QString &exec = u"viewer %f"_s)
{
    TDesktopEntry app;
    app.Id = id;
    app.Name = id;
    app.Exec = exec;
    app.MimeTypes = types;
    return app;
}

QStringList Ids(const QList<TDesktopEntry> &apps)
{
    QStringList ids;
    for (const TDesktopEntry &app : apps)
        ids << app.Id;
    return ids;
}

TEST(DesktopApps, EntryKeysEscapesAndLanguages)
{
    const QByteArray content = "# comment\n"
                               "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Image Viewer\n"
                               "Name[de]=Bildbetrachter\n"
                               "Name[de_AT]=Bildschauer\n"
                               "Exec=view\\s--x %U\n"
                               "MimeType=image/png;image/jpeg;;text/a\\;b;\n"
                               "NoDisplay=true\n"
                               "[Desktop Action New]\n"
                               "Name=Other\n"
                               "Exec=other\n";
    const auto entry = ParseDesktopEntry(content, u"v.desktop"_s, {u"de_DE"_s, u"de"_s});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Name, u"Bildbetrachter"_s);
    EXPECT_EQ(entry->Exec, u"view --x %U"_s);
    EXPECT_EQ(entry->MimeTypes, (QStringList{u"image/png"_s, u"image/jpeg"_s, u"text/a;b"_s}));
    EXPECT_TRUE(entry->NoDisplay);
    EXPECT_FALSE(entry->Terminal);
    EXPECT_EQ(ParseDesktopEntry(content, {}, {})->Name, u"Image Viewer"_s);

    EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Link\nURL=x\n", {}, {}));
    EXPECT_FALSE(ParseDesktopEntry("Type=Application\n", {}, {}));
    EXPECT_TRUE(ParseDesktopEntry("[Desktop Entry]\nHidden=true\n", {}, {})->Hidden);
}

TEST(DesktopApps, DefaultsAddedAndRemovedByPrecedence)
{
    const QList<TDesktopEntry> apps = {App(u"a.desktop"_s, {u"image/png"_s}), App(u"b.desktop"_s, {u"image/png"_s}),
                                       App(u"c.desktop"_s, {}), App(u"gen.desktop"_s, {u"image/x-generic"_s})};
    const TMimeAppsList user = ParseMimeAppsList("[Default Applications]\n"
                                                 "image/png=missing.desktop;b.desktop\n"
                                                 "[Removed Associations]\n"
                                                 "image/png=a.desktop\n");
    const TMimeAppsList system = ParseMimeAppsList("[Added Associations]\n"
                                                   "image/png=c.desktop;a.desktop;\n"
                                                   "[Default Applications]\n"
                                                   "image/png=a.desktop\n");
    bool hasDefault = false;
    EXPECT_EQ(Ids(AppsForMimeTypes({u"image/png"_s, u"image/x-generic"_s}, {user, system}, apps, &hasDefault)),
              (QStringList{u"b.desktop"_s, u"c.desktop"_s, u"gen.desktop"_s}))
        << "the first installed default; a removal in a higher list hides the lower list's default and association";
    EXPECT_TRUE(hasDefault);

    EXPECT_EQ(Ids(AppsForMimeTypes({u"image/png"_s}, {system, user}, apps, &hasDefault)),
              (QStringList{u"a.desktop"_s, u"c.desktop"_s, u"b.desktop"_s}))
        << "removals reach only lists below their own";
    EXPECT_EQ(Ids(AppsForMimeTypes({u"image/png"_s}, {}, apps, &hasDefault)),
              (QStringList{u"a.desktop"_s, u"b.desktop"_s}));
    EXPECT_FALSE(hasDefault);
    EXPECT_TRUE(AppsForMimeTypes({u"text/plain"_s}, {user, system}, apps).isEmpty());
}

TEST(DesktopApps, ExecLinesBecomeArgumentsWithoutAShell)
{
    const QString file = u"/p/a b;$(rm).jpg"_s;
    const QString url = u"file:///p/a%20b;$(rm).jpg"_s;
    TDesktopEntry app = App(u"x.desktop"_s, {});
    app.Icon = u"xicon"_s;
    app.Path = u"/usr/share/applications/x.desktop"_s;
    const struct {
        const char16_t *exec;
        std::optional<QStringList> expected;
    } cases[] = {
        {u"viewer %f", QStringList{u"viewer"_s, file}},
        {u"viewer %U --new", QStringList{u"viewer"_s, url, u"--new"_s}},
        {u"\"/opt/my app/bin\" --file=%F %i %c",
         QStringList{u"/opt/my app/bin"_s, u"--file="_s + file, u"--icon"_s, u"xicon"_s, u"x.desktop"_s}},
        {u"sh -c \"echo \\\"\\$1\\\"\" %k", QStringList{u"sh"_s, u"-c"_s, u"echo \"$1\""_s, app.Path, file}},
        {u"viewer %d 100%% %m", QStringList{u"viewer"_s, u"100%"_s, file}},
        {u"viewer", QStringList{u"viewer"_s, file}},
        {u"viewer \"unterminated", std::nullopt},
        {u"viewer %z", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto &c : cases) {
        app.Exec = QString::fromUtf16(c.exec);
        EXPECT_EQ(ExecArguments(app, file), c.expected) << app.Exec.toStdString();
    }
}

TEST(DesktopApps, ReadsTheXdgFoldersOfTheEnvironment)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(u"data"_s), sys = dir.filePath(u"sys"_s), config = dir.filePath(u"config"_s);
    const auto put = [](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const QByteArray viewer = "[Desktop Entry]\nType=Application\nName=V\nExec=true %f\nMimeType=image/png;\n";
    put(sys + u"/applications/kde/view.desktop"_s, viewer);
    put(sys + u"/applications/term.desktop"_s, viewer + "Terminal=true\n");
    put(sys + u"/applications/gone.desktop"_s, viewer);
    put(data + u"/applications/gone.desktop"_s, "[Desktop Entry]\nHidden=true\n");
    put(sys + u"/applications/paint.desktop"_s,
        "[Desktop Entry]\nType=Application\nName=P\nExec=true\nMimeType=image/png;\nTryExec=no-such-program-x\n");
    put(sys + u"/applications/edit.desktop"_s, "[Desktop Entry]\nType=Application\nName=E\nExec=true %u\n");
    put(config + u"/mimeapps.list"_s, "[Default Applications]\nimage/png=edit.desktop\n");
    put(dir.filePath(u"a.png"_s), "\x89PNG\r\n\x1a\n");
    const QByteArray saved[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_HOME"),
                                qgetenv("XDG_CONFIG_DIRS")};
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", sys.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", dir.filePath(u"none"_s).toLocal8Bit());
    const TDesktopApps desktop = ReadDesktopApps();
    qputenv("XDG_DATA_HOME", saved[0]);
    qputenv("XDG_DATA_DIRS", saved[1]);
    qputenv("XDG_CONFIG_HOME", saved[2]);
    qputenv("XDG_CONFIG_DIRS", saved[3]);

    const QList<TDesktopEntry> apps = AppsForFile(dir.filePath(u"a.png"_s), desktop);
    EXPECT_EQ(Ids(apps), (QStringList{u"edit.desktop"_s, u"kde-view.desktop"_s}))
        << "hidden, terminal and missing programs left out; sub-folders joined into the id";
    ASSERT_FALSE(apps.isEmpty());
    EXPECT_EQ(apps.front().Path, sys + u"/applications/edit.desktop"_s);
}

} // namespace
