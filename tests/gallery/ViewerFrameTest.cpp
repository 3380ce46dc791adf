// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QToolBar>
#include <QTransform>
#include <QWheelEvent>

#include "support/Sandbox.h"
#include "support/TestPictures.h"
#include "thumbs/PictureFixtures.h"
#include "gallery/ViewerFrame.h"
#include "gallery/ViewerImage.h"
#include "gallery/ViewerInfo.h"
#include "gallery/ViewerZoom.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper bound in milliseconds handed to every EventWait::Until poll in these tests.
constexpr int kWaitMs = 20000;

// Finds an action by object name among the widget's descendants; returns null when no object has
// that name.
QAction *Action(const QWidget &frame, const char *name)
{
    return frame.findChild<QAction *>(QString::fromLatin1(name));
}

// The same lookup for widgets, used to reach tool buttons and the picture area by name.
QWidget *Control(const QWidget &frame, const char *name)
{
    return frame.findChild<QWidget *>(QString::fromLatin1(name));
}

// Done loading, and the picture drawn exactly for the view's size.
// QTest::qWaitForWindowActive may see the platform's answer before the
// application has moved its focus there.
bool Active(const QWidget *window)
{
    // Polls the application's own active window, so later focus checks and key clicks see this
    // window.
    return EventWait::Until([&] { return QApplication::activeWindow() == window; }, kWaitMs);
}

// Windows closed with delete-on-close are gone once deferred deletes run; a
// test has no top-level event loop that would run them.
void RunDeferredDeletes()
{
    // Delivers pending deferred deletions for all objects, so a QPointer to a closed window reads
    // null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// True once nothing loads and either there is no picture size or the rendering has exactly the
// size FitForView computes for the current device size. A resize that has not been rendered yet
// therefore keeps it false.
bool Settled(const TFrViewer &v)
{
    if (v.Loading())
        return false;
    const QSize full = v.PictureSize();
    return full.isEmpty() || v.Image().Rendering().size() == FitForView(full, v.Image().DeviceSize()).Size;
}

// A wheel turn of `notches` over the point `at` of the picture area.
void Wheel(QWidget &image, QPointF at, int notches)
{
    // One notch is 120 units of vertical angle delta, so notches 2 sends 240 and -1 sends -120;
    // sendEvent delivers it synchronously.
    QWheelEvent event(at, image.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&image, &event);
}

// The picture's own pixel under a point of the view (logical pixels).
QPointF PicturePoint(const TViewerImage &image, QPointF at)
{
    // Subtracts the shown picture's top left and scales by full width over shown width. For
    // example, an 800-wide picture shown 400 wide maps a point 10 right of its edge to picture x
    // 20.
    const QRectF rect = image.PictureRect();
    return (at - rect.topLeft()) * (image.FullSize().width() / rect.width());
}

// A looping GIF of two 1 x 1 frames, red then blue, a tenth of a second each.
QByteArray TwoFrameGif()
{
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6);
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const char pixel : {'\x44', '\x4c'}) {
        gif += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif += QByteArray("\x02\x02", 2) + pixel + QByteArray("\x01\x00", 2);
    }
    return gif + ';';
}

// Pictures in a sandbox, and an owner that hands them out by index the way
// the gallery does: the grid follows every index it is asked for, setting
// the embedded viewer's index again.
class ViewerFrame : public TSandbox
{
protected:
    // A 40 x 30 picture that fits the 440 x 360 view, an 800 x 600 one that does not, and a 30 x
    // 40 portrait, each in its own colour. A delay of 0 lets loads report progress at once.
    void SetUp() override
    {
        FFiles = {Put(u"a.png"_s, Png(40, 30, qRgb(200, 0, 0))), Put(u"b.png"_s, Png(800, 600, qRgb(0, 200, 0))),
                  Put(u"c.png"_s, Png(30, 40, qRgb(0, 0, 200)))};
        FViewer.SetProgressDelay(0);
        FViewer.resize(440, 360);
    }

