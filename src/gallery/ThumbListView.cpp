// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbListView.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include "gallery/ThumbCellPainter.h"
#include "gallery/ThumbDrag.h"
#include "gallery/ThumbGridAccessible.h"
#include "thumbs/LargeThumbLoader.h"
#include "thumbs/ThumbCreate.h"
#include "widgets/FocusFrame.h"

// The selection's view of the entries' marks, by display index.
class TThumbListView::TMarks final : public IThumbMarks
{
public:
    // Holds a reference to the view, so every mark is read and written through ThumbAt and
    // therefore by display index, whatever narrowing is in force.
    explicit TMarks(TThumbListView &view) : FView(view) {}

    int Count() const override { return FView.Count(); }
    bool Selected(int index) const override { return Mark(index, &TThumb::Selected); }
    void SetSelectedMark(int index, bool selected) override { SetMark(index, &TThumb::Selected, selected); }
    bool Checked(int index) const override { return Mark(index, &TThumb::Checked); }
    void SetCheckedMark(int index, bool checked) override { SetMark(index, &TThumb::Checked, checked); }
    // Repaints just that entry's cell; InvalidateThumb ignores indexes outside 0..Count()-1.
    void MarkChanged(int index) override { FView.InvalidateThumb(index); }

private:
    // The pointer to member lets one helper serve both the Selected and the Checked flag; an index
    // with no entry reads as false.
    bool Mark(int index, bool TThumb::*mark) const
    {
        const TThumb *t = FView.ThumbAt(index);
        return t && t->*mark;
    }
    // A write to an index with no entry is dropped without notice.
    void SetMark(int index, bool TThumb::*mark, bool value)
    {
        if (TThumb *t = FView.ThumbAt(index))
            t->*mark = value;
    }

    TThumbListView &FView;
};

// FSelection is built on *FMarks, which works because the header declares FMarks before FSelection
// and members are initialised in declaration order.
TThumbListView::TThumbListView(QWidget *parent)
    : QAbstractScrollArea(parent), FMarks(std::make_unique<TMarks>(*this)), FSelection(*FMarks),
      FLoadTimer(new QTimer(this)), FLargeTimer(new QTimer(this)), FAutoScroll(new QTimer(this))
{
    // A single-shot timer with interval 0 fires once control returns to the event loop, so several
    // starts during one paint collapse into one request.
    FLargeTimer->setSingleShot(true);
    FLargeTimer->setInterval(0);
    connect(FLargeTimer, &QTimer::timeout, this, &TThumbListView::RequestLargeSources);
    TThumbGridAccessible::Install();
    FLoadTimer->setSingleShot(true);
    FLoadTimer->setInterval(0);
    connect(FLoadTimer, &QTimer::timeout, this, &TThumbListView::LoadVisiblePictures);
    // Only vertical scrolling exists; the columns are fitted to the width in UpdateLayout.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bar's value counts whole rows (TopRow returns it), so one step is one row.
    verticalScrollBar()->setSingleStep(1);
    FAutoScroll->setInterval(500);
    connect(FAutoScroll, &QTimer::timeout, this, &TThumbListView::AutoScrollTimer);
    // With no list yet the layout is built for zero entries and hasList false.
    UpdateLayout();
}

TThumbListView::~TThumbListView()
{
    // Cancels any rebuild and closes the list while the rest of the view is still intact.
    CloseFolder();
}

// --- Properties -------------------------------------------------------------

void TThumbListView::SetDisplayOptions(TDisplayOptions options)
{
    // Equal options skip the relayout and repaint.
    if (options == FDisplayOptions)
        return;
    FDisplayOptions = options;
    Relayout();
}

void TThumbListView::SetSortOrder(TSortOrder order)
{
    // Stored even without a list, so OpenFolder can pass it on to a list made later.
    FSortOrder = order;
    if (FList)
        FList->SetSortOrder(order);
    viewport()->update();
}

void TThumbListView::SetThumbStyle(TThumbStyle style)
{
    FThumbStyle = style;
    viewport()->update();
}

void TThumbListView::SetThumbBackgroundColor(const QColor &color)
{
    FThumbBackgroundColor = color;
    Relayout();
}

