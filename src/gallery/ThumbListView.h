// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>

#include "gallery/ThumbCellPainter.h"
#include "gallery/ThumbGridLayout.h"
#include "gallery/ThumbNameFilter.h"
#include "gallery/ThumbSelection.h"
#include "thumbs/ThumbList.h"

class QPainter;
class QTimer;
class TDesktopThumbStore;
class TLargeThumbLoader;
class TThumbRebuildJob;

// The gallery's thumbnail grid: the entries of one folder's thumbnail list
// as equal cells in rows, scrolled by whole rows. It owns the list, keeps
// the selection (the marks live in the entries) and paints from the
// pictures in memory: fresh thumbnails handed over with the list's notices,
// and those read from the cache for the visible cells in a batch after the
// paint that missed them (a blank cell meanwhile). Unless VirtualAdd is set
// pictures are released again once they scroll out of view. The folder is
// watched: files that appear or vanish from outside show up.
//
// Indexes are display indexes: cells counted row by row from 0, -1 for
// none. With ShowAllFiles and no name filter they are the list's indexes;
// otherwise only the entries marked Added (without ShowAllFiles) whose names
// pass the filter are shown, in list order.
class TThumbListView final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TThumbListView)

public:
    explicit TThumbListView(QWidget *parent = nullptr);
    ~TThumbListView() override;

    // --- Properties -------------------------------------------------------
    TDisplayOptions DisplayOptions() const { return FDisplayOptions; }
    void SetDisplayOptions(TDisplayOptions options);
    TSortOrder SortOrder() const { return FSortOrder; }
    // Re-sorts the list and repaints.
    void SetSortOrder(TSortOrder order);
    TThumbStyle ThumbStyle() const { return FThumbStyle; }
    void SetThumbStyle(TThumbStyle style);
    // Fill of an unselected cell; invalid (the default) follows the
    // palette's button colour.
    QColor ThumbBackgroundColor() const { return FThumbBackgroundColor; }
    void SetThumbBackgroundColor(const QColor &color);
    bool ShowAllFiles() const { return FShowAllFiles; }
    void SetShowAllFiles(bool showAll);
    // Keeps every thumbnail in memory; takes effect for the list made by
    // the first OpenFolder.
    bool VirtualAdd() const { return FVirtualAdd; }
    void SetVirtualAdd(bool keep) { FVirtualAdd = keep; }
    bool ShowCheckboxes() const { return FShowCheckboxes; }
    void SetShowCheckboxes(bool show);
    // Entries can be reordered by dragging them while SortOrder is soNone.
    bool AllowCustomSort() const { return FAllowCustomSort; }
    void SetAllowCustomSort(bool allow) { FAllowCustomSort = allow; }
    // Drags also offer the files to other programs (as copies).
    bool OLEDragDrop() const { return FOLEDragDrop; }
    void SetOLEDragDrop(bool external) { FOLEDragDrop = external; }
    // A picture that replaces the drawn frame: corners from its quarters,
    // edges from its middle row and column.
    QImage CustomBorderImage() const { return FCustomBorderImage; }
    void SetCustomBorderImage(const QImage &image);
    // Icons by kind - 1 for entries without a thumbnail; handed to the list.
    QList<QImage> MediaThumbs() const { return FMediaThumbs; }
    void SetMediaThumbs(const QList<QImage> &icons);
    // The longer side of a thumbnail in logical pixels (kThumbBox ..
    // kMaxThumbBox). Beyond what the cache file holds the pictures come
    // from the desktop's thumbnail cache, made there when missing.
    int ThumbBox() const { return FThumbBox; }
    void SetThumbBox(int box);
    // Where larger thumbnails are read and written (the user's cache by default).
    void SetDesktopThumbStore(const TDesktopThumbStore &store);
    // Narrows the grid to the names that pass (see TThumbNameFilter). Hidden
    // entries leave the selection; the current entry stays current when it
    // is still shown, else there is none. A folder opened keeps the filter:
    // whoever opens it decides.
    QString NameFilter() const { return FNameFilter.Text(); }
    void SetNameFilter(const QString &text);
    // Pictures of the visible cells are still being read or made.
    bool LoadingPictures() const;

    // --- Folder and entries -----------------------------------------------
    // Loads the folder afresh (also the one shown): the cache's entries at
    // once, then the folder scan's as they come.
    void OpenFolder(const QString &folder);
    void CloseFolder();
    // The folder shown, with a trailing "/"; empty when none.
    QString Folder() const { return FFolder; }
    // The list, for closing it or reading its state; null before the first folder.
    TThumbList *List() const { return FList.get(); }
    int Count() const;
    // The entries there are to show before the name filter.
    int TotalCount() const;
    TThumb *ThumbAt(int index) const;
    // As ThumbAt, with the thumbnail read from the cache when not loaded.
    TThumb *LoadedThumbAt(int index);
    QString FileNameAt(int index) const;
    // The first entry of that name, letter case of ASCII letters ignored.
    int IndexOfFile(const QString &fileName) const;
    // Adds a file of the open folder (a download): its index, or -1 when it
    // is no file of a known kind or smaller than the minimum.
    int AddFile(const QString &path, const QString &origin, int minWidth, int minHeight);
    // The same for a download, with the thumbnail made on a worker thread:
    // the entry comes later (OnListChange tnNewFile as for any new entry).
    void QueueFile(const QString &path, const QString &origin);
    // Removes the entry and its cache record; the current index stays.
    void DeleteThumb(int index);
    // Gives the entry at list index `listIndex` the Added mark.
    void MarkAdded(int listIndex);
    // Re-sorts the list by its order and repaints.
    void Resort();
    // F5: the thumbnails of the selected entries (or the current one) are
    // made again from their files, off this thread (OnRebuildProgress).
    void CancelRebuild();
    bool Rebuilding() const { return FRebuild != nullptr; }
    // Custom order: the selected entries move as one block in front of
    // display index `drop` (0..Count()); only while SortOrder is soNone.
    void MoveSelected(int drop);

    // --- Selection ----------------------------------------------------------
    int CurrentIndex() const { return FSelection.CurrentIndex; }
    int AnchorIndex() const { return FSelection.AnchorIndex; }
    int SelectedCount() const { return FSelection.SelectedCount; }
    int CheckedCount() const { return FSelection.CheckedCount; }
    // The current entry; else the only selected one; else null.
    TThumb *CurrentThumb() const;
    bool IsSelected(int index) const;
    void SetSelected(int index, bool selected);
    void SelectRange(int from, int to, bool selected);
    void SelectAll();
    void UnselectAll();
    void ClearSelection();
    // The entry becomes the only selected and the current one, and is shown.
    void SelectOnly(int index);
    // The selected entries in display order; null after the last.
    TThumb *FirstSelected();
    TThumb *NextSelected();
    // Full paths of the selected entries in display order.
    QStringList SelectedPaths() const;

    // --- Geometry -----------------------------------------------------------
    // The cell under a point of the viewport: 0..Count() (Count() for the
    // first empty cell), else -1.
    int IndexAt(int x, int y) const;
    bool IsVisible(int index) const;
    void MakeVisible(int index);
    void InvalidateThumb(int index);
    void UpdateLayout();
    QRect CellRect(int index) const;
    QSize CellSize() const { return FLayout.Cell(); }
    int Columns() const { return FLayout.Columns(); }
    int TopRow() const;
    // Where a custom-order drag would insert (-1: none).
    int DropIndex() const { return FDropIndex; }