    void Own(TFrViewer &viewer, bool gridFollows = false)
    {
        // Every index is recorded, even those outside the list. With gridFollows the handler sets
        // FViewer's index again, even when another frame asked; this is how the full-screen frame
        // brings the embedded one along.
        viewer.SetOnImageNeeded([this, gridFollows](int index, QString &fileName) {
            FAsked.push_back(index);
            // Outside the list fileName stays empty, which the viewer takes as nothing to show.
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

    // Paths returned by Put, in the order the owner hands them out.
    QStringList FFiles;
    // Every index the owner was asked for, in order.
    std::vector<int> FAsked;
    // The frame most tests use; cases that need a fresh one build their own.
    TFrViewer FViewer;
};

} // namespace

// Prev is off at index 0 or below and without an owner. Next is on whenever there is an owner.
// Full screen is enabled when a picture is shown and no full-screen window is open, and always
// inside that window. It is checked while the window is open and inside it.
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

// Each case builds a fresh owned viewer, runs its script and compares the asked indices, the index
// and the shown file. Past the end the owner is asked, but the index and file stay. Below 0 nobody
// is asked, the file empties and the index stays. Next on the last entry asks for 3 and stays, and
// after ClearImage Next starts at 0.
TEST_F(ViewerFrame, IndexSetterAsksTheOwner)
{
    using TAct = std::function<void(TFrViewer &)>;
    const auto set = [](int i) { return TAct([i](TFrViewer &v) { v.SetItemIndex(i); }); };
    // Runs a, then b, on the same viewer; the comma operator fixes the order.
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

    // Without an owner callback SetItemIndex does nothing and Next is disabled, as in the no-owner
    // table row.
    TFrViewer orphan;
    orphan.SetItemIndex(2);
    EXPECT_EQ(orphan.ItemIndex(), 0) << "no owner: nothing happens";
    EXPECT_FALSE(Action(orphan, "AcNextImage")->isEnabled());
}

TEST_F(ViewerFrame, OwnerSettingTheIndexFromInsideTheHandler)
{
    // The grid follows: its echo of the same index is not asked again.
    Own(FViewer, true);
    // The handler sets index 2 again while 2 is being asked; the viewer does not ask a second
    // time, so FAsked stays {2}.
    FViewer.SetItemIndex(2);
    EXPECT_EQ(FAsked, std::vector<int>{2});
    EXPECT_EQ(FViewer.FileName(), FFiles[2]);

    // An owner that moves elsewhere from inside the handler wins.
    FAsked.clear();
    // Index 0 is redirected to 1 without filling fileName. The inner request for 1 completes, and
    // the outer one, left empty, does not undo it.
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
    // Within one pixel, because the top left is snapped to whole pixels.
    EXPECT_NEAR(at.center().x(), image.width() / 2.0, 1);
    EXPECT_NEAR(at.center().y(), image.height() / 2.0, 1);
    EXPECT_EQ(at.topLeft(), at.topLeft().toPoint()) << "on whole pixels";

    FViewer.SetItemIndex(1); // 800 x 600 in a smaller view
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_EQ(FViewer.PictureSize(), QSize(800, 600));
    const QSize view = image.DeviceSize();
    const QSize shown = image.Rendering().size();
    // Fitted means one side fills the device size, neither side exceeds it, and 4:3 holds within
    // 0.02.
    EXPECT_TRUE(shown.width() == view.width() || shown.height() == view.height()) << "fills one way";
    EXPECT_LE(shown.width(), view.width());
    EXPECT_LE(shown.height(), view.height());
    EXPECT_NEAR(double(shown.width()) / shown.height(), 800.0 / 600.0, 0.02);
    // The centre pixel is the green fill, so the right picture was decoded.
    EXPECT_EQ(image.Rendering().pixel(shown.width() / 2, shown.height() / 2), qRgb(0, 200, 0));

    // Resizing filters the picture anew; once it fits it is shown at 100 %.
    FViewer.resize(600, 500);
    // Waiting for a different rendering first keeps Settle from succeeding on the old one before
    // the resize is handled.
    ASSERT_TRUE(EventWait::Until([&] { return image.Rendering().size() != shown; }, kWaitMs));
    ASSERT_TRUE(Settle(FViewer));
    FViewer.resize(900, 760);
    // 900 x 760 leaves room for 800 x 600, so the rendering returns to the picture's own size.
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

    // Rewriting a.png with a 50 x 20 picture makes the same index load again, so the viewer
    // notices a changed file behind an unchanged name.
    Put(u"a.png"_s, Png(50, 20));
    FViewer.SetItemIndex(0);
    EXPECT_TRUE(FViewer.Loading());
    ASSERT_TRUE(Settle(FViewer));
    EXPECT_EQ(FViewer.PictureSize(), QSize(50, 20));
}

// A file that fails to decode still becomes current: the fixed message is shown, the accessible
// description names the file and full screen is disabled. Next then moves on to 2 and enables full
// screen again.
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
    // Index 1 is superseded before its load ends, so only the second load is announced: one
    // started, one finished, and a last progress of 100.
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

    // Opens a modal full-screen dialog holding a second TFrViewer at the same index and file,
    // which takes over the decoded picture; both full-screen actions are checked.
    FViewer.ToggleFullScreen();
    const QPointer<QDialog> window = FViewer.FullScreenWindow();
    ASSERT_TRUE(window);

    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->windowTitle(), u"Ansicht"_s);
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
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

