// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "gallery/ViewerLoad.h"

class QAction;
class QBuffer;
class QDialog;
class QLabel;
class QMovie;
class QTimer;
class QToolBar;
class TViewerImage;
class TViewerInfoPanel;
template <typename T> class QFutureWatcher;

// The toolbar's state as a function of the frame's.
struct TViewerToolbarInput {
    int ItemIndex = 0;
    bool HasHandler = false;      // OnImageNeeded is set
    bool HasPicture = false;      // a picture is shown (while the next loads, the last one still is)
    bool FullScreenFrame = false; // this frame fills the full-screen window
    bool FullScreenOpen = false;  // this frame's full-screen window is open
};
struct TViewerToolbarState {
    bool PrevEnabled = false;
    bool NextEnabled = false;
    bool FullScreenEnabled = false;
    bool FullScreenChecked = false;
};
TViewerToolbarState ViewerToolbarState(const TViewerToolbarInput &in);

// One worker hand-over: a picture decoded and rendered for a view size.
struct TViewerJobResult {
    TViewerPicture Picture;
    QImage Rendering;
    QSize ViewSize;
};

// "FrViewer": shows one picture at a time, addressed by an index, with
// previous, next, zoom, quarter turns, an information panel, a slideshow and
// a full-screen window. It knows no folders or lists: the owner's
// OnImageNeeded names the file for an index. Files are decoded, scaled and
// turned on worker threads; a newer request makes older results stale.
class TFrViewer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrViewer)

