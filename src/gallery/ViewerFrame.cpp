// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ViewerFrame.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QPromise>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "gallery/ViewerImage.h"
#include "gallery/ViewerInfo.h"
#include "lang/Babylon.h"
#include "widgets/TranslateForm.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Logical pixels.
constexpr int kSideMargin = 9;
// A resize (a dragged splitter) settles before the picture is filtered anew.
constexpr int kRenderDelayMs = 120;

} // namespace

TViewerToolbarState ViewerToolbarState(const TViewerToolbarInput &in)
{
    TViewerToolbarState s;
    s.PrevEnabled = in.HasHandler && in.ItemIndex > 0;
    s.NextEnabled = in.HasHandler;
    // In the full-screen window the button is the way back, picture or not.
    s.FullScreenEnabled = in.FullScreenFrame || (in.HasPicture && !in.FullScreenOpen);
    s.FullScreenChecked = in.FullScreenFrame || in.FullScreenOpen;
    return s;
}

TFrViewer::TFrViewer(QWidget *parent)
    : QWidget(parent), FImage(new TViewerImage(this)), FToolBar(new QToolBar(this)), FRenderTimer(new QTimer(this)),
      FProgressTimer(new QTimer(this))
{
    setObjectName(u"FrViewer"_s);
    MarkAsFrame(*this);

    BuildTools();
    FInfoPanel = new TViewerInfoPanel(this);
    FInfoPanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolBar);
    FSides = new QHBoxLayout;
    FSides->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    FSides->addWidget(FImage, 1);
    FSides->addWidget(FInfoPanel);
    layout->addLayout(FSides, 1);
    setFocusProxy(FImage);

    FRenderTimer->setSingleShot(true);
    FRenderTimer->setInterval(kRenderDelayMs);
    connect(FRenderTimer, &QTimer::timeout, this, &TFrViewer::StartRender);
    FProgressTimer->setSingleShot(true);
    connect(FProgressTimer, &QTimer::timeout, this, &TFrViewer::AnnounceLoad);
    connect(FImage, &TViewerImage::DeviceSizeChanged, this, &TFrViewer::ImageDeviceSizeChanged);
    connect(FImage, &TViewerImage::DoubleClicked, this, [this] {
        if (FAcFullScreen->isEnabled())
            ToggleFullScreen();
    });
    UpdateActions();
}

TFrViewer::~TFrViewer()
{
    // A running decode finishes on its worker; its result goes nowhere.
    if (FWatcher)
        FWatcher->future().cancel();
}

void TFrViewer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        SetIcons();
}

void TFrViewer::SetOnImageNeeded(TProcImageNeeded handler)
{
    FOnImageNeeded = std::move(handler);
    UpdateActions();
}

QSize TFrViewer::PictureSize() const
{
    return FPicture.FullSize;
}

QDialog *TFrViewer::FullScreenWindow() const
{
    return FFullScreenWindow;
}

bool TFrViewer::CannotShow() const
{
    return !FImage->Message().isEmpty();
}

void TFrViewer::SetItemIndex(int index)
{
    if (index < 0) {
        EmptyPicture();
        return;
    }
    if (!FOnImageNeeded)
        return;
    // The owner's grid follows the viewer and sets the same index again from
    // inside the handler; the outer call finishes that request.
    if (index == FAskingIndex)
        return;
    const int serial = ++FAskSerial;
    const int outer = FAskingIndex;
    FAskingIndex = index;
    QString fileName;
    const QPointer<TFrViewer> self(this);
    const TProcImageNeeded handler = FOnImageNeeded; // the handler may replace itself
    handler(index, fileName);
    if (!self)
        return;
    FAskingIndex = outer;
    // A request for another index made inside the handler is the newer one.
    if (serial != FAskSerial || fileName.isEmpty())
        return;
    ShowImage(fileName, index);
}

void TFrViewer::ShowImage(const QString &fileName, int index)
{
    if (fileName.isEmpty()) {
        EmptyPicture();
        return;
    }
    // Asked again for what is shown (the grid's current entry set once more,
    // a double-click before the full-screen window): nothing to do.
    if (index == FItemIndex && fileName == FFileName && !FLoading && !FLoadDeferred && SameFile(FPicture, fileName))
        return;
    // The index moves at once, also for a file that will not load, so that
    // "next" goes on from here instead of asking for the same file again.
    FItemIndex = index;
    FFileName = fileName;
    if (FFullScreenWindow) {
        // The full-screen window covers this frame and shows the same picture.
        ++FGeneration;
        DropJob();
        EndLoad();
        FLoadDeferred = true;
        UpdateActions();
        return;
    }
    StartLoad();
    UpdateActions();
}

void TFrViewer::ClearImage()
{
    EmptyPicture();
    FItemIndex = -1;
    UpdateActions();
}

void TFrViewer::EmptyPicture()
{
    ++FGeneration;
    DropJob();
    FRenderTimer->stop();
    FLoadDeferred = false;
    FFileName.clear();
    StopMovie();
    FPicture = {};
    FImage->Clear();
    EndLoad();
    UpdateActions();
}