void TThumbListView::SetShowAllFiles(bool showAll)
{
    FShowAllFiles = showAll;
    // Must come before Relayout: whether ShowAllFiles narrows the grid changes Count(), which the
    // layout reads.
    ShownChanged();
    Relayout();
}

void TThumbListView::SetShowCheckboxes(bool show)
{
    if (show == FShowCheckboxes)
        return;
    FShowCheckboxes = show;
    viewport()->update();
}

void TThumbListView::SetCustomBorderImage(const QImage &image)
{
    FCustomBorderImage = image;
    Relayout();
}

void TThumbListView::SetMediaThumbs(const QList<QImage> &icons)
{
    FMediaThumbs = icons;
    // During a scan the list keeps the icons it started with; the new ones reach it with the next
    // OpenFolder, which copies FMediaThumbs.
    if (FList && !FList->Scanning())
        FList->MediaThumbs = icons;
}

// --- Folder and entries -------------------------------------------------------

void TThumbListView::OpenFolder(const QString &folder)
{
    // The first call makes and connects the list; later calls close and reuse it, so the signal
    // connections are made once. VirtualAdd is read only here.
    if (FList) {
        FList->Close();
    } else {
        FList = std::make_unique<TThumbList>(FVirtualAdd);
        ConnectList();
    }
    TThumbList *list = FList.get();
    list->MediaThumbs = FMediaThumbs;
    // The scan reports progress only when someone listens.
    disconnect(list, &TThumbList::OnProgress, this, &TThumbListView::OnProgress);
    if (isSignalConnected(QMetaMethod::fromSignal(&TThumbListView::OnProgress)))
        connect(list, &TThumbList::OnProgress, this, &TThumbListView::OnProgress);
    list->FastResample = false;
    // Sorted as the cache is read, not once more afterwards.
    list->SetSortOrder(FSortOrder);
    // The open emits notices, and a handler may call CloseFolder, which moves FList away;
    // comparing with the pointer taken earlier detects that, and the list is then left alone.
    list->OpenDirectory(folder, true, nullptr, FShowAllFiles);
    if (FList.get() != list)
        return; // a notice handler closed the folder
    FFolder = list->Directory();
    list->SetWatching(true);
    // These caches are keyed by entry address, and the previous folder's entries are gone.
    FScaled.clear();
    FFresh.clear();
    FTexts.clear();
    FNameMatches.clear();
    ShownChanged();
    FSelection.Reset();
    UpdateLayout();
    list->SetSortOrder(FSortOrder);
    // Back to the first row; MakeVisible(0) then scrolls only if the layout still hides cell 0.
    verticalScrollBar()->setValue(0);
    MakeVisible(0);
    viewport()->update();
}

void TThumbListView::CloseFolder()
{
    // The rebuild is cancelled before the list it works on goes away.
    CancelRebuild();
    if (std::unique_ptr<TThumbList> list = std::move(FList)) {
        // Notices while it closes find no list here any more.
        list->Close();
        list->disconnect(this);
        // Inside one of its own notices the list must outlive the emit.
        if (FNoticeDepth > 0)
            list.release()->deleteLater();
    }
    FFolder.clear();
    FScaled.clear();
    FFresh.clear();
    FTexts.clear();
    FNameMatches.clear();
    ShownChanged();
    // A higher epoch tells loops such as MoveSelected that the entry pointers they collected are
    // stale.
    ++FListEpoch;
    FSelection.Reset();
    FDropIndex = -1;
    Relayout();
}

int TThumbListView::Count() const
{
    if (!FList)
        return 0;
    // When narrowed the count comes from the cached Shown() vector, rebuilt on demand.
    return Narrowed() ? int(Shown().size()) : FList->Count();
}

int TThumbListView::TotalCount() const
{
    if (!FList)
        return 0;
    // Ignores the name filter: without ShowAllFiles only entries marked Added count.
    return FShowAllFiles ? FList->Count() : FList->AddedCount();
}

TThumb *TThumbListView::ThumbAt(int index) const
{
    if (!FList || index < 0)
        return nullptr;
    // Not narrowed, display indexes are list indexes, so the list answers directly.
    if (!Narrowed())
        return FList->Items(index);
    const std::vector<TThumb *> &shown = Shown();
    return index < int(shown.size()) ? shown[size_t(index)] : nullptr;
}

