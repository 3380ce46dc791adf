// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Sandbox.h"
#include "support/TestPictures.h"
#include "gallery/ViewerFrame.h"
#include "gallery/ViewerImage.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

QAction *Action(const QWidget &frame, const char *name)
{
    return frame.findChild<QAction *>(QString::fromLatin1(name));
}

QWidget *Control(const QWidget &frame, const char *name)
{
    return frame.findChild<QWidget *>(QString::fromLatin1(name));
}

// Done loading, and the picture drawn exactly for the view's size.
// QTest::qWaitForWindowActive may see the platform's answer before the
// application has moved its focus there.
bool Active(const QWidget *window)
{
    return EventWait::Until([&] { return QApplication::activeWindow() == window; }, kWaitMs);
}

// Windows closed with delete-on-close are gone once deferred deletes run; a
// test has no top-level event loop that would run them.
void RunDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Settled(const TFrViewer &v)
{
    if (v.Loading())
        return false;
    const QSize full = v.PictureSize();
    return full.isEmpty() || v.Image().Rendering().size() == FitForView(full, v.Image().DeviceSize()).Size;
}

// Pictures in a sandbox, and an owner that hands them out by index the way
// the gallery does: the grid follows every index it is asked for, setting
// the embedded viewer's index again.
class ViewerFrame : public TSandbox
{
protected:
    void SetUp() override
    {
        FFiles = {Put(u"a.png"_s, Png(40, 30, qRgb(200, 0, 0))), Put(u"b.png"_s, Png(800, 600, qRgb(0, 200, 0))),
                  Put(u"c.png"_s, Png(30, 40, qRgb(0, 0, 200)))};
        FViewer.SetProgressDelay(0);
        FViewer.resize(440, 360);
    }

    void Own(TFrViewer &viewer, bool gridFollows = false)
    {
        viewer.SetOnImageNeeded([this, gridFollows](int index, QString &fileName) {
            FAsked.push_back(index);
            if (index < 0 || index >= FFiles.size())
                return;
            fileName = FFiles[index];
            if (gridFollows)
                FViewer.SetItemIndex(index);
        });
    }

    bool Settle(const TFrViewer &viewer)
    {
        return EventWait::Until([&] { return Settled(viewer); }, kWaitMs);
    }

    void ShowAndActivate()
    {
        FViewer.show();
        FViewer.activateWindow();
        ASSERT_TRUE(Active(&FViewer));
    }

    QStringList FFiles;
    std::vector<int> FAsked;
    TFrViewer FViewer;
};

} // namespace

TEST(ViewerToolbar, StateTable)
{
    struct {
        const char *what;
        TViewerToolbarInput in;
        TViewerToolbarState out; // prev, next, full screen enabled, checked
    } const cases[] = {
        {"first picture", {0, true, true, false, false}, {false, true, true, false}},
        {"later picture", {3, true, true, false, false}, {true, true, true, false}},
        {"after ClearImage", {-1, true, false, false, false}, {false, true, false, false}},
        {"picture not shown", {2, true, false, false, false}, {true, true, false, false}},
        {"no owner", {2, false, true, false, false}, {false, false, true, false}},
        {"full-screen window open", {2, true, true, false, true}, {true, true, false, true}},
        {"in the full-screen window, no picture", {2, true, false, true, false}, {true, true, true, true}},
    };
    for (const auto &c : cases) {
        const TViewerToolbarState s = ViewerToolbarState(c.in);
        EXPECT_EQ(s.PrevEnabled, c.out.PrevEnabled) << c.what;
        EXPECT_EQ(s.NextEnabled, c.out.NextEnabled) << c.what;
        EXPECT_EQ(s.FullScreenEnabled, c.out.FullScreenEnabled) << c.what;
        EXPECT_EQ(s.FullScreenChecked, c.out.FullScreenChecked) << c.what;
    }
}

