// SPDX-License-Identifier: GPL-3.0-or-later
// TFrViewer: its commands (tool bar, keys), zoom, quarter turns, the
// information panel, the slideshow and animations.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QRandomGenerator>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include "gallery/ViewerFrame.h"
#include "gallery/ViewerImage.h"
#include "gallery/ViewerInfo.h"
#include "gallery/ViewerZoom.h"
#include "lang/Babylon.h"
#include "thumbs/PictureRotate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Logical pixels.
constexpr int kIconSize = 20;
// The interval menu's choices. SetSlideshowOptions accepts other values from 1 to 3600, but then
// no menu item is checked.
constexpr int kSlideshowSeconds[] = {2, 4, 6, 10, 20};

// Four corner marks in the palette's button text colour, for themes without
// a full-screen icon (the style's nearest picture vanishes on dark palettes).
QIcon FullScreenIcon(const QPalette &palette)
{
    // Built in Normal and Disabled modes, each at scales 1 and 2, so the icon stays sharp on dense
    // screens.
    QIcon icon;
    for (const auto mode : {QIcon::Normal, QIcon::Disabled}) {
        const QColor colour =
            palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        for (const int scale : {1, 2}) {
            QPixmap pixmap(QSize(kIconSize, kIconSize) * scale);
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            constexpr int a = 4, b = kIconSize - 4, l = 4;
            // Each polyline is an L with 4-pixel arms, set 4 pixels in from a corner of the
            // 20-pixel square.
            const QPoint corners[4][3] = {{{a, a + l}, {a, a}, {a + l, a}},
                                          {{b - l, a}, {b, a}, {b, a + l}},
                                          {{a, b - l}, {a, b}, {a + l, b}},
                                          {{b - l, b}, {b, b}, {b, b - l}}};
            for (const auto &corner : corners)
                painter.drawPolyline(corner, 3);
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

// WidgetWithChildrenShortcut limits each key to the viewer that has focus. A full-screen frame and
// its owner each carry their own actions with the same keys.
QAction *MakeAction(QWidget *owner, const QString &name, const QString &caption, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    action->setText(caption);
    action->setToolTip(caption);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

bool IsModifierKey(int key)
{
    // Modifiers alone pass the slideshow's event filter untouched, so holding Shift does not stop
    // the show.
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

} // namespace

QString TFrViewer::Text(const char *key, const char *german)
{
    // Like Label in the info panel, but the German default is UTF-8 text.
    return GetText(QString::fromLatin1(key), QString::fromUtf8(german));
}

void TFrViewer::BuildTools()
{
    using K = QKeySequence;
    FAcPrevImage =
        MakeAction(this, u"AcPrevImage"_s, Text("ViewerPrev", kCaptionPrev), {K(Qt::Key_Left), K(Qt::Key_PageUp)});
    FAcNextImage =
        MakeAction(this, u"AcNextImage"_s, Text("ViewerNext", kCaptionNext), {K(Qt::Key_Right), K(Qt::Key_PageDown)});
    FAcFullScreen = MakeAction(this, u"AcFullScreen"_s, Text("ViewerFullScreen", kCaptionFullScreen), {K(Qt::Key_F11)});
    FAcFullScreen->setCheckable(true);
    FAcZoomIn = MakeAction(this, u"AcZoomIn"_s, Text("ViewerZoomIn", kCaptionZoomIn),
                           {K(Qt::Key_Plus), K(Qt::Key_Equal), K(Qt::CTRL | Qt::Key_Plus)});
    FAcZoomOut = MakeAction(this, u"AcZoomOut"_s, Text("ViewerZoomOut", kCaptionZoomOut),
                            {K(Qt::Key_Minus), K(Qt::CTRL | Qt::Key_Minus)});
    FAcZoomFit = MakeAction(this, u"AcZoomFit"_s, Text("ViewerZoomFit", kCaptionZoomFit), {K(Qt::Key_0)});
    FAcZoomActual = MakeAction(this, u"AcZoomActual"_s, Text("ViewerZoomActual", kCaptionZoomActual), {K(Qt::Key_1)});
    FAcRotateLeft =
        MakeAction(this, u"AcRotateLeft"_s, Text("ViewerRotateLeft", kCaptionRotateLeft), {K(Qt::CTRL | Qt::Key_L)});
    FAcRotateRight =
        MakeAction(this, u"AcRotateRight"_s, Text("ViewerRotateRight", kCaptionRotateRight), {K(Qt::CTRL | Qt::Key_R)});
    FAcInfo = MakeAction(this, u"AcInfo"_s, Text("ViewerInfo", kCaptionInfo), {K(Qt::Key_I)});
    FAcInfo->setCheckable(true);
    FAcSlideshow = MakeAction(this, u"AcSlideshow"_s, Text("ViewerSlideshow", kCaptionSlideshow), {K(Qt::Key_F5)});
    FAcSlideshow->setCheckable(true);
    // Escape has no caption and no tool bar button; it works only as a shortcut.
    FAcLeave = MakeAction(this, u"AcLeave"_s, QString(), {K(Qt::Key_Escape)});
    SetIcons();
    connect(FAcPrevImage, &QAction::triggered, this, &TFrViewer::AcPrevImageExecute);
    connect(FAcNextImage, &QAction::triggered, this, &TFrViewer::AcNextImageExecute);
    connect(FAcFullScreen, &QAction::triggered, this, &TFrViewer::AcFullScreenExecute);
    // Zoom commands go straight to the image view. Its ZoomChanged signal, connected below,
    // updates the label and the actions.
    connect(FAcZoomIn, &QAction::triggered, this, [this] { FImage->ZoomStepBy(1); });
    connect(FAcZoomOut, &QAction::triggered, this, [this] { FImage->ZoomStepBy(-1); });
    connect(FAcZoomFit, &QAction::triggered, this, [this] { FImage->ZoomFit(); });
    connect(FAcZoomActual, &QAction::triggered, this, [this] { FImage->ZoomTo(1.0); });
    connect(FAcRotateLeft, &QAction::triggered, this, [this] { Rotate(false); });
    connect(FAcRotateRight, &QAction::triggered, this, [this] { Rotate(true); });
    // `toggled` rather than `triggered`, so a programmatic setChecked also shows or hides the
    // panel. The visibility is set first because UpdateInfo does nothing while the panel is
    // hidden.
    connect(FAcInfo, &QAction::toggled, this, [this](bool on) {
        FInfoPanel->setVisible(on);
        UpdateInfo();
    });
    // `triggered` carries the state the click has already set; StartSlideshow unchecks it again if
    // a show cannot start.
    connect(FAcSlideshow, &QAction::triggered, this, [this](bool on) {
        if (on)
            StartSlideshow();
        else
            StopSlideshow();
    });
    connect(FAcLeave, &QAction::triggered, this, &TFrViewer::LeaveExecute);
    connect(FImage, &TViewerImage::ZoomChanged, this, &TFrViewer::UpdateZoom);
    connect(FImage, &TViewerImage::PointerMoved, this, &TFrViewer::PointerMoved);

    FSlideTimer = new QTimer(this);
    connect(FSlideTimer, &QTimer::timeout, this, &TFrViewer::SlideTimerTimeout);
    // Restarted by each pointer move in full screen; after 2 seconds at rest the pointer is
    // hidden.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setSingleShot(true);
    FIdleTimer->setInterval(2000);
    connect(FIdleTimer, &QTimer::timeout, this, [this] { FImage->SetPointerHidden(true); });

    FZoomLabel = new QLabel(this);
    FZoomLabel->setObjectName(u"LblZoom"_s);
    FZoomLabel->setAlignment(Qt::AlignCenter);
    // Wide enough for a four-digit percentage, so the tool bar does not shift as the zoom changes.
    FZoomLabel->setMinimumWidth(fontMetrics().horizontalAdvance(u"0000 %"_s));

    FToolBar->setObjectName(u"ToolBarView"_s);
    FToolBar->setWindowTitle(u"Viewer Tools"_s);
    FToolBar->setMovable(false);
    FToolBar->setFloatable(false);
    FToolBar->setIconSize(QSize(kIconSize, kIconSize));
    FToolBar->addAction(FAcPrevImage);
    FToolBar->addAction(FAcNextImage);
    FToolBar->addSeparator();
    FToolBar->addAction(FAcZoomOut);
    FToolBar->addWidget(FZoomLabel);
    FToolBar->addAction(FAcZoomIn);
    FToolBar->addAction(FAcZoomFit);
    FToolBar->addAction(FAcZoomActual);
    FToolBar->addSeparator();
    FToolBar->addAction(FAcRotateLeft);
    FToolBar->addAction(FAcRotateRight);
    FToolBar->addSeparator();
    FToolBar->addAction(FAcInfo);
    FToolBar->addAction(FAcSlideshow);
    FToolBar->addAction(FAcFullScreen);
    // Must follow adding FAcSlideshow to the tool bar, since the menu is attached to that action's
    // button.
    BuildSlideshowMenu();
    const std::pair<QAction *, QString> buttons[] = {
        {FAcPrevImage, u"BtnPrev"_s},        {FAcNextImage, u"BtnNext"_s},          {FAcZoomOut, u"BtnZoomOut"_s},
        {FAcZoomIn, u"BtnZoomIn"_s},         {FAcZoomFit, u"BtnZoomFit"_s},         {FAcZoomActual, u"BtnZoomActual"_s},
        {FAcRotateLeft, u"BtnRotateLeft"_s}, {FAcRotateRight, u"BtnRotateRight"_s}, {FAcInfo, u"BtnInfo"_s},
        {FAcSlideshow, u"BtnSlideshow"_s},   {FAcFullScreen, u"BtnFullScreen"_s}};
    QWidget *previous = nullptr;
    for (const auto &[action, name] : buttons) {
        // Every action in this list was added to the tool bar above, so a button exists for each.
        QWidget *button = FToolBar->widgetForAction(action);
        button->setObjectName(name);
        button->setAccessibleName(action->text());
        // Tool bar buttons take no focus by default; these are the only
        // way to the viewer's commands without a mouse.
        button->setFocusPolicy(Qt::TabFocus);
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    // The chain runs through all buttons and ends on the picture, so Tab can reach each command
    // and then the image.
    setTabOrder(previous, FImage);
    // Qt's overflow button, shown when the tool bar is too narrow; it exists only when Qt creates
    // it.
    if (auto *chevron = FToolBar->findChild<QToolButton *>(u"qt_toolbar_ext_button"_s))
        chevron->setToolTip(u"Weitere Funktionen"_s);
    // Sets the zoom label and the enabled state before any picture has arrived.
    UpdateZoom();
}

void TFrViewer::BuildSlideshowMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"MenSlideshow"_s);
    // The action group is exclusive by default, so one interval is checked at a time.
    auto *group = new QActionGroup(menu);
    for (const int seconds : kSlideshowSeconds) {
        QAction *item = menu->addAction(
            FillPlaceholders(Text("ViewerInterval", kCaptionInterval), u"%d", {QString::number(seconds)}));
        item->setObjectName(u"MenInterval"_s + QString::number(seconds));
        item->setCheckable(true);
        // The seconds are stored on the item so SetSlideshowOptions can check the matching entry.
        item->setData(seconds);
        group->addAction(item);
        FIntervalItems << item;
        connect(item, &QAction::triggered, this, [this, seconds] {
            SetSlideshowOptions(seconds, FSlideShuffle);
            // The owner hears of the choice so it can store it; SetSlideshowOptions itself emits
            // nothing.
            Q_EMIT SlideshowOptionsChanged(FSlideSeconds, FSlideShuffle);
        });
    }
    menu->addSeparator();
    FAcShuffle = menu->addAction(Text("ViewerShuffle", kCaptionShuffle));
    FAcShuffle->setObjectName(u"AcShuffle"_s);
    FAcShuffle->setCheckable(true);
    connect(FAcShuffle, &QAction::triggered, this, [this](bool on) {
        SetSlideshowOptions(FSlideSeconds, on);
        Q_EMIT SlideshowOptionsChanged(FSlideSeconds, FSlideShuffle);
    });
    if (auto *button = qobject_cast<QToolButton *>(FToolBar->widgetForAction(FAcSlideshow))) {
        button->setMenu(menu);
        // A click on the button toggles the show and its arrow opens the menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Called last because SetSlideshowOptions touches FAcShuffle and FIntervalItems, which exist
    // only from here on.
    SetSlideshowOptions(FSlideSeconds, FSlideShuffle);
}

void TFrViewer::SetIcons()
{
    // The theme's icon is preferred; otherwise the fallback is used, which is empty for the zoom
    // and rotate icons.
    const auto themed = [](const char16_t *name, const QIcon &fallback = {}) {
        return QIcon::fromTheme(QString::fromUtf16(name), fallback);
    };
    FAcPrevImage->setIcon(themed(u"go-previous", style()->standardIcon(QStyle::SP_ArrowBack)));
    FAcNextImage->setIcon(themed(u"go-next", style()->standardIcon(QStyle::SP_ArrowForward)));
    FAcFullScreen->setIcon(themed(u"view-fullscreen", FullScreenIcon(palette())));
    FAcZoomIn->setIcon(themed(u"zoom-in"));
    FAcZoomOut->setIcon(themed(u"zoom-out"));
    FAcZoomFit->setIcon(themed(u"zoom-fit-best"));
    FAcZoomActual->setIcon(themed(u"zoom-original"));
    FAcRotateLeft->setIcon(themed(u"object-rotate-left"));
    FAcRotateRight->setIcon(themed(u"object-rotate-right"));
    FAcInfo->setIcon(themed(u"dialog-information", style()->standardIcon(QStyle::SP_MessageBoxInformation)));
    FAcSlideshow->setIcon(themed(u"media-playback-start", style()->standardIcon(QStyle::SP_MediaPlay)));
}

QString TFrViewer::ZoomText() const
{
    // Empty without a picture, so a message view shows no zoom value.
    if (FPicture.FullSize.isEmpty())
        return {};
    // For example, a scale of 0.4567 gives "46".
    const QString percent = QString::number(qRound(FImage->Scale() * 100));
    if (FImage->Fitted())
        return FillPlaceholders(Text("ViewerZoomFitted", kZoomFitted), u"%d", {percent});
    return percent + u" %"_s;
}

void TFrViewer::UpdateZoom()
{
    FZoomLabel->setText(ZoomText());
    const bool picture = !FPicture.Image.isNull();
    for (QAction *action : {FAcZoomIn, FAcZoomOut, FAcZoomFit, FAcZoomActual})
        action->setEnabled(picture);
    // The full-size decode is requested once per picture: not while a load or other job runs, not
    // for animations (whose frames come from the movie), and not again once wanted.
    if (FImage->NeedsFullSource() && !FFullSourceWanted && !FLoading && !FWatcher && !FPicture.Animated) {
        // The screen-sized decode is too coarse for this zoom.
        FFullSourceWanted = true;
        StartJob(TJob::FullSource);
    }
}

void TFrViewer::UpdateInfo()
{
    // A hidden panel is not refilled; the toggled handler calls this again when the panel is
    // shown.
    if (!FInfoPanel->isVisible())
        return;
    // The origin comes from the owner's callback, and only for a valid item.
    const QString origin = FOnImageOrigin && FItemIndex >= 0 ? FOnImageOrigin(FItemIndex) : QString();
    FInfoPanel->SetRows(FFileName.isEmpty() ? TViewerInfoRows() : ViewerInfoRows(FFileName, FPicture, origin));
}

void TFrViewer::LeaveExecute()
{
    // Escape in full screen first leaves full screen; only then does it ask to leave the viewer.
    if (FFullScreenFrame)
        ToggleFullScreen();
    else
        Q_EMIT LeaveRequested();
}

bool TFrViewer::Animated() const
{
    return FMovie != nullptr;
}

void TFrViewer::PointerMoved()
{
    // Only the full-screen frame hides the pointer; the windowed view ignores moves here.
    if (!FFullScreenFrame)
        return;
    FImage->SetPointerHidden(false);
    FIdleTimer->start();
}

// --- Quarter turns ---------------------------------------------------------------

void TFrViewer::Rotate(bool clockwise)
{
    // One turn at a time, and only for a loaded picture file.
    if (FFileName.isEmpty() || FRotating || FPicture.Image.isNull())
        return;
    FRotating = true;
    UpdateActions();
    // Path and index are captured by value because the viewer may have moved to another picture
    // before the job ends.
    const QString path = FFileName;
    const int index = FItemIndex;
    auto *watcher = new QFutureWatcher<TRotateResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, index] {
        const TRotateResult result = watcher->future().result();
        // deleteLater, because the watcher is still emitting `finished` at this point.
        watcher->deleteLater();
        FRotating = false;
        UpdateActions();
        if (!result.Ok) {
            Q_EMIT RotateFailed(path, result.Error);
            return;
        }
        // Shown again from the rewritten file; the owner renews its thumbnail.
        if (path == FFileName) {
            // Clearing FPicture makes SameFile fail, so StartLoad decodes the rewritten file
            // instead of reusing the old image.
            FPicture = {};
            StartLoad();
        }
        Q_EMIT FileChanged(index, path);
    });
    // RotatePictureFile runs on the thread pool; the handler above runs back on this object's
    // thread.
    watcher->setFuture(QtConcurrent::run(RotatePictureFile, path, clockwise));
}

// --- Slideshow -------------------------------------------------------------------

void TFrViewer::SetSlideshowOptions(int seconds, bool shuffle)
{
    // The interval is bounded to between 1 second and 1 hour.
    FSlideSeconds = std::clamp(seconds, 1, 3600);
    FSlideShuffle = shuffle;
    for (QAction *item : FIntervalItems)
        item->setChecked(item->data().toInt() == FSlideSeconds);
    FAcShuffle->setChecked(shuffle);
    // A running show restarts its timer with the new interval, which also restarts the current
    // wait.
    if (FSlideTimer->isActive())
        FSlideTimer->start(FSlideSeconds * 1000);
}

bool TFrViewer::SlideshowRunning() const
{
    return FSlideTimer->isActive();
}

void TFrViewer::StartSlideshow()
{
    const int count = FOnItemCount ? FOnItemCount() : 0;
    // A show needs at least two items and a way to request images; otherwise the action the click
    // already checked is unchecked again.
    if (count < 2 || !FOnImageNeeded) {
        FAcSlideshow->setChecked(false);
        return;
    }
    // SlideshowOrder is given the item count, the current item as the start (0 when none), the
    // shuffle flag and a fresh seed.
    FSlideOrder = SlideshowOrder(count, std::max(0, FItemIndex), FSlideShuffle, QRandomGenerator::global()->generate());
    FSlidePos = 0;
    // A swallowed key left over from an earlier stop is forgotten, so the filter below starts
    // clean.
    FSwallowKey = 0;
    FSlideTimer->start(FSlideSeconds * 1000);
    FAcSlideshow->setChecked(true);
    // Any key ends it, wherever the focus is in this window.
    qApp->installEventFilter(this);
}

void TFrViewer::StopSlideshow()
{
    FSlideTimer->stop();
    FAcSlideshow->setChecked(false);
    // While the key that stopped the show is still held, the filter stays installed to swallow its
    // release.
    if (FSwallowKey == 0)
        qApp->removeEventFilter(this);
}

void TFrViewer::SlideTimerTimeout()
{
    if (FSlidePos >= FSlideOrder.size()) {
        // A new round, shuffled afresh.
        const int count = FOnItemCount ? FOnItemCount() : 0;
        if (count < 2) {
            StopSlideshow();
            return;
        }
        FSlideOrder =
            SlideshowOrder(count, std::max(0, FItemIndex), FSlideShuffle, QRandomGenerator::global()->generate());
        FSlidePos = 0;
    }
    // The position advances after use, so the next timeout shows the next entry or starts a new
    // round.
    SetItemIndex(FSlideOrder[FSlidePos++]);
}

bool TFrViewer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Only key events for widgets in this viewer's window count, and modifier keys never do.
    if (!widget || widget->window() != window() || IsModifierKey(key->key()))
        return QWidget::eventFilter(watched, event);
    if (FSlideTimer->isActive()) {
        // A press stops the show; the release of the key that started it does not.
        if (type == QEvent::KeyRelease)
            return QWidget::eventFilter(watched, event);
        // The key is recorded before StopSlideshow, so the filter stays installed and swallows its
        // events.
        FSwallowKey = key->key();
        StopSlideshow();
    }
    if (FSwallowKey == 0) {
        // Nothing left to swallow, so the filter takes itself out and the event passes on.
        qApp->removeEventFilter(this);
        return QWidget::eventFilter(watched, event);
    }
    // The key that stopped the show does nothing else: no shortcut, no press.
    if (type == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride and filtering it keeps the key's shortcut, such as F5 or the
        // arrows, from firing as well.
        event->accept();
        return true;
    }
    // Auto-repeat releases are ignored; only the real release ends the swallowing.
    if (type == QEvent::KeyRelease && key->key() == FSwallowKey && !key->isAutoRepeat()) {
        FSwallowKey = 0;
        qApp->removeEventFilter(this);
    }
    return true;
}

// --- Animations ------------------------------------------------------------------

void TFrViewer::StartMovie()
{
    // Stops any earlier movie first, so at most one plays and its buffer is freed.
    StopMovie();
    FMovieData = new QBuffer(this);
    FMovieData->setData(FPicture.Data);
    FMovieData->open(QIODevice::ReadOnly);
    // An empty format lets QMovie detect the type from the data.
    FMovie = new QMovie(FMovieData, QByteArray(), this);
    FMovie->setObjectName(u"Movie"_s);
    connect(FMovie, &QMovie::frameChanged, this, [this] {
        const QImage frame = FMovie->currentImage();
        if (frame.isNull())
            return;
        // Each frame is handed to both setters, so fitted and zoomed views both show it.
        FImage->SetRendering(frame);
        FImage->SetSource(frame);
    });
    FMovie->start();
}

void TFrViewer::StopMovie()
{
    if (!FMovie)
        return;
    FMovie->stop();
    // The movie is deleted before the buffer it reads from.
    delete FMovie;
    FMovie = nullptr;
    delete FMovieData;
    FMovieData = nullptr;
}

void TFrViewer::ConnectFullScreenFrame(TFrViewer &frame)
{
    // The full-screen frame shares the owner's item callbacks and slideshow options.
    frame.FOnItemCount = FOnItemCount;
    frame.FOnImageOrigin = FOnImageOrigin;
    frame.SetSlideshowOptions(FSlideSeconds, FSlideShuffle);
    frame.FToolBar->hide();
    // Black around the picture, whatever the palette.
    QPalette black = frame.FImage->palette();
    // The image view fills its background with the Dark role, so setting Dark to black blackens
    // the area around the picture.
    black.setColor(QPalette::Dark, Qt::black);
    frame.FImage->setPalette(black);
    // Mouse tracking delivers moves without a pressed button, which drive PointerMoved and the
    // idle timer.
    frame.FImage->setMouseTracking(true);
    frame.FIdleTimer->start();
    connect(&frame, &TFrViewer::FileChanged, this, &TFrViewer::FileChanged);
    connect(&frame, &TFrViewer::RotateFailed, this, &TFrViewer::RotateFailed);
    // Option changes made in full screen are applied here and passed on, so both viewers and the
    // owner stay in step.
    connect(&frame, &TFrViewer::SlideshowOptionsChanged, this, [this](int seconds, bool shuffle) {
        SetSlideshowOptions(seconds, shuffle);
        Q_EMIT SlideshowOptionsChanged(seconds, shuffle);
    });
}