TThumb *TThumbListView::LoadedThumbAt(int index)
{
    TThumb *t = ThumbAt(index);
    // Reads from the cache only when the entry has no picture in memory.
    if (t && t->Image.isNull())
        FList->LoadThumbImage(*t);
    return t;
}

QString TThumbListView::FileNameAt(int index) const
{
    const TThumb *t = ThumbAt(index);
    return t ? t->FileName : QString();
}

int TThumbListView::IndexOfFile(const QString &fileName) const
{
    if (!FList)
        return -1;
    // The exact name first: on this file system "a.jpg" and "A.JPG" are two files.
    if (!Narrowed()) {
        // The list's own lookup uses list indexes, so it is tried only when those equal display
        // indexes.
        if (const int i = FList->IndexOf(fileName); i >= 0)
            return i;
    }
    // A linear scan over the shown entries with CompareText; for example, with no exact "a.jpg"
    // but "A.JPG" at display index 3, the result is 3.
    for (int i = 0, n = Count(); i < n; ++i)
        if (CompareText(ThumbAt(i)->FileName, fileName) == 0)
            return i;
    return -1;
}

int TThumbListView::AddFile(const QString &path, const QString &origin, int minWidth, int minHeight)
{
    // Needs an open folder; otherwise nothing is added.
    if (!FList || FFolder.isEmpty())
        return -1;
    FList->ReopenCache();
    int index = FList->AddFile(path, origin, QString(), minWidth, minHeight);
    // The add can emit notices whose handler closes the folder, so the list is checked again.
    if (!FList)
        return -1;
    // MarkAdded takes a list index, so it runs before the index is turned into a display index.
    if (!FShowAllFiles && index >= 0)
        MarkAdded(index);
    if (Narrowed() && index >= 0)
        index = DisplayIndexOf(index); // -1 when the name filter hides it
    UpdateLayout();
    return index;
}

void TThumbListView::QueueFile(const QString &path, const QString &origin)
{
    if (FList && !FFolder.isEmpty())
        FList->QueueFile(path, origin, QString(), 0, 0, true);
}

void TThumbListView::ListFileAdded(const QString &path, int listIndex)
{
    Q_UNUSED(path);
    // A known file gets the Added mark without a notice.
    if (!FShowAllFiles && listIndex >= 0)
        MarkAdded(listIndex);
}

void TThumbListView::DeleteThumb(int index)
{
    TThumb *t = ThumbAt(index);
    if (!t)
        return;
    // When narrowed the display index is not a list index, so the entry's own list index is looked
    // up; with shown entries at list indexes 2 and 5, display index 1 deletes list entry 5.
    FList->Delete(Narrowed() ? FList->IndexOfThumb(t) : index);
    UpdateLayout();
}

void TThumbListView::MarkAdded(int listIndex)
{
    TThumb *t = FList ? FList->Items(listIndex) : nullptr;
    if (!t)
        return;
    // The list may have set the mark itself without a notice.
    t->Added = true;
    // Recounted so that TotalCount() matches the new mark.
    FList->RecountAdded();
    ShownChanged();
    Relayout();
}

void TThumbListView::Resort()
{
    if (FList)
        FList->Sort();
    viewport()->update();
}

void TThumbListView::MoveSelected(int drop)
{
    // Only the custom order (soNone) can be rearranged by hand.
    if (!FList || FSortOrder != soNone)
        return;
    // Positions are read after the list has renumbered its order.
    FList->RenumberOrder();
    const int n = Count();
    std::vector<bool> selected(size_t(n), false);
    std::vector<int> positions(size_t(n), 0);
    std::vector<TThumb *> entries(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) {
        entries[size_t(i)] = ThumbAt(i);
        selected[size_t(i)] = entries[size_t(i)]->Selected;
        positions[size_t(i)] = entries[size_t(i)]->OrderIndex;
    }
    // The shown entries trade their custom positions among themselves, so
    // entries that are not shown keep theirs.
    std::sort(positions.begin(), positions.end());
    const std::vector<int> moved = MovedOrder(selected, drop);
    std::vector<TThumb *> changed;
    for (int i = 0; i < n; ++i) {
        // Entry i takes the sorted position at slot moved[i]; with sorted positions [2,7,9] and,
        // say, moved [1,2,0], entries 0, 1 and 2 get 7, 9 and 2, so entry 2 sorts first.
        const int order = positions[size_t(moved[size_t(i)])];
        if (entries[size_t(i)]->OrderIndex != order) {
            entries[size_t(i)]->OrderIndex = order;
            changed.push_back(entries[size_t(i)]);
        }
    }
    // Update may emit notices that remove entries and bump the epoch; the remaining pointers in
    // changed are then not touched.
    const quint64 epoch = FListEpoch;
    for (TThumb *t : changed) {
        if (epoch != FListEpoch)
            return; // entries went away under a notice
        t->Update();
    }
    SetDropIndex(-1);
    // Re-sorts by the new OrderIndex values and repaints.
    Resort();
}