public:
    // Sets `fileName` to the full path of the file for `index`, or leaves it
    // empty when there is none. Called on the user-interface thread; it may
    // set this frame's ItemIndex again (the grid following the viewer does).
    using TProcImageNeeded = std::function<void(int index, QString &fileName)>;
    // The number of pictures the indexes run over (for the slideshow).
    using TProcItemCount = std::function<int()>;
    // Where the file for `index` came from (the information panel).
    using TProcImageOrigin = std::function<QString(int index)>;

    // The German texts; the language file's lines ("Viewer...") replace them.
    static constexpr char kCaptionPrev[] = "Bild zurück";
    static constexpr char kCaptionNext[] = "Nächstes Bild";
    static constexpr char kCaptionFullScreen[] = "Vollbild";
    static constexpr char kWindowCaption[] = "Ansicht";
    static constexpr char kCannotShow[] = "Diese Datei kann nicht als Bild angezeigt werden.";
    static constexpr char kCaptionZoomIn[] = "Vergrößern";
    static constexpr char kCaptionZoomOut[] = "Verkleinern";
    static constexpr char kCaptionZoomFit[] = "Einpassen";
    static constexpr char kCaptionZoomActual[] = "Originalgröße";
    static constexpr char kCaptionRotateLeft[] = "Nach links drehen";
    static constexpr char kCaptionRotateRight[] = "Nach rechts drehen";
    static constexpr char kCaptionInfo[] = "Informationen";
    static constexpr char kCaptionSlideshow[] = "Diashow";
    static constexpr char kCaptionShuffle[] = "Zufällige Reihenfolge";
    static constexpr char kCaptionInterval[] = "%d Sekunden";
    static constexpr char kZoomFitted[] = "%d % (eingepasst)";

    explicit TFrViewer(QWidget *parent = nullptr);
    ~TFrViewer() override;

    int ItemIndex() const { return FItemIndex; }
    // Below 0 empties the picture and keeps the index; otherwise asks
    // OnImageNeeded for the file and shows it (no file: nothing changes).
    void SetItemIndex(int index);
    // Shows the file as picture `index`; an empty name empties the picture.
    // The index moves even when the file turns out not to be a picture.
    void ShowImage(const QString &fileName, int index);
    // Empties the picture and sets ItemIndex to -1.
    void ClearImage();
    // In the embedded frame opens the full-screen window at this picture, in
    // the full-screen frame closes its window.
    void ToggleFullScreen();

    void SetOnImageNeeded(TProcImageNeeded handler);
    const TProcImageNeeded &OnImageNeeded() const { return FOnImageNeeded; }
    void SetOnItemCount(TProcItemCount handler) { FOnItemCount = std::move(handler); }
    void SetOnImageOrigin(TProcImageOrigin handler) { FOnImageOrigin = std::move(handler); }

    // The slideshow: seconds per picture and whether the order is shuffled.
    void SetSlideshowOptions(int seconds, bool shuffle);
    int SlideshowSeconds() const { return FSlideSeconds; }
    bool SlideshowShuffle() const { return FSlideShuffle; }
    bool SlideshowRunning() const;
    void StartSlideshow();
    void StopSlideshow();

    // Turns the shown file a quarter turn on disk (a worker does it).
    void Rotate(bool clockwise);
    bool Rotating() const { return FRotating; }
    bool Animated() const;
    TViewerInfoPanel &InfoPanel() const { return *FInfoPanel; }
    QString ZoomText() const;

    // How long a load runs before LoadStarted announces it, so that quick
    // ones do not flash a progress bar.
    void SetProgressDelay(int ms) { FProgressDelayMs = ms; }

    QString FileName() const { return FFileName; }
    bool Loading() const { return FLoading; }
    // The shown picture's own size; empty while none is shown.
    QSize PictureSize() const;
    bool CannotShow() const;
    bool IsFullScreenFrame() const { return FFullScreenFrame; }
    QDialog *FullScreenWindow() const;
    TViewerImage &Image() const { return *FImage; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A load is under way (announced after the progress delay); progress
    // follows in percent (a newer request starts again at 0); LoadFinished
    // when no load is under way any more, whatever its outcome.
    void LoadStarted();
    void LoadProgress(int percent);
    void LoadFinished();
    void FullScreenChanged(bool open);
    // Escape in the embedded frame: the owner may show its grid again.
    void LeaveRequested();
    // A rotation rewrote the file of `index` (its thumbnail is stale).
    void FileChanged(int index, const QString &fileName);
    void RotateFailed(const QString &fileName, const QString &reason);
    void SlideshowOptionsChanged(int seconds, bool shuffle);

private:
    void AcPrevImageExecute();
    void AcNextImageExecute();
    void AcFullScreenExecute();
    void UpdateActions();
    void SetIcons();
    void StartLoad();
    void StartRender();
    static QString Text(const char *key, const char *german);
    enum class TJob { Load, Render, FullSource };
    void StartJob(TJob kind);
    void DropJob();
    void JobFinished(int generation, TJob kind);
    void BuildTools();
    void BuildSlideshowMenu();
    void UpdateZoom();
    void UpdateInfo();
    void LeaveExecute();
    void SlideTimerTimeout();
    void StartMovie();
    void StopMovie();
    void PointerMoved();
    void ConnectFullScreenFrame(TFrViewer &frame);
    void AnnounceLoad();
    void LoadProgressed(int percent);
    void EndLoad();
    void EmptyPicture();
    void FullScreenWindowClosed();
    void ImageDeviceSizeChanged();
    QSize Room() const;

    TViewerImage *FImage;
    QToolBar *FToolBar;
    QAction *FAcPrevImage;
    QAction *FAcNextImage;
    QAction *FAcFullScreen;
    QAction *FAcZoomIn = nullptr;
    QAction *FAcZoomOut = nullptr;
    QAction *FAcZoomFit = nullptr;
    QAction *FAcZoomActual = nullptr;
    QAction *FAcRotateLeft = nullptr;
    QAction *FAcRotateRight = nullptr;
    QAction *FAcInfo = nullptr;
    QAction *FAcSlideshow = nullptr;
    QAction *FAcShuffle = nullptr;
    QList<QAction *> FIntervalItems;
    QAction *FAcLeave = nullptr;
    QLabel *FZoomLabel = nullptr;
    class QHBoxLayout *FSides = nullptr;
    TViewerInfoPanel *FInfoPanel = nullptr;
    QTimer *FSlideTimer = nullptr;
    QTimer *FIdleTimer = nullptr;
    QMovie *FMovie = nullptr;
    QBuffer *FMovieData = nullptr;
    QTimer *FRenderTimer;
    QTimer *FProgressTimer;
    QFutureWatcher<TViewerJobResult> *FWatcher = nullptr;
    QPointer<QDialog> FFullScreenWindow;
    QPointer<TFrViewer> FFullScreenFrameWidget;

    TProcImageNeeded FOnImageNeeded;
    TProcItemCount FOnItemCount;
    TProcImageOrigin FOnImageOrigin;
    int FSlideSeconds = 4;
    bool FSlideShuffle = false;
    std::vector<int> FSlideOrder;
    size_t FSlidePos = 0;
    int FSwallowKey = 0; // the key that stopped the slideshow: its press goes nowhere
    bool FRotating = false;
    bool FFullSourceWanted = false;
    int FItemIndex = 0;
    QString FFileName;
    TViewerPicture FPicture; // decoded; null when none is shown
    int FGeneration = 0;     // bumped by every new request; older results are dropped
    int FAskSerial = 0;      // bumped by every call of OnImageNeeded
    int FAskingIndex = -1;   // the index OnImageNeeded is being asked for
    int FPercent = 0;
    bool FLoading = false;
    bool FLoadAnnounced = false;
    bool FLoadDeferred = false; // the full-screen window shows it; load on its close
    bool FFullScreenFrame = false;
    int FProgressDelayMs = 250;
    // While one frame opens or closes the other: a picture it has decoded.
    QString FSeedFile;
    TViewerPicture FSeedPicture;
};