    // Escape closes the window: FullScreenWindow is null at once, the dialog is freed only after
    // deferred deletes run, and FullScreenChanged fires true, then false.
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

// Inside the window full screen stays enabled and checked even when its frame cannot show the
// broken file at index 1. Clicking the button closes the window, and the embedded frame has
// followed to index 1.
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
    FViewer.resize(900, 360); // every button on the tool bar, none behind its chevron
    ShowAndActivate();
    FViewer.SetItemIndex(1);
    ASSERT_TRUE(Settle(FViewer));

    // Tab walks the tool buttons and the picture, each with a name.
    const char *const chain[] = {"BtnPrev",    "BtnNext",       "BtnZoomOut",    "BtnZoomIn",
                                 "BtnZoomFit", "BtnZoomActual", "BtnRotateLeft", "BtnRotateRight",
                                 "BtnInfo",    "BtnSlideshow",  "BtnFullScreen", "Image"};
    // Focus starts on the first button; each Tab must then land on the next name in chain, and
    // every stop must have an accessible name.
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
    // Space on the focused Next button steps from 1 to 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(FViewer.ItemIndex(), 2);
    QWidget *image = &FViewer.Image();
    image->setFocus(Qt::TabFocusReason);
    // From 2: Left gives 1, PageUp 0, Right 1 and PageDown 2, so the page keys step like the
    // arrows.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Left, 1}, {Qt::Key_PageUp, 0}, {Qt::Key_Right, 1}, {Qt::Key_PageDown, 2}};
    for (const auto &[key, index] : steps) {
        QTest::keyClick(image, key);
        EXPECT_EQ(FViewer.ItemIndex(), index) << key;
    }

    // Settling first gives a shown picture, which full screen needs outside the window according
    // to the toolbar table.
    ASSERT_TRUE(Settle(FViewer));
    QTest::keyClick(image, Qt::Key_F11);
    const QPointer<QDialog> window = FViewer.FullScreenWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(Active(window));
    // Escape goes to whatever has focus inside the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(FViewer.FullScreenWindow(), nullptr);
}