// --- Selection ----------------------------------------------------------------

TThumb *TThumbListView::CurrentThumb() const
{
    // The current entry wins; only without one is a single selected entry used.
    if (TThumb *t = ThumbAt(CurrentIndex()))
        return t;
    if (SelectedCount() != 1)
        return nullptr;
    for (int i = 0, n = Count(); i < n; ++i)
        if (ThumbAt(i)->Selected)
            return ThumbAt(i);
    return nullptr;
}

bool TThumbListView::IsSelected(int index) const
{
    return FSelection.IsSelected(index);
}

void TThumbListView::SetSelected(int index, bool selected)
{
    FSelection.SetSelected(index, selected);
}

void TThumbListView::SelectRange(int from, int to, bool selected)
{
    FSelection.SelectRange(from, to, selected);
}

void TThumbListView::SelectAll()
{
    if (FList)
        FSelection.SelectAll();
}

void TThumbListView::UnselectAll()
{
    FSelection.UnselectAll();
}

void TThumbListView::ClearSelection()
{
    FSelection.ClearSelection();
}

void TThumbListView::SelectOnly(int index)
{
    ApplySelection(FSelection.SelectOnly(index));
}

TThumb *TThumbListView::FirstSelected()
{
    FSelectCursor = -1;
    return NextSelected();
}

TThumb *TThumbListView::NextSelected()
{
    // -2 marks the end: after the last selected entry NextSelected keeps returning null until
    // FirstSelected starts again.
    if (FSelectCursor < -1)
        return nullptr;
    for (int i = FSelectCursor + 1, n = Count(); i < n; ++i) {
        if (TThumb *t = ThumbAt(i); t->Selected) {
            FSelectCursor = i;
            return t;
        }
    }
    FSelectCursor = -2;
    return nullptr;
}

QStringList TThumbListView::SelectedPaths() const
{
    QStringList paths;
    for (int i = 0, n = Count(); i < n; ++i)
        if (const TThumb *t = ThumbAt(i); t->Selected)
            paths.append(FFolder + t->FileName);
    return paths;
}

void TThumbListView::ApplySelection(const TSelectionResult &result)
{
    if (result.MakeVisible)
        MakeVisible(CurrentIndex());
    // Assistive tools hear of the new current cell only while this widget has focus and an entry
    // is there; the child number is the display index.
    if (result.CurrentChanged && hasFocus() && QAccessible::isActive() && ThumbAt(CurrentIndex())) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(CurrentIndex());
        QAccessible::updateAccessibility(&focus);
    }
    if (result.CurrentChanged)
        Q_EMIT OnThumbChange();
}

// --- Geometry -------------------------------------------------------------------

int TThumbListView::IndexAt(int x, int y) const
{
    // The layout places rows relative to the top row shown, so it needs TopRow.
    return FLayout.IndexAt(QPoint(x, y), TopRow());
}

bool TThumbListView::IsVisible(int index) const
{
    return FLayout.IsVisible(index, TopRow());
}

void TThumbListView::MakeVisible(int index)
{
    // Negative indexes and cells already in view leave the scroll position alone.
    if (index >= 0 && !IsVisible(index))
        verticalScrollBar()->setValue(FLayout.TopRowShowing(index, TopRow()));
}