void TFrViewer::DropJob()
{
    FFullSourceWanted = false;
    if (!FWatcher)
        return;
    FWatcher->disconnect(this);
    FWatcher->future().cancel();
    FWatcher->deleteLater();
    FWatcher = nullptr;
}

QSize TFrViewer::Room() const
{
    // A window may be larger than its screen, or span two.
    const QScreen *s = screen();
    const QSize screenSize = s ? s->size() * s->devicePixelRatio() : QSize();
    return screenSize.isEmpty() ? QSize() : screenSize.expandedTo(FImage->DeviceSize());
}

void TFrViewer::StartLoad()
{
    ++FGeneration;
    DropJob();
    StopMovie();
    FRenderTimer->stop();
    if (!FSeedPicture.Image.isNull() && FSeedFile == FFileName) {
        // The other frame has this picture decoded already.
        FPicture = FSeedPicture;
        FImage->SetPicture(FPicture.FullSize, FPicture.Image);
        if (FPicture.Animated)
            StartMovie();
        EndLoad();
        StartRender();
        return;
    }
    FPercent = 0;
    if (!FLoading) {
        FLoading = true;
        if (FProgressDelayMs > 0)
            FProgressTimer->start(FProgressDelayMs);
        else
            AnnounceLoad();
    } else if (FLoadAnnounced) {
        Q_EMIT LoadProgress(0);
    }
    StartJob(TJob::Load);
}

void TFrViewer::StartRender()
{
    // Zoomed views draw from the source; animations scale each frame.
    if (FLoading || FPicture.Image.isNull() || FMovie)
        return;
    const QSize view = FImage->DeviceSize();
    if (view.isEmpty())
        return;
    const TViewerFit fit = FitForView(FPicture.FullSize, view);
    if (FImage->Rendering().size() == fit.Size)
        return;
    if (FPicture.Image.size() != FPicture.FullSize &&
        (fit.Size.width() > FPicture.Image.width() || fit.Size.height() > FPicture.Image.height())) {
        // Decoded reduced for a smaller view than this one.
        StartLoad();
        return;
    }
    if (!fit.Scaled) {
        FImage->SetRendering(FPicture.Image);
        return;
    }
    ++FGeneration;
    DropJob();
    StartJob(TJob::Render);
}

void TFrViewer::StartJob(TJob kind)
{
    const int generation = FGeneration;
    const QSize view = FImage->DeviceSize();
    FWatcher = new QFutureWatcher<TViewerJobResult>(this);
    connect(FWatcher, &QFutureWatcherBase::progressValueChanged, this, [this, generation](int percent) {
        if (generation == FGeneration && FLoading)
            LoadProgressed(percent);
    });
    connect(FWatcher, &QFutureWatcherBase::finished, this, [this, generation, kind] { JobFinished(generation, kind); });
    if (kind == TJob::FullSource) {
        FWatcher->setFuture(QtConcurrent::run([path = FFileName](QPromise<TViewerJobResult> &promise) {
            TViewerJobResult result;
            result.Picture = LoadViewerPicture(path, QSize(), [&promise](int) { return !promise.isCanceled(); });
            promise.addResult(std::move(result));
        }));
        return;
    }
    if (kind == TJob::Render) {
        FWatcher->setFuture(QtConcurrent::run([picture = FPicture, view](QPromise<TViewerJobResult> &promise) {
            TViewerJobResult result;
            result.Rendering = RenderForView(picture, view);
            result.ViewSize = view;
            promise.addResult(std::move(result));
        }));
        return;
    }
    FWatcher->setFuture(QtConcurrent::run([path = FFileName, room = Room(), view](QPromise<TViewerJobResult> &promise) {
        promise.setProgressRange(0, 100);
        const auto step = [&promise](int percent) {
            promise.setProgressValue(percent);
            return !promise.isCanceled();
        };
        TViewerJobResult result;
        result.Picture = LoadViewerPicture(path, room, step);
        if (promise.isCanceled())
            return;
        if (result.Picture.Error.isEmpty()) {
            result.Rendering = RenderForView(result.Picture, view);
            result.ViewSize = view;
        }
        promise.setProgressValue(100);
        promise.addResult(std::move(result));
    }));
}

void TFrViewer::JobFinished(int generation, TJob kind)
{
    const bool renderOnly = kind == TJob::Render;
    if (generation != FGeneration || !FWatcher)
        return;
    const QFuture<TViewerJobResult> future = FWatcher->future();
    FWatcher->deleteLater();
    FWatcher = nullptr;
    TViewerJobResult result;
    if (future.resultCount() > 0)
        result = future.result();
    else if (kind != TJob::Load)
        return;
    else
        result.Picture.Error = u"stopped"_s; // not expected: cancelling also makes the job stale
    if (kind == TJob::FullSource) {
        // The same file in all its pixels: the zoom stays as it is.
        if (result.Picture.Error.isEmpty() && result.Picture.FullSize == FPicture.FullSize) {
            FPicture = std::move(result.Picture);
            FImage->SetSource(FPicture.Image);
        }
        return;
    }
    if (renderOnly) {
        FImage->SetRendering(result.Rendering);
        UpdateZoom(); // a zoomed view may still want all the pixels
    } else {
        EndLoad();
        if (!result.Picture.Error.isEmpty()) {
            FPicture = {};
            FImage->SetMessage(Text("ViewerCannotShow", kCannotShow), QFileInfo(FFileName).fileName());
        } else {
            FPicture = std::move(result.Picture);
            FImage->SetPicture(FPicture.FullSize, result.Rendering);
            FImage->SetSource(FPicture.Image);
            if (FPicture.Animated)
                StartMovie();
        }
        UpdateActions();
    }
    // The view may have changed size while the worker was busy.
    if (result.ViewSize != FImage->DeviceSize())
        FRenderTimer->start();
}