namespace {

TEST_F(ViewerFrame, WheelZoomsAroundThePointerKeysStepAndDragPans)
{
    Own(FViewer);
    ShowAndActivate();
    FViewer.SetItemIndex(1); // 800 x 600, fitted
    ASSERT_TRUE(Settle(FViewer));
    TViewerImage &image = FViewer.Image();
    image.setFocus();
    // The 800 x 600 picture is larger than the view, so the fitted scale is below 1.
    const double fit = image.Scale();
    ASSERT_LT(fit, 1);
    ASSERT_TRUE(image.Fitted());
    const QString fitted = FViewer.findChild<QLabel *>(u"LblZoom"_s)->text();
    // The zoom label contains the fitted scale as a rounded percent; for example, 0.5 shows 50 %.
    EXPECT_TRUE(fitted.contains(QString::number(qRound(fit * 100)) + u" %"_s)) << fitted.toStdString();

    // The picture pixel under the pointer stays under it, notch by notch.
    const QPointF at(image.width() * 0.3, image.height() * 0.6);
    const QPointF under = PicturePoint(image, at);
    // One notch leaves fitted mode and applies ZoomStep once. Two more notches apply it twice, and
    // one notch back undoes one step. The recorded pixel stays within one pixel of the pointer.
    Wheel(image, at, 1);
    EXPECT_FALSE(image.Fitted());
    EXPECT_DOUBLE_EQ(image.Scale(), ZoomStep(fit, 1));
    Wheel(image, at, 2);
    EXPECT_DOUBLE_EQ(image.Scale(), ZoomStep(ZoomStep(ZoomStep(fit, 1), 1), 1));
    EXPECT_NEAR(PicturePoint(image, at).x(), under.x(), 1);
    EXPECT_NEAR(PicturePoint(image, at).y(), under.y(), 1);
    Wheel(image, at, -1);
    EXPECT_DOUBLE_EQ(image.Scale(), ZoomStep(ZoomStep(fit, 1), 1));

    // Keys in order, with the scale expected after each: 1 gives 100 %, Plus 1.25, Minus back to
    // 1, Minus again 0.75, and 0 returns to fitted. A scale of 0 marks fitted.
    const struct {
        Qt::Key key;
        double scale; // 0: fitted
    } keys[] = {{Qt::Key_1, 1}, {Qt::Key_Plus, 1.25}, {Qt::Key_Minus, 1}, {Qt::Key_Minus, 0.75}, {Qt::Key_0, 0}};
    for (const auto &k : keys) {
        QTest::keyClick(&image, k.key);
        EXPECT_EQ(image.Fitted(), k.scale == 0) << k.key;
        if (k.scale > 0) {
            EXPECT_DOUBLE_EQ(image.Scale(), k.scale) << k.key;
            // ZoomText shows the rounded percent; for example, 1.25 shows as 125 %.
            EXPECT_EQ(FViewer.ZoomText(), QString::number(qRound(k.scale * 100)) + u" %"_s);
        }
    }

    // At 100 % the 800 x 600 picture is larger than the view: a drag moves it,
    // but never so far that a gap opens at an edge.
    QTest::keyClick(&image, Qt::Key_1);
    // At 100 % a drag by (-40, -25) moves the top left exactly that far. A drag by (2000, 2000) is
    // clamped, so the top left stops at (0, 0).
    const QPointF before = image.PictureRect().topLeft();
    const QPoint centre = image.rect().center();
    QTest::mousePress(&image, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&image, centre + QPoint(-40, -25));
    QTest::mouseRelease(&image, Qt::LeftButton, {}, centre + QPoint(-40, -25));
    EXPECT_EQ(image.PictureRect().topLeft(), before + QPointF(-40, -25));
    QTest::mousePress(&image, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&image, centre + QPoint(2000, 2000));
    QTest::mouseRelease(&image, Qt::LeftButton, {}, centre + QPoint(2000, 2000));
    EXPECT_EQ(image.PictureRect().topLeft(), QPointF(0, 0));
}

TEST_F(ViewerFrame, ZoomBeyondTheScreenSizedDecodeFetchesAllPixels)
{
    // Decoded for a small room (the screen), zoomed to 100 %: the whole
    // picture is decoded anew and drawn from then on.
    FFiles[1] = Put(u"big.jpg"_s, Fixtures::Encode(Fixtures::Quadrants(1600, 1200), "JPEG", 95));
    Own(FViewer);
    ShowAndActivate();
    FViewer.SetItemIndex(1);
    ASSERT_TRUE(Settle(FViewer));
    TViewerImage &image = FViewer.Image();
    QTest::keyClick(&image, Qt::Key_1);
    EXPECT_FALSE(image.Fitted());
    ASSERT_TRUE(EventWait::Until([&] { return !image.NeedsFullSource(); }, kWaitMs));
    EXPECT_DOUBLE_EQ(image.Scale(), 1) << "the zoom stays";
}

TEST_F(ViewerFrame, FullScreenHasNoChromeABlackGroundAndHidesTheIdlePointer)
{
    Own(FViewer, true);
    ShowAndActivate();
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    QTest::keyClick(&FViewer.Image(), Qt::Key_F11);
    const QPointer<QDialog> window = FViewer.FullScreenWindow();
    ASSERT_TRUE(window);
    auto *full = window->findChild<TFrViewer *>();
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(full->findChild<QToolBar *>()->isVisible());
    EXPECT_EQ(full->Image().palette().color(full->Image().backgroundRole()), QColor(Qt::black));
    EXPECT_EQ(full->Image().geometry(), window->rect()) << "the picture area is the whole window";

    // The blank cursor comes only after idle time, so it is awaited; a plain move event then
    // brings a visible cursor back.
    ASSERT_TRUE(EventWait::Until([&] { return full->Image().cursor().shape() == Qt::BlankCursor; }, kWaitMs));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), full->Image().mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&full->Image(), &move);
    EXPECT_NE(full->Image().cursor().shape(), Qt::BlankCursor) << "a move shows it again";
    QTest::keyClick(&full->Image(), Qt::Key_Escape);
    EXPECT_EQ(FViewer.FullScreenWindow(), nullptr);
}