void TThumbListView::InvalidateThumb(int index)
{
    if (index >= 0 && index < Count())
        viewport()->update(CellRect(index));
}

QRect TThumbListView::CellRect(int index) const
{
    return FLayout.CellRect(index, TopRow());
}

int TThumbListView::TopRow() const
{
    // The scroll bar's value is a row number, not pixels.
    return verticalScrollBar()->value();
}

void TThumbListView::UpdateLayout()
{
    const bool hasList = FList != nullptr;
    // The line height is taken from the font only once a list exists; before that the stored value
    // is used.
    if (hasList)
        FLineHeight = fontMetrics().height();
    // A null border image gives an empty size.
    const QSize border = FCustomBorderImage.isNull() ? QSize() : FCustomBorderImage.size();
    const QSize cell = ThumbCellSize(FDisplayOptions, hasList, FLineHeight, border, FThumbBox);
    // Columns are counted as if the scroll bar were there, so that its
    // coming and going never changes them.
    QScrollBar *bar = verticalScrollBar();
    QSize client = viewport()->size();
    // For example, with the bar hidden, an 800-pixel viewport and a 16-pixel bar hint, the columns
    // are fitted to 784 pixels.
    if (!bar->isVisibleTo(this))
        client.rwidth() -= bar->sizeHint().width();
    FLayout = TThumbGridLayout(cell, Count(), client, hasList);
    bar->setRange(0, FLayout.MaxTopRow());
    // At least 1, so paging still moves when not even one row fits completely.
    bar->setPageStep(std::max(1, FLayout.FullyVisibleRows()));
    const int shown = Count();
    const int total = TotalCount();
    // FCountsSent starts at -1, which no count takes, so the first layout always emits.
    if (shown != FCountsSent[0] || total != FCountsSent[1]) {
        FCountsSent[0] = shown;
        FCountsSent[1] = total;
        Q_EMIT OnCountChanged(shown, total);
    }
}

void TThumbListView::Relayout()
{
    UpdateLayout();
    viewport()->update();
}