TEST_F(ViewerFrame, IndexSetterAsksTheOwner)
{
    using TAct = std::function<void(TFrViewer &)>;
    const auto set = [](int i) { return TAct([i](TFrViewer &v) { v.SetItemIndex(i); }); };
    const auto then = [](TAct a, TAct b) { return TAct([a, b](TFrViewer &v) { a(v), b(v); }); };
    const TAct prev = [](TFrViewer &v) { Action(v, "AcPrevImage")->trigger(); };
    const TAct next = [](TFrViewer &v) { Action(v, "AcNextImage")->trigger(); };
    const TAct clear = [](TFrViewer &v) { v.ClearImage(); };
    struct {
        const char *what;
        TAct act;
        std::vector<int> asked;
        int index;
        int file; // -1: none
    } const cases[] = {
        {"in range", set(2), {2}, 2, 2},
        {"past the end: nothing changes", then(set(1), set(3)), {1, 3}, 1, 1},
        {"below 0: picture emptied, index kept", then(set(1), set(-1)), {1}, 1, -1},
        {"previous at 0 does nothing", prev, {}, 0, -1},
        {"previous", then(set(2), prev), {2, 1}, 1, 1},
        {"next on the last entry: the picture stays", then(set(2), next), {2, 3}, 2, 2},
        {"next after ClearImage asks for 0", then(set(2), then(clear, next)), {2, 0}, 0, 0},
    };
    for (const auto &c : cases) {
        FAsked.clear();
        TFrViewer viewer;
        Own(viewer);
        c.act(viewer);
        EXPECT_EQ(FAsked, c.asked) << c.what;
        EXPECT_EQ(viewer.ItemIndex(), c.index) << c.what;
        EXPECT_EQ(viewer.FileName(), c.file < 0 ? QString() : FFiles[c.file]) << c.what;
    }

    TFrViewer orphan;
    orphan.SetItemIndex(2);
    EXPECT_EQ(orphan.ItemIndex(), 0) << "no owner: nothing happens";
    EXPECT_FALSE(Action(orphan, "AcNextImage")->isEnabled());
}

TEST_F(ViewerFrame, OwnerSettingTheIndexFromInsideTheHandler)
{
    // The grid follows: its echo of the same index is not asked again.
    Own(FViewer, true);
    FViewer.SetItemIndex(2);
    EXPECT_EQ(FAsked, std::vector<int>{2});
    EXPECT_EQ(FViewer.FileName(), FFiles[2]);

    // An owner that moves elsewhere from inside the handler wins.
    FAsked.clear();
    FViewer.SetOnImageNeeded([this](int index, QString &fileName) {
        FAsked.push_back(index);
        if (index == 0)
            FViewer.SetItemIndex(1);
        else
            fileName = FFiles[index];
    });
    FViewer.SetItemIndex(0);
    EXPECT_EQ(FAsked, (std::vector<int>{0, 1}));
    EXPECT_EQ(FViewer.ItemIndex(), 1);
    EXPECT_EQ(FViewer.FileName(), FFiles[1]);
}

TEST_F(ViewerFrame, HundredPercentWhenItFitsElseFittedAndCentred)
{
    Own(FViewer);
    FViewer.show();
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    const TViewerImage &image = FViewer.Image();
    EXPECT_EQ(image.Rendering().size(), QSize(40, 30));
    const QRectF at = image.PictureRect();
    EXPECT_EQ(at.size(), QSizeF(40, 30));
    EXPECT_NEAR(at.center().x(), image.width() / 2.0, 1);
    EXPECT_NEAR(at.center().y(), image.height() / 2.0, 1);
    EXPECT_EQ(at.topLeft(), at.topLeft().toPoint()) << "on whole pixels";

    FViewer.SetItemIndex(1); // 800 x 600 in a smaller view
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_EQ(FViewer.PictureSize(), QSize(800, 600));
    const QSize view = image.DeviceSize();
    const QSize shown = image.Rendering().size();
    EXPECT_TRUE(shown.width() == view.width() || shown.height() == view.height()) << "fills one way";
    EXPECT_LE(shown.width(), view.width());
    EXPECT_LE(shown.height(), view.height());
    EXPECT_NEAR(double(shown.width()) / shown.height(), 800.0 / 600.0, 0.02);
    EXPECT_EQ(image.Rendering().pixel(shown.width() / 2, shown.height() / 2), qRgb(0, 200, 0));

    // Resizing filters the picture anew; once it fits it is shown at 100 %.
    FViewer.resize(600, 500);
    ASSERT_TRUE(EventWait::Until([&] { return image.Rendering().size() != shown; }, kWaitMs));
    ASSERT_TRUE(Settle(FViewer));
    FViewer.resize(900, 760);
    ASSERT_TRUE(EventWait::Until([&] { return image.Rendering().size() == QSize(800, 600); }, kWaitMs));
}

