// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include "GalleryFixture.h"

namespace {

using Kind = TScriptedPrompter::Call::Kind;

// The gallery with its trash inside the sandbox.
class GalleryCommands : public GalleryPage
{
protected:
    void SetUp() override
    {
        GalleryPage::SetUp();
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        FHadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FRoot.filePath(u"data"_s).toLocal8Bit());
    }
    void TearDown() override
    {
        GalleryPage::TearDown();
        if (FHadDataHome)
            qputenv("XDG_DATA_HOME", FOldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QString Trashed(const QString &name) const { return FRoot.filePath(u"data/Trash/files/"_s) + name; }

    void Select(const QStringList &names)
    {
        Grid().ClearSelection();
        for (const QString &name : names)
            Grid().SetSelected(Grid().IndexOfFile(name), true);
    }

    QByteArray FOldDataHome;
    bool FHadDataHome = false;
};

TEST_F(GalleryCommands, DeleteFilesAsksThenMovesThemToTheTrash)
{
    Start(Photos());
    Focus(Grid());
    Select({u"b.jpg"_s, u"d.mp3"_s});
    FPrompter.ClearCalls();
    FPrompter.PushAnswer(IPrompter::Answer::No);
    QTest::keyClick(&Grid(), Qt::Key_Delete);
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    const TScriptedPrompter::Call &ask = FPrompter.Calls().front();
    EXPECT_EQ(ask.caption, u"Bestätigen"_s);
    EXPECT_EQ(ask.text, u"Markierte Datei(en) wirklich löschen?"_s);
    EXPECT_EQ(ask.icon, IPrompter::Icon::Warning);
    EXPECT_EQ(ask.buttons, IPrompter::Buttons::YesNo);
    EXPECT_EQ(Names(), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
    EXPECT_EQ(Viewer().ItemIndex(), -1) << "No empties the viewer as well";
    EXPECT_TRUE(Viewer().FileName().isEmpty());

    // c.png vanished behind the grid's back: it cannot go and keeps its entry.
    Select({u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s});
    ASSERT_TRUE(QFile::remove(Photos() + u"/c.png"_s));
    FPrompter.ClearCalls();
    FPrompter.PushAnswer(IPrompter::Answer::Yes);
    QTest::keyClick(&Grid(), Qt::Key_Delete);
    EXPECT_EQ(Names(), (QStringList{u"a.jpg"_s, u"c.png"_s}));
    EXPECT_TRUE(QFile::exists(Trashed(u"b.jpg"_s)));
    EXPECT_TRUE(QFile::exists(Trashed(u"d.mp3"_s)));
    EXPECT_FALSE(QFile::exists(Photos() + u"/b.jpg"_s));
    ASSERT_EQ(FPrompter.Calls().size(), 2u);
    const TScriptedPrompter::Call &failed = FPrompter.Calls().back();
    EXPECT_EQ(failed.icon, IPrompter::Icon::Error);
    EXPECT_TRUE(failed.text.contains(u"c.png"_s)) << failed.text.toStdString();
    EXPECT_FALSE(failed.text.contains(u"b.jpg"_s));
    EXPECT_EQ(Viewer().ItemIndex(), 1) << "the entry that took the first deleted one's place";
    EXPECT_EQ(Grid().CurrentIndex(), 1);
}

TEST_F(GalleryCommands, WithoutTrashASecondQuestionDeletesForGood)
{
    // A file where the trash's parent folder should be: no trash can be made.
    QFile blocker(FRoot.filePath(u"data"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Start(Photos());
    Focus(Grid());
    const struct {
        IPrompter::Answer second;
        QStringList names;
    } cases[] = {
        {IPrompter::Answer::No, {u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}},
        {IPrompter::Answer::Yes, {u"b.jpg"_s, u"d.mp3"_s}},
    };
    for (const auto &c : cases) {
        Select({u"a.jpg"_s, u"c.png"_s});
        FPrompter.ClearCalls();
        FPrompter.PushAnswer(IPrompter::Answer::Yes);
        FPrompter.PushAnswer(c.second);
        QTest::keyClick(&Grid(), Qt::Key_Delete);
        ASSERT_EQ(FPrompter.Calls().size(), 2u);
        const TScriptedPrompter::Call &again = FPrompter.Calls().back();
        EXPECT_EQ(again.buttons, IPrompter::Buttons::YesNo);
        EXPECT_TRUE(again.text.contains(u"a.jpg"_s) && again.text.contains(u"c.png"_s)) << again.text.toStdString();
        EXPECT_EQ(Names(), c.names);
        for (const QString &name : {u"a.jpg"_s, u"c.png"_s})
            EXPECT_EQ(QFile::exists(Photos() + u'/' + name), c.names.contains(name));
    }
}

TEST_F(GalleryCommands, DeleteFolderGoesToTheTrashUnlessProtected)
{
    ASSERT_TRUE(QDir().mkpath(Other() + u"/inner"_s));
    Start(Photos());
    const struct {
        QString folder;
        IPrompter::Answer answer;
        bool asked;
        bool gone;
    } cases[] = {
        {Other(), IPrompter::Answer::No, true, false},
        {Home(), IPrompter::Answer::Yes, false, false},       // the home folder
        {FRoot.path(), IPrompter::Answer::Yes, false, false}, // holds the settings
        {Other(), IPrompter::Answer::Yes, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        ASSERT_TRUE(Tree().SetPath(c.folder));
        Finish();
        Focus(Tree());
        FPrompter.ClearCalls();
        FPrompter.PushAnswer(c.answer);
        ASSERT_TRUE(Trigger(u"AcDelete"_s));
        ASSERT_EQ(FPrompter.Calls().size(), 1u);
        const TScriptedPrompter::Call &call = FPrompter.Calls().front();
        EXPECT_EQ(call.buttons, c.asked ? IPrompter::Buttons::YesNo : IPrompter::Buttons::Ok);
        EXPECT_TRUE(call.text.contains(c.folder)) << call.text.toStdString();
        EXPECT_EQ(QFileInfo(c.folder).isDir(), !c.gone);
        EXPECT_EQ(Tree().CurrentPath(), c.gone ? FRoot.path() : c.folder);
        EXPECT_EQ(Grid().Folder(), Tree().CurrentPath() + u'/') << "the grid shows the tree's folder again";
    }
    EXPECT_TRUE(QFileInfo(Trashed(u"other/inner"_s)).isDir());
}

TEST_F(GalleryCommands, RenameOneFile)
{
    Start(Photos());
    Focus(Grid());
    const struct {
        QString select, typed, after; // the entry's name afterwards
        QString message;              // the error shown, if any
    } cases[] = {
        {u"c.png"_s, u"x"_s, u"x.png"_s, {}},
        {u"x.png"_s, u"x.jpg"_s, u"x.png"_s, u"Die Dateinamenserweiterung \".png\"\ndarf nicht geändert werden."_s},
        {u"x.png"_s, u"X.PNG"_s, u"x.png"_s, {}},
        {u"a.jpg"_s, u"b"_s, u"a.jpg"_s, u"Es existiert bereits eine Datei mit dem Namen \"b.jpg\"."_s},
        {u"a.jpg"_s, u".a.jpg"_s, u"a.jpg"_s,
         u"\".a.jpg\" ist kein gültiger Name.\nNamen dürfen nicht leer sein, "
         u"nicht mit \".\" beginnen und kein \"/\" enthalten."_s},
        {u"a.jpg"_s, u"sub/z"_s, u"z.jpg"_s, {}}, // a typed folder is dropped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Grid().SelectOnly(Grid().IndexOfFile(c.select));
        FPrompter.ClearCalls();
        FPrompter.Push({true, IPrompter::Answer::Ok, c.typed, {}});
        ASSERT_TRUE(Trigger(u"AcRename"_s));
        ASSERT_GE(FPrompter.Calls().size(), 1u);
        EXPECT_EQ(FPrompter.Calls().front().kind, Kind::InputQuery);
        EXPECT_EQ(FPrompter.Calls().front().text, u"Bitte neuen Dateinamen angeben:"_s);
        if (c.message.isEmpty()) {
            EXPECT_EQ(FPrompter.Calls().size(), 1u);
        } else {
            ASSERT_EQ(FPrompter.Calls().size(), 2u);
            EXPECT_EQ(FPrompter.Calls().back().caption, u"Umbenennen"_s);
            EXPECT_EQ(FPrompter.Calls().back().text, c.message);
            EXPECT_EQ(FPrompter.Calls().back().icon, IPrompter::Icon::Error);
        }
        EXPECT_EQ(Grid().CurrentThumb()->FileName, c.after);
        EXPECT_TRUE(QFile::exists(Photos() + u'/' + c.after));
    }
    ClickCurrentFolder();
    Finish();
    EXPECT_EQ(Names(), (QStringList{u"b.jpg"_s, u"d.mp3"_s, u"x.png"_s, u"z.jpg"_s}));
}

TEST_F(GalleryCommands, CreateFolder)
{
    Start(Photos());
    const struct {
        QString typed;
        QString selected; // afterwards
        bool error;
    } cases[] = {
        {u"n1/n2"_s, Photos() + u"/n1/n2"_s, false},
        {u"n1"_s, Photos() + u"/n1"_s, false}, // exists: just selected
        {u"../up"_s, Photos(), true},
        {u"/abs"_s, Photos(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(Tree().SetPath(Photos()));
        FPrompter.ClearCalls();
        FPrompter.Push({true, IPrompter::Answer::Ok, c.typed, {}});
        ASSERT_TRUE(Trigger(u"AcCreateFolder"_s));
        EXPECT_EQ(FPrompter.Calls().front().caption, u"Neuer Ordner"_s);
        EXPECT_EQ(FPrompter.Calls().size(), c.error ? 2u : 1u);
        EXPECT_EQ(Tree().CurrentPath(), c.selected);
        EXPECT_EQ(Grid().Folder(), c.selected + u'/');
    }
    EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(u"up"_s)));
    EXPECT_FALSE(QFileInfo::exists(u"/abs"_s));
}

TEST_F(GalleryCommands, RenameFolderInTheTree)
{
    Start(Photos());
    auto edit = [this](const QString &folder, const QString &name) {
        ASSERT_TRUE(Tree().SetPath(folder));
        Finish();
        Focus(Tree());
        FPrompter.ClearCalls();
        ASSERT_TRUE(Trigger(u"AcRename"_s));
        auto *editor = qobject_cast<QLineEdit *>(Tree().indexWidget(Tree().currentIndex()));
        if (name.isNull()) {
            EXPECT_EQ(editor, nullptr);
            return;
        }
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(Grid().Folder().isEmpty()) << "the folder's cache is closed while it is edited";
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(EventWait::Until([this] { return !Grid().Folder().isEmpty(); }, kGalleryWaitMs));
    };
    const QString renamed = FRoot.filePath(u"renamed"_s);
    edit(Other(), u"renamed"_s);
    EXPECT_TRUE(FPrompter.Calls().empty());
    EXPECT_TRUE(QFileInfo(renamed).isDir());
    EXPECT_EQ(Tree().CurrentPath(), renamed);
    EXPECT_EQ(Grid().Folder(), renamed + u'/');

    const struct {
        QString name;
        QString message;
    } refused[] = {
        {u"photos"_s, u"Es existiert bereits ein Ordner oder eine Datei mit dem Namen \"photos\"."_s},
        {u".hidden"_s, u"\".hidden\" ist kein gültiger Name.\nNamen dürfen nicht leer sein, nicht mit \".\" "
                       u"beginnen und kein \"/\" enthalten."_s},
    };
    for (const auto &r : refused) {
        edit(renamed, r.name);
        ASSERT_EQ(FPrompter.Calls().size(), 1u);
        EXPECT_EQ(FPrompter.Calls().front().text, r.message);
        EXPECT_TRUE(QFileInfo(renamed).isDir());
        EXPECT_EQ(Grid().Folder(), renamed + u'/') << "the folder is shown again";
    }

    // The home folder is refused before anything is typed.
    edit(Home(), QString());
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    EXPECT_TRUE(FPrompter.Calls().front().text.contains(Home()));
    EXPECT_EQ(Grid().Folder(), Home() + u'/');
}

} // namespace