void TThumbListView::RepaintFrom(int index)
{
    // Index -1 repaints the whole viewport; a cell above the view clamps to 0, and everything
    // below the cell's top is repainted because later cells shift.
    const int top = index < 0 ? 0 : std::max(0, CellRect(index).top());
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

bool TThumbListView::HasKeyboardFocus() const
{
    // The window's focus widget stays ours while another program is active.
    const QWidget *focus = window()->focusWidget();
    // Unlike hasFocus(), this stays true while another program is active.
    return focus == this || focus == viewport();
}

// --- The list's notices -----------------------------------------------------------

void TThumbListView::ConnectList()
{
    TThumbList *list = FList.get();
    connect(list, &TThumbList::OnThumbInserted, this, &TThumbListView::ListThumbInserted);
    connect(list, &TThumbList::OnThumbRemoved, this, &TThumbListView::ListThumbRemoved);
    connect(list, &TThumbList::OnThumbsChanged, this, &TThumbListView::ListThumbsChanged);
    connect(list, &TThumbList::OnThumbsReordered, this, &TThumbListView::ListThumbsReordered);
    connect(list, &TThumbList::OnThumbsReset, this, &TThumbListView::ListThumbsReset);
    connect(list, &TThumbList::OnFileAdded, this, &TThumbListView::ListFileAdded);
    // The scan notices are forwarded with FNoticeDepth raised, so a handler that calls CloseFolder
    // defers deleting the list.
    connect(list, &TThumbList::OnScanStarted, this, [this] {
        ++FNoticeDepth;
        Q_EMIT OnListChange(tnStartDirScan, -1);
        --FNoticeDepth;
    });
    connect(list, &TThumbList::OnScanEnded, this, [this] {
        ++FNoticeDepth;
        Q_EMIT OnListChange(tnEndDirScan, -1);
        --FNoticeDepth;
    });
}

void TThumbListView::ListThumbInserted(int listIndex)
{
    ++FNoticeDepth;
    // Invalidated first: DisplayIndexOf reads Shown() when narrowed.
    ShownChanged();
    const int index = DisplayIndexOf(listIndex);
    UpdateLayout();
    // The view keeps its top row while entries arrive: a user reading it
    // sees no jumps.
    if (index >= 0) {
        KeepFreshPicture(listIndex);
        // Later entries moved one on: their cells change too.
        RepaintFrom(index);
    }
    // The index is -1 when the entry is not shown.
    Q_EMIT OnListChange(tnNewFile, index);
    --FNoticeDepth;
}

void TThumbListView::ListThumbRemoved(int listIndex)
{
    ++FNoticeDepth;
    // Entries went away: running loops must stop, and caches keyed by their addresses are emptied
    // as a whole.
    ++FListEpoch;
    ShownChanged();
    FScaled.clear();
    FFresh.clear();
    FTexts.clear();
    // The selection counts are taken again from the marks of the entries left.
    FSelection.Recount();
    UpdateLayout();
    // When narrowed the removed entry's display index is unknown, so the whole viewport is
    // repainted.
    RepaintFrom(Narrowed() ? 0 : listIndex);
    --FNoticeDepth;
}

void TThumbListView::ListThumbsChanged(int first, int last)
{
    ++FNoticeDepth;
    ShownChanged();
    // A changed entry may come with a new picture; its larger ones are
    // made again.
    for (int i = first; i <= last; ++i) {
        const TThumb *t = FList ? FList->Items(i) : nullptr;
        // The larger picture is forgotten by full path, so it is fetched again for the new file.
        if (t && FLarge)
            FLarge->Forget(FFolder + t->FileName);
        if (t && !t->Image.isNull()) {
            FFresh.remove(t);
            KeepFreshPicture(i);
        }
    }
    if (!Narrowed()) {
        // A single entry repaints its own cell; a range repaints from its first cell down.
        if (first == last) {
            InvalidateThumb(first);
        } else {
            RepaintFrom(first);
        }
    } else {
        // When narrowed, a change can show or hide entries, so the count, layout and whole view
        // are redone.
        UpdateLayout(); // the Added marks or a name may have changed
        viewport()->update();
    }
    for (int i = first; i <= last; ++i)
        Q_EMIT OnListChange(tnUpdateFile, DisplayIndexOf(i));
    --FNoticeDepth;
}

void TThumbListView::ListThumbsReordered()
{
    ShownChanged();
    viewport()->update();
}

void TThumbListView::ListThumbsReset()
{
    // A reset replaces the entries: the epoch grows and the address-keyed caches and selection
    // counts start over.
    ++FListEpoch;
    ShownChanged();
    FScaled.clear();
    FFresh.clear();
    FTexts.clear();
    FSelection.Recount();
    Relayout();
}

int TThumbListView::DisplayIndexOf(int listIndex) const
{
    if (!Narrowed() || !FList)
        return FList && listIndex < FList->Count() ? listIndex : -1;
    const TThumb *t = FList->Items(listIndex);
    return t && IsShownEntry(*t) ? IndexOfEntry(t) : -1;
}

const std::vector<TThumb *> &TThumbListView::Shown() const
{
    // Rebuilt lazily after ShownChanged by walking the whole list; FShown is mutable so const
    // methods such as Count() can refresh it.
    if (!FShownValid) {
        FShown.clear();
        for (int i = 0, n = FList ? FList->Count() : 0; i < n; ++i)
            if (TThumb *t = FList->Items(i); IsShownEntry(*t))
                FShown.push_back(t);
        FShownValid = true;
    }
    return FShown;
}

void TThumbListView::ShownChanged()
{
    FShownValid = false;
}

// --- Painting -----------------------------------------------------------------------

TCellLook TThumbListView::Look() const
{
    TCellLook look;
    look.Options = FDisplayOptions;
    look.Style = FThumbStyle;
    look.Background = FThumbBackgroundColor;
    look.BorderImage = FCustomBorderImage;
    look.CheckBoxes = FShowCheckboxes;
    look.Cell = FLayout.Cell();
    look.LineHeight = FLineHeight;
    look.Box = FThumbBox;
    return look;
}

void TThumbListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    // The viewport is marked WA_OpaquePaintEvent, so Qt does not clear it and the exposed area is
    // filled here.
    painter.fillRect(exposed, palette().color(QPalette::Base));
    const int columns = FLayout.Columns();
    if (!FList || columns == 0)
        return;
    // The no-match notice appears only when the name filter alone hides every entry.
    if (Count() == 0 && !FNameFilter.IsEmpty() && TotalCount() > 0) {
        PaintNoMatch(painter);
        return;
    }
    const int cellHeight = FLayout.Cell().height();
    const int top = TopRow();
    // Rows of the exposed area counted from the top row; with cell height 100, 4 columns, top row
    // 10 and exposed y 0..250, first is 40 and last is 51 (rows 10 to 12).
    const int first = (top + std::max(0, exposed.top()) / cellHeight) * columns;
    const int last = std::min(Count() - 1, (top + exposed.bottom() / cellHeight + 1) * columns - 1);

    const TCellLook look = Look();
    // The laid-out texts depend on font, locale, cell width and options; any change to these
    // empties FTexts.
    const QString textsKey = font().key() + locale().name() + QString::number(look.Cell.width()) + u'/' +
                             QString::number(look.Options.toInt());
    if (textsKey != FTextsKey) {
        FTexts.clear();
        FTextsKey = textsKey;
    }
    const TThumbCellPainter cells(look, *this);
    for (int i = first; i <= last; ++i) {
        const QRect cell = CellRect(i);
        if (!cell.intersects(exposed))
            continue;
        TThumb *t = ThumbAt(i);
        if (!t)
            continue;
        const QImage picture = PictureFor(*t);
        // Read from the cache after this paint, never inside it.
        if (picture.isNull() && t->RecordNo > 0 && !FLoadTimer->isActive())
            FLoadTimer->start();
        cells.Paint(painter, cell, *t, picture, t->Selected, FTexts);
    }

    // Entries move under a still view while the list fills: drop what went
    // out of view once a few screens' worth has gathered.
    const TIndexRange visible = FLayout.VisibleRange(top);
    // For example, with 12 cells in view the caches are trimmed once FTexts holds more than 52
    // entries.
    if (FTexts.size() > 3 * (visible.Last - visible.First + 1) + 16) {
        ReleaseHiddenPictures();
        ForgetHidden();
    }

    if (HasKeyboardFocus() && hasFocus())
        if (const TThumb *current = ThumbAt(CurrentIndex()))
            PaintFocusFrame(painter, CellRect(CurrentIndex()).adjusted(1, 1, -1, -1), palette(), current->Selected);
    // The mark lies between cells FDropIndex-1 and FDropIndex; at 0 only the following cell's rect
    // is given, at Count() only the preceding one's.
    if (FDropIndex >= 0) {
        const QRect before = FDropIndex < Count() ? CellRect(FDropIndex) : QRect();
        const QRect after = FDropIndex > 0 ? CellRect(FDropIndex - 1) : QRect();
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawLines(DropMarkLines(before, after));
    }
}