TEST_F(ViewerFrame, RotatingAJpegTurnsItLosslesslyOnDisk)
{
    const QImage original = Fixtures::Quadrants(48, 32);
    FFiles[0] = Put(u"turn.jpg"_s, Fixtures::Encode(original, "JPEG", 95));
    // The reference is the stored JPEG as decoded, not the in-memory original, since JPEG
    // compression already changed its pixels.
    const QImage stored = QImage(FFiles[0]).convertToFormat(QImage::Format_RGB32);
    Own(FViewer);
    ShowAndActivate();
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    QSignalSpy changed(&FViewer, &TFrViewer::FileChanged);

    // Ctrl+R turns the file clockwise on disk, emits FileChanged with the index and path, and
    // reloads the turned 32 x 48 picture.
    QTest::keyClick(&FViewer.Image(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(EventWait::Until([&] { return changed.count() == 1 && Settled(FViewer); }, kWaitMs));
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0);
    EXPECT_EQ(changed.at(0).at(1).toString(), FFiles[0]);
    EXPECT_EQ(FViewer.PictureSize(), QSize(32, 48)) << "shown from the turned file";
    const QImage turned = QImage(FFiles[0]).convertToFormat(QImage::Format_RGB32);
    const QImage expected = stored.transformed(QTransform().rotate(90));
    ASSERT_EQ(turned.size(), expected.size());
    // worst is the largest red or blue difference over all pixels; green is not compared.
    int worst = 0;
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x)
            worst = std::max({worst, std::abs(qRed(turned.pixel(x, y)) - qRed(expected.pixel(x, y))),
                              std::abs(qBlue(turned.pixel(x, y)) - qBlue(expected.pixel(x, y)))});
    EXPECT_LE(worst, 3) << "the same coefficients turned, not decoded and compressed again";

    QTest::keyClick(&FViewer.Image(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(EventWait::Until([&] { return changed.count() == 2 && Settled(FViewer); }, kWaitMs));
    // Ctrl+L undoes the turn, and QImage equality requires every pixel to be identical.
    EXPECT_EQ(QImage(FFiles[0]).convertToFormat(QImage::Format_RGB32), stored) << "back where it began, bit for bit";

    QSignalSpy failed(&FViewer, &TFrViewer::RotateFailed);
    FFiles[2] = Put(u"still.gif"_s, TwoFrameGif());
    FViewer.SetItemIndex(2);
    // Only the end of loading is awaited before asking to turn the GIF, which must emit
    // RotateFailed once.
    ASSERT_TRUE(EventWait::Until([&] { return !FViewer.Loading(); }, kWaitMs));
    QTest::keyClick(&FViewer.Image(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(EventWait::Until([&] { return failed.count() == 1; }, kWaitMs)) << "a GIF is not turned";
}

TEST_F(ViewerFrame, SlideshowMovesOnAndAnyKeyStopsIt)
{
    Own(FViewer);
    FViewer.SetOnItemCount([this] { return int(FFiles.size()); });
    // An interval of 1 with shuffle off; the options signal later reports the same pair as (10,
    // true).
    FViewer.SetSlideshowOptions(1, false);
    ShowAndActivate();
    FViewer.SetItemIndex(0);
    ASSERT_TRUE(Settle(FViewer));
    QTest::keyClick(&FViewer.Image(), Qt::Key_F5);
    ASSERT_TRUE(FViewer.SlideshowRunning());
    ASSERT_TRUE(EventWait::Until([&] { return FViewer.ItemIndex() == 1; }, kWaitMs));
    ASSERT_TRUE(EventWait::Until([&] { return FViewer.ItemIndex() == 2; }, kWaitMs));
    ASSERT_TRUE(EventWait::Until([&] { return FViewer.ItemIndex() == 0; }, kWaitMs)) << "round and round";

    // The key only stops the show: the arrow does not also step.
    QTest::keyClick(&FViewer.Image(), Qt::Key_Right);
    EXPECT_FALSE(FViewer.SlideshowRunning());
    const int stopped = FViewer.ItemIndex();
    QTest::keyClick(&FViewer.Image(), Qt::Key_Right);
    EXPECT_EQ(FViewer.ItemIndex(), stopped + 1) << "the next key is a key again";

    // Options from the button's menu are reported for keeping.
    QSignalSpy options(&FViewer, &TFrViewer::SlideshowOptionsChanged);
    FViewer.findChild<QAction *>(u"AcShuffle"_s)->trigger();
    FViewer.findChild<QAction *>(u"MenInterval10"_s)->trigger();
    ASSERT_EQ(options.count(), 2);
    EXPECT_EQ(options.at(1).at(0).toInt(), 10);
    EXPECT_TRUE(options.at(1).at(1).toBool());
    EXPECT_TRUE(FViewer.SlideshowShuffle());
}

TEST_F(ViewerFrame, InformationPanelAnimationAndEscape)
{
    FFiles[2] = Put(u"anim.gif"_s, TwoFrameGif());
    Own(FViewer);
    // The origin callback builds a text from the index. The last info row shows it for index 1,
    // and the first row shows the file name.
    FViewer.SetOnImageOrigin([](int index) -> QString { return u"https://example.org/"_s + QString::number(index); });
    ShowAndActivate();
    FViewer.SetItemIndex(1);
    ASSERT_TRUE(Settle(FViewer));
    QTest::keyClick(&FViewer.Image(), Qt::Key_I);
    ASSERT_TRUE(FViewer.InfoPanel().isVisible());
    TViewerInfoRows rows = FViewer.InfoPanel().Rows();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.front().second, u"b.png"_s);
    EXPECT_EQ(rows.back().second, u"https://example.org/1"_s);

    // The panel follows the picture; a GIF of two frames plays.
    QTest::keyClick(&FViewer.Image(), Qt::Key_Right);
    // Waits until anim.gif is loaded and animating; the colour checks then wait for the first
    // frame's red and the second frame's blue at pixel 0, 0.
    ASSERT_TRUE(EventWait::Until([&] { return !FViewer.Loading() && FViewer.Animated(); }, kWaitMs));
    EXPECT_EQ(FViewer.InfoPanel().Rows().front().second, u"anim.gif"_s);
    const auto colour = [&] { return FViewer.Image().Rendering().pixel(0, 0); };
    ASSERT_TRUE(EventWait::Until([&] { return colour() == qRgb(255, 0, 0); }, kWaitMs));
    ASSERT_TRUE(EventWait::Until([&] { return colour() == qRgb(0, 0, 255); }, kWaitMs));
    QTest::keyClick(&FViewer.Image(), Qt::Key_I);
    EXPECT_FALSE(FViewer.InfoPanel().isVisible());

    // With the panel closed and no window open, Escape asks once to leave the viewer.
    QSignalSpy leave(&FViewer, &TFrViewer::LeaveRequested);
    QTest::keyClick(&FViewer.Image(), Qt::Key_Escape);
    EXPECT_EQ(leave.count(), 1);
}

} // namespace