TEST_F(ViewerFrame, ShownFileIsDecodedAgainOnlyWhenChanged)
{
    Own(FViewer);
    FViewer.show();
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    FViewer.SetItemIndex(0);
    EXPECT_FALSE(FViewer.Loading()) << "the same file, unchanged";

    Put(u"a.png"_s, Png(50, 20));
    FViewer.SetItemIndex(0);
    EXPECT_TRUE(FViewer.Loading());
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_EQ(FViewer.PictureSize(), QSize(50, 20));
}

TEST_F(ViewerFrame, PictureThatCannotBeLoadedIsStillSteppedOnto)
{
    FFiles[1] = Put(u"broken.jpg"_s, "not a picture at all");
    Own(FViewer);
    FViewer.show();
    FViewer.SetItemIndex(1);
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_EQ(FViewer.ItemIndex(), 1);
    EXPECT_TRUE(FViewer.CannotShow());
    EXPECT_EQ(FViewer.Image().Message(), QString::fromUtf8(TFrViewer::kCannotShow));
    EXPECT_TRUE(FViewer.Image().accessibleDescription().contains(u"broken.jpg"_s));
    EXPECT_FALSE(Action(FViewer, "AcFullScreen")->isEnabled());

    FAsked.clear();
    Action(FViewer, "AcNextImage")->trigger();
    EXPECT_EQ(FAsked, std::vector<int>{2}) << "next moves on";
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_FALSE(FViewer.CannotShow());
    EXPECT_EQ(FViewer.PictureSize(), QSize(30, 40));
    EXPECT_TRUE(Action(FViewer, "AcFullScreen")->isEnabled());
}

TEST_F(ViewerFrame, NewerRequestWinsAndProgressIsReported)
{
    Own(FViewer);
    FViewer.show();
    QSignalSpy started(&FViewer, &TFrViewer::LoadStarted);
    QSignalSpy progress(&FViewer, &TFrViewer::LoadProgress);
    QSignalSpy finished(&FViewer, &TFrViewer::LoadFinished);
    FViewer.SetItemIndex(1); // the large one, superseded at once
    FViewer.SetItemIndex(2);
    ASSERT_TRUE(Settle(FViewer));
    QTest::qWait(50); // a stale hand-over would arrive now
    EXPECT_EQ(FViewer.PictureSize(), QSize(30, 40));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);

    // Quick loads within the delay announce nothing.
    FViewer.SetProgressDelay(60'000);
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ViewerFrame, FullScreenWindowFollowsTheOwnerAndClosesOnEscape)
{
    Own(FViewer, true);
    ShowAndActivate();
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    QSignalSpy changed(&FViewer, &TFrViewer::FullScreenChanged);

    FViewer.ToggleFullScreen();
    const QPointer<QDialog> window = FViewer.FullScreenWindow();
    ASSERT_TRUE(window);

    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->windowTitle(), u"Ansicht"_s);
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    auto *full = window->findChild<TFrViewer *>();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->IsFullScreenFrame());
    EXPECT_EQ(full->ItemIndex(), 0);
    EXPECT_EQ(full->FileName(), FFiles[0]);
    EXPECT_EQ(full->PictureSize(), QSize(40, 30)) << "takes over the picture already decoded";
    EXPECT_TRUE(Action(FViewer, "AcFullScreen")->isChecked());
    EXPECT_TRUE(Action(*full, "AcFullScreen")->isChecked());
    ASSERT_TRUE(Active(window));

    // Stepping in the window goes through the owner; the grid and the
    // embedded frame follow.
    QTest::keyClick(&full->Image(), Qt::Key_Right);
    EXPECT_EQ(full->ItemIndex(), 1);
    EXPECT_EQ(FViewer.ItemIndex(), 1);
    EXPECT_EQ(FViewer.FileName(), FFiles[1]);
    ASSERT_TRUE(Settle(*full));
    EXPECT_EQ(full->PictureSize(), QSize(800, 600));

    QTest::keyClick(&full->Image(), Qt::Key_Escape);
    EXPECT_EQ(FViewer.FullScreenWindow(), nullptr);
    EXPECT_FALSE(Action(FViewer, "AcFullScreen")->isChecked());
    RunDeferredDeletes();
    EXPECT_TRUE(window.isNull()) << "the window is freed";
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toBool(), true);
    EXPECT_EQ(changed.at(1).at(0).toBool(), false);
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_EQ(FViewer.PictureSize(), QSize(800, 600)) << "the embedded frame shows where the window ended";
}