void TThumbListView::LoadVisiblePictures()
{
    if (!FList || FLayout.Columns() == 0)
        return;
    const TIndexRange visible = FLayout.VisibleRange(TopRow());
    const int first = std::max(0, visible.First);
    const int last = std::min(Count() - 1, visible.Last);
    std::vector<const TThumb *> missing;
    // Missing means no picture in memory, none handed over fresh, and a cache record to read it
    // from.
    for (int i = first; i <= last; ++i)
        if (const TThumb *t = ThumbAt(i); t->Image.isNull() && !FFresh.contains(t) && t->RecordNo > 0)
            missing.push_back(t);
    if (missing.empty())
        return;
    LoadPictures(first, last);
    // Repainted only where a picture came, so that a record that cannot be
    // read is not tried again and again.
    for (int i = first; i <= last; ++i)
        if (const TThumb *t = ThumbAt(i);
            !t->Image.isNull() && std::find(missing.begin(), missing.end(), t) != missing.end())
            InvalidateThumb(i);
}

void TThumbListView::KeepFreshPicture(int listIndex)
{
    // Only for cells in view: the others are read when they come into view.
    const TThumb *t = FList ? FList->Items(listIndex) : nullptr;
    const int index = DisplayIndexOf(listIndex);
    // Kept only when the entry is shown and its cell is in view.
    if (t && !t->Image.isNull() && index >= 0 && IsVisible(index))
        FFresh.insert(t, t->Image);
}

