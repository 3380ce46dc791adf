// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include "support/ScriptedPrompter.h"
#include "app/ExcludedLinksFile.h"
#include "app/SettingsStore.h"
#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
#include "widgets/FolderTree.h"
#include "gui/GalleryPage.h"
#include "gui/LgsMain.h"
#include "RunObjects.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

inline constexpr int kGalleryWaitMs = 20000;

// The main window with its own home folder and settings; a folder of
// pictures, a sound file and a folder beside it.
class GalleryPage : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        FOldHome = qgetenv("HOME");
        qputenv("HOME", FRoot.filePath(u"home"_s).toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(Home() + u"/Pictures"_s));
        ASSERT_TRUE(QDir().mkpath(Photos()));
        ASSERT_TRUE(QDir().mkpath(Other()));
        Picture(u"b.jpg"_s, 60, 40);
        Picture(u"a.jpg"_s, 40, 60);
        Picture(u"c.png"_s, 30, 30);
        QFile sound(Photos() + u"/d.mp3"_s);
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        sound.write("ID3");
        FStore = std::make_unique<TSettingsStore>(FRoot.filePath(u"settings.ini"_s));
    }

    void TearDown() override
    {
        FForm.reset();
        FRun.reset();
        qputenv("HOME", FOldHome);
    }

    QString Home() const { return FRoot.filePath(u"home"_s); }
    QString Photos() const { return FRoot.filePath(u"photos"_s); }
    QString Other() const { return FRoot.filePath(u"other"_s); }
    QString Picture(const QString &name, int width, int height) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        const QString path = Photos() + u'/' + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The window, started with LastDir (none: the setting is missing).
    TMainForm &Start(const QString &lastDir)
    {
        if (!lastDir.isNull())
            FStore->WriteString(u"General"_s, u"LastDir"_s, lastDir);
        FForm.reset();
        FRun = std::make_unique<TRunObjects>(FPrompter);
        FForm = std::make_unique<TMainForm>(
            *FStore, FRun->Run, FRun->Scan, FRun->Queue, FPrompter, nullptr,
            TExcludedLinksFile(FRoot.path() + u'/', FRoot.filePath(u"cfg"_s) + u'/', true));
        Grid().resize(400, 300);
        Finish();
        return *FForm;
    }
    void Finish()
    {
        if (Grid().List()) {
            ASSERT_TRUE(EventWait::Until([this] { return !Grid().List()->Scanning(); }, kGalleryWaitMs));
        }
    }

    TThumbListView &Grid() const { return *FForm->findChild<TThumbListView *>(u"ThumbView"_s); }
    TFrViewer &Viewer() const { return *FForm->findChild<TFrViewer *>(u"FrViewer"_s); }
    TFolderTree &Tree() const { return *FForm->findChild<TFolderTree *>(u"SysTreeView"_s); }
    TGalleryPage &Page() const { return *FForm->findChild<TGalleryPage *>(u"TabGallery"_s); }
    // The window shown and active, the keyboard focus on `widget`.
    void Focus(QWidget &widget)
    {
        Item(u"AcGalleryView"_s).trigger();
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        widget.setFocus();
        ASSERT_TRUE(EventWait::Until([&] { return QApplication::focusWidget() == &widget; }, 2000));
    }
    // A click on the tree's current folder, as a user makes it.
    void ClickCurrentFolder()
    {
        Item(u"AcGalleryView"_s).trigger();
        FForm->show();
        Tree().scrollTo(Tree().currentIndex());
        const QRect rect = Tree().visualRect(Tree().currentIndex());
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The grid's popup menu as the keyboard opens it (on the current entry),
    // closed again: its items are enabled for that entry.
    void OpenPopup()
    {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), Grid().mapToGlobal(QPoint()));
        QApplication::sendEvent(&Grid(), &event);
        auto *menu = FForm->findChild<QMenu *>(u"PopupThumbs"_s);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
    }
    // Runs the frame's command `name` as the menu does; false when it is disabled.
    bool Trigger(const QString &name)
    {
        QAction &action = Item(name);
        if (!action.isEnabled())
            return false;
        action.trigger();
        return true;
    }
    QAction &Item(const QString &name) const { return *FForm->findChild<QAction *>(name); }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Grid().Count(); ++i)
            names << Grid().FileNameAt(i);
        return names;
    }

    QTemporaryDir FRoot;
    QByteArray FOldHome;
    std::unique_ptr<TSettingsStore> FStore;
    TScriptedPrompter FPrompter;
    std::unique_ptr<TRunObjects> FRun;
    std::unique_ptr<TMainForm> FForm;
};