Q_SIGNALS:
    // Every notice of the list, after the grid handled it: tnNewFile and
    // tnUpdateFile with the display index, the scan's start and end with -1.
    void OnListChange(TThumbNotifyType notifyType, int index);
    // The current entry changed.
    void OnThumbChange();
    void OnDelKeyPressed();
    // A double-click on an entry, or Enter.
    void OnDblClick();
    // Progress of the folder scan in percent (only while connected when the
    // folder is opened).
    void OnProgress(int percent);
    // A drag of the selected files begins and ends.
    void OnStartDrag();
    void OnEndDrag(Qt::DropAction action);
    // The context menu is asked for at a global position (a right-click has
    // selected the entry under it already).
    void OnPopup(const QPoint &globalPos);
    // Progress of F5 over several entries, and its end.
    void OnRebuildProgress(int done, int total);
    void OnRebuildFinished(bool cancelled);
    // The thumbnail size changed (Ctrl+wheel, Ctrl+plus/minus or SetThumbBox).
    void OnThumbBoxChanged(int box);
    // Count() or TotalCount() changed.
    void OnCountChanged(int shown, int total);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    class TMarks;

    // The list's notices.
    void ConnectList();
    void ListThumbInserted(int listIndex);
    void ListThumbRemoved(int listIndex);
    void ListThumbsChanged(int first, int last);
    void ListThumbsReordered();
    void ListThumbsReset();

    int DisplayIndexOf(int listIndex) const;
    // Fewer entries are shown than the list holds.
    bool Narrowed() const { return !FShowAllFiles || !FNameFilter.IsEmpty(); }
    bool IsShownEntry(const TThumb &thumb) const;
    bool PassesNameFilter(const TThumb &thumb) const;
    int IndexOfEntry(const TThumb *thumb) const;
    const std::vector<TThumb *> &Shown() const;
    void ShownChanged();
    void PaintNoMatch(QPainter &painter);
    void Relayout(); // layout and repaint
    void RepaintFrom(int index);
    void ApplySelection(const TSelectionResult &result);
    bool OnCheckBox(int index, QPoint point) const;
    QImage PictureFor(TThumb &thumb);
    QImage LargeSourceFor(const TThumb &thumb, int deviceBox);
    void RequestLargeSources();
    void LargeThumbLoaded(const QString &path);
    bool ZoomKey(const QKeyEvent &event);
    void KeepFreshPicture(int listIndex);
    void LoadPictures(int first, int last);
    void LoadVisiblePictures();
    void ListFileAdded(const QString &path, int listIndex);
    void ReleaseHiddenPictures();
    void ForgetHidden();
    void RebuildThumbs();
    void StartDrag();
    QPixmap DragPixmap() const;
    bool CustomOrderDrag(const QDropEvent *event) const;
    void SetDropIndex(int index);
    bool HasKeyboardFocus() const;
    TCellLook Look() const;
    void AutoScrollCheck(QPoint pos);
    void AutoScrollTimer();

    std::unique_ptr<TThumbList> FList;
    std::unique_ptr<TMarks> FMarks;
    TThumbSelection FSelection;
    TThumbGridLayout FLayout;
    QString FFolder;

    TDisplayOptions FDisplayOptions = doFileName | doFileSize | doFileDate | doImageSize | doDescr;
    TSortOrder FSortOrder = soNone;
    TThumbStyle FThumbStyle = tsRaised;
    QColor FThumbBackgroundColor;
    bool FShowAllFiles = true;
    bool FVirtualAdd = false;
    bool FShowCheckboxes = false;
    bool FAllowCustomSort = false;
    bool FOLEDragDrop = false;
    QImage FCustomBorderImage;
    QList<QImage> FMediaThumbs;
    int FThumbBox = kThumbBox;
    int FWheelAngle = 0; // Ctrl+wheel turns not yet worth a step
    TLargeThumbLoader *FLarge = nullptr; // made when first needed

    int FLineHeight = 0;
    int FDropIndex = -1;
    int FSelectCursor = -2;               // FirstSelected/NextSelected; -2: done
    quint64 FListEpoch = 0;               // grows when entries go away under a running loop
    mutable std::vector<TThumb *> FShown; // when narrowed: the shown entries
    mutable bool FShownValid = false;
    TThumbNameFilter FNameFilter;
    // The filter's verdict by entry and the name it was given for: entries
    // arriving during a scan are not matched again for every one that comes.
    struct TNameMatch {
        QString Name;
        bool Passes = false;
    };
    mutable QHash<const TThumb *, TNameMatch> FNameMatches;
    int FCountsSent[2] = {-1, -1}; // shown and total as last told
    // Thumbnails scaled to the screen's pixel density, for the visible cells.
    struct TScaled {
        qint64 Source = 0; // cacheKey of the entry's picture
        QSize Size;        // in device pixels
        QImage Picture;
    };
    QHash<const TThumb *, TScaled> FScaled;
    // Fresh thumbnails the list handed over for cells in view, by entry.
    QHash<const TThumb *, QImage> FFresh;
    QTimer *FLoadTimer; // reads the missing pictures of the visible cells
    QTimer *FLargeTimer; // asks for the visible cells' large pictures after a paint
    // Text lines laid out for the visible cells, for the look in FTextsKey.
    TCellTextCache FTexts;
    QString FTextsKey;

    int FNoticeDepth = 0; // inside a notice of the list
    // Mouse and drag state.
    QPoint FPressPos;
    bool FPressOnSelected = false;
    bool FDragRunning = false;
    QPoint FDragPos;
    int FAutoScrollStep = 0; // -1 up, 1 down, 0 none
    QTimer *FAutoScroll;
    TThumbRebuildJob *FRebuild = nullptr;
};