void TThumbListView::LoadPictures(int first, int last)
{
    bool missing = false;
    // Stops at the first entry without a picture; a range that has them all is not read.
    for (int i = first; i <= last && !missing; ++i)
        missing = ThumbAt(i)->Image.isNull();
    if (!missing)
        return;
    // Only when display and list indexes agree can the range go to the list as one batch.
    if (!Narrowed()) {
        FList->LoadThumbImages(first, last); // one pass over the cache
        return;
    }
    for (int i = first; i <= last; ++i)
        FList->LoadThumbImage(*ThumbAt(i));
}

QImage TThumbListView::PictureFor(TThumb &thumb)
{
    // The entry's own picture comes first, then one handed over with a notice.
    const QImage small = thumb.Image.isNull() ? FFresh.value(&thumb) : thumb.Image;
    const qreal ratio = devicePixelRatio();
    // For example, a box of 120 at a device ratio of 1.5 gives 180 device pixels.
    const int deviceBox = int(std::ceil(FThumbBox * ratio));
    // A thumbnail is drawn from a picture at least as large as the cell in
    // device pixels; the cache file's 80-pixel one stands in until the
    // larger one is there.
    const QImage large = thumb.NoPicture ? QImage() : LargeSourceFor(thumb, deviceBox);
    const QImage image = large.isNull() ? small : large;
    if (image.isNull())
        return image;
    // Icons keep their own size; pictures fill the box.
    const QSize size = thumb.NoPicture ? QSize(qRound(image.width() * ratio), qRound(image.height() * ratio))
                                       : ThumbSizeFor(image.width(), image.height(), deviceBox);
    // Nothing to scale: the picture is returned as it is, without a cache entry.
    if (size == image.size() && ratio == 1.0)
        return image;
    // Scaled once with the filter that made the thumbnail, rather than
    // smeared by the painter on every paint.
    TScaled &scaled = FScaled[&thumb];
    // Scaled again when the source picture (its cacheKey) or the target size has changed.
    if (scaled.Source != image.cacheKey() || scaled.Size != size || scaled.Picture.isNull()) {
        scaled.Picture = size == image.size() ? image : ResampleLanczos3(image, size);
        // With the ratio set, the painter draws the device-sized picture at the cell's logical
        // size.
        scaled.Picture.setDevicePixelRatio(ratio);
        scaled.Source = image.cacheKey();
        scaled.Size = size;
    }
    return scaled.Picture;
}

void TThumbListView::ReleaseHiddenPictures()
{
    // With VirtualAdd every picture stays in memory.
    if (FVirtualAdd || !FList)
        return;
    // Only the pictures of the cells in view stay in memory; the others are
    // read from the cache again when they come back.
    const TIndexRange visible = FLayout.VisibleRange(TopRow());
    for (int i = 0, n = Count(); i < n; ++i) {
        if (i >= visible.First && i <= visible.Last)
            continue;
        if (TThumb *t = ThumbAt(i); !t->Image.isNull())
            t->Image = QImage();
    }
}

void TThumbListView::ForgetHidden()
{
    // Kept by entry address only: an entry that left the view is dropped
    // without being looked at.
    QSet<const TThumb *> shown;
    const TIndexRange visible = FLayout.VisibleRange(TopRow());
    for (int i = visible.First; i <= visible.Last; ++i)
        shown.insert(ThumbAt(i));
    FScaled.removeIf([&shown](const auto &it) { return !shown.contains(it.key()); });
    FFresh.removeIf([&shown](const auto &it) { return !shown.contains(it.key()); });
    FTexts.removeIf([&shown](const auto &it) { return !shown.contains(it.key()); });
}

void TThumbListView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    // dx and dy are ignored: the whole viewport is repainted from the new top row after hidden
    // pictures and caches are dropped.
    ReleaseHiddenPictures();
    ForgetHidden();
    viewport()->update();
}

void TThumbListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The columns and the scroll range depend on the viewport size.
    UpdateLayout();
}

void TThumbListView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Font and style decide the line height and so the cell size.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateLayout();
        viewport()->update();
    }
}

void TThumbListView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame is painted only while focused, so the view repaints on each change of focus.
    viewport()->update();
}

void TThumbListView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