void TFrViewer::AnnounceLoad()
{
    if (!FLoading || FLoadAnnounced)
        return;
    FLoadAnnounced = true;
    Q_EMIT LoadStarted();
    LoadProgressed(FPercent);
}

void TFrViewer::LoadProgressed(int percent)
{
    FPercent = percent;
    if (!FLoadAnnounced)
        return;
    Q_EMIT LoadProgress(percent);
    // The full-screen window covers the status bar: it shows its own.
    if (FFullScreenFrame)
        FImage->SetProgress(percent);
}

void TFrViewer::EndLoad()
{
    FLoading = false;
    FProgressTimer->stop();
    FImage->SetProgress(-1);
    if (FLoadAnnounced) {
        FLoadAnnounced = false;
        Q_EMIT LoadFinished();
    }
}

void TFrViewer::ImageDeviceSizeChanged()
{
    if (!FPicture.Image.isNull())
        FRenderTimer->start();
}

void TFrViewer::UpdateActions()
{
    const TViewerToolbarState s = ViewerToolbarState(
        {FItemIndex, bool(FOnImageNeeded), !FPicture.Image.isNull(), FFullScreenFrame, !FFullScreenWindow.isNull()});
    FAcPrevImage->setEnabled(s.PrevEnabled);
    FAcNextImage->setEnabled(s.NextEnabled);
    FAcFullScreen->setEnabled(s.FullScreenEnabled);
    FAcFullScreen->setChecked(s.FullScreenChecked);
    // Turning works on the file; a picture must be shown, not still loading.
    const bool turnable = !FPicture.Image.isNull() && !FLoading && !FRotating;
    FAcRotateLeft->setEnabled(turnable);
    FAcRotateRight->setEnabled(turnable);
    UpdateZoom();
    UpdateInfo();
}

void TFrViewer::AcPrevImageExecute()
{
    if (FItemIndex > 0)
        SetItemIndex(FItemIndex - 1);
}

void TFrViewer::AcNextImageExecute()
{
    SetItemIndex(FItemIndex + 1);
}

void TFrViewer::AcFullScreenExecute()
{
    ToggleFullScreen();
    UpdateActions(); // the click flipped the check mark; the state decides it
}

void TFrViewer::ToggleFullScreen()
{
    if (FFullScreenFrame) {
        if (QWidget *holder = window(); holder != this)
            holder->close();
        return;
    }
    if (FFullScreenWindow) {
        FFullScreenWindow->raise();
        FFullScreenWindow->activateWindow();
        return;
    }
    auto *dialog =
        new QDialog(this, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(u"ViewerWindow"_s);
    dialog->setWindowTitle(Text("ViewerCaption", kWindowCaption));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto *frame = new TFrViewer(dialog);
    frame->FFullScreenFrame = true;
    frame->FProgressDelayMs = FProgressDelayMs;
    frame->FSides->setContentsMargins(0, 0, 0, 0);
    frame->SetOnImageNeeded(FOnImageNeeded);
    ConnectFullScreenFrame(*frame);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    FFullScreenWindow = dialog;
    FFullScreenFrameWidget = frame;
    connect(dialog, &QDialog::finished, this, &TFrViewer::FullScreenWindowClosed);
    UpdateActions();
    Q_EMIT FullScreenChanged(true);

    // Escape closes the window (the frame's leave command); the window is
    // modal but nothing here waits for it.
    if (const QScreen *s = screen())
        dialog->setGeometry(s->geometry());
    dialog->showFullScreen();
    frame->FImage->setFocus();
    frame->FSeedFile = FFileName;
    frame->FSeedPicture = FLoading ? TViewerPicture{} : FPicture;
    frame->SetItemIndex(FItemIndex);
    frame->FSeedFile.clear();
    frame->FSeedPicture = {};
}

void TFrViewer::FullScreenWindowClosed()
{
    const QPointer<TFrViewer> frame = FFullScreenFrameWidget;
    FFullScreenWindow = nullptr;
    FFullScreenFrameWidget = nullptr;
    if (FLoadDeferred) {
        FLoadDeferred = false;
        if (frame && !frame->FLoading) {
            FSeedFile = frame->FFileName;
            FSeedPicture = frame->FPicture;
        }
        StartLoad();
        FSeedFile.clear();
        FSeedPicture = {};
    }
    UpdateActions();
    Q_EMIT FullScreenChanged(false);
}