TEST_F(ViewerFrame, FullScreenButtonClosesTheWindowEvenWithoutPicture)
{
    FFiles[1] = Put(u"broken.png"_s, "no picture");
    Own(FViewer, true);
    ShowAndActivate();
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    Action(FViewer, "AcFullScreen")->trigger();
    const QPointer<QDialog> window = FViewer.FullScreenWindow();
    ASSERT_TRUE(window);
    auto *full = window->findChild<TFrViewer *>();
    Action(*full, "AcNextImage")->trigger();
    ASSERT_TRUE(Settle(*full));
    EXPECT_TRUE(full->CannotShow());
    auto *button = qobject_cast<QToolButton *>(Control(*full, "BtnFullScreen"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(FViewer.FullScreenWindow(), nullptr);
    EXPECT_FALSE(Action(FViewer, "AcFullScreen")->isChecked());
    RunDeferredDeletes();
    EXPECT_TRUE(window.isNull());
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_TRUE(FViewer.CannotShow()) << "the embedded frame is at the broken file too";
    EXPECT_EQ(FViewer.ItemIndex(), 1);
}

TEST_F(ViewerFrame, EveryControlByKeyboardWithAName)
{
    Own(FViewer);
    ShowAndActivate();
    FViewer.SetItemIndex(1);
    ASSERT_TRUE(Settle(FViewer));

    // Tab walks the tool buttons and the picture, each with a name.
    const char *const chain[] = {"BtnPrev", "BtnNext", "BtnFullScreen", "Image"};
    Control(FViewer, chain[0])->setFocus(Qt::TabFocusReason);
    for (const char *name : chain) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), QString::fromLatin1(name));
        EXPECT_FALSE(focus->accessibleName().isEmpty()) << name;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(Control(FViewer, "BtnPrev")->accessibleName(), QString::fromUtf8(TFrViewer::kCaptionPrev));

    // Space presses a focused button; arrows and page keys step in the picture.
    Control(FViewer, "BtnNext")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(FViewer.ItemIndex(), 2);
    QWidget *image = &FViewer.Image();
    image->setFocus(Qt::TabFocusReason);
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Left, 1}, {Qt::Key_PageUp, 0}, {Qt::Key_Right, 1}, {Qt::Key_PageDown, 2}};
    for (const auto &[key, index] : steps) {
        QTest::keyClick(image, key);
        EXPECT_EQ(FViewer.ItemIndex(), index) << key;
    }

    ASSERT_TRUE(Settle(FViewer));
    QTest::keyClick(image, Qt::Key_F11);
    const QPointer<QDialog> window = FViewer.FullScreenWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(Active(window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(FViewer.FullScreenWindow(), nullptr);
}
