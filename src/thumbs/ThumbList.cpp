// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbList.h"

#include <algorithm>

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QMetaMethod>
#include <QScopeGuard>

#include "thumbs/FileSystem.h"
#include "thumbs/ScanDirectoryThread.h"
#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbsLog.h"

Q_LOGGING_CATEGORY(lcThumbs, "lumigrab.thumbs", QtWarningMsg)

namespace {

// A harvest writes many files in a row: the folder is read again once it
// has been still this long.
constexpr int kRefreshDelayMs = 500;

// Whether `thumb` is still one of `items`, by identity alone: after a notice
// the entry may be gone, so it must not be looked at.
bool Holds(const std::vector<std::unique_ptr<TThumb>> &items, const TThumb *thumb)
{
    return std::any_of(items.begin(), items.end(), [thumb](const auto &e) { return e.get() == thumb; });
}

} // namespace

TThumbList::TThumbList(bool keepImages, QObject *parent) : QObject(parent), FKeepImages(keepImages)
{
}

TThumbList::~TThumbList()
{
    // No slot hears of the end: the listeners may be half destroyed already.
    blockSignals(true);
    FinishScan();
    Close();
}

void TThumbList::OpenDirectory(const QString &directory, bool scan, const QStringList *fileTypes, bool compactOnClose)
{
    StopScan();
    const QString dir = WithSlash(directory);
    if (dir == FDirectory)
        return;
    Close();
    FKinds = fileTypes ? TFileKindLists::FromFileTypes(*fileTypes) : TFileKindLists();
    FDirectory = dir;
    FCompactOnClose = compactOnClose;
    const quint64 generation = FOpenGeneration;
    // The scan lists the folder while the entries are read from the cache;
    // it learns which entries there are when they are all read.
    // (A new cache file is made first, so that every scan sees it.)
    std::promise<QHash<QString, qint32>> known;
    const bool fill = scan && TThumbCache::HasOwnFile(dir);
    if (!fill)
        FCache.Open(dir);
    if (scan)
        BeginScan(FDirectory, known.get_future().share());
    if (fill)
        FillFromCache();
    if (scan)
        known.set_value(KnownSizes());
    WatchDirectory();
    Q_EMIT OnThumbsReset();
    if (scan && generation == FOpenGeneration && FScanning)
        Q_EMIT OnScanStarted();
}

void TThumbList::FillFromCache()
{
    // The folder's own file and every file of no known kind are no entries,
    // whatever a record says.
    auto accept = [this](const TThumb &t) {
        return t.FileName != TThumbCache::kFileName && FKinds.KindOf(t.FileName) != fkNone;
    };
    TThumbCache::TFillResult fill = FCache.Fill(FDirectory, this, accept);
    FItems = std::move(fill.Entries);
    FByName.reserve(Count());
    int minOrder = 0;
    for (const auto &e : FItems) {
        minOrder = qMin(minOrder, e->OrderIndex);
        NameIndexAdd(e.get());
    }
    // Records written before custom positions existed get the order of the file.
    if (minOrder < 0) {
        for (int k = 0; k < Count(); ++k) {
            TThumb &e = *FItems[k];
            if (e.OrderIndex != k) {
                e.OrderIndex = k;
                KeepStoredPicture(e);
                RewriteRecord(e);
            }
        }
    }
    SortQuietly();
    RenumberQuietly();
}

void TThumbList::Close()
{
    StopScan();
    FScanning = false;
    ++FScanGeneration;
    ++FOpenGeneration;
    const bool hadEntries = !FItems.empty();
    FItems.clear();
    FByName.clear();
    FAddedCount = 0;
    FCache.Close(FCompactOnClose);
    FDirectory.clear();
    WatchDirectory();
    if (hadEntries)
        Q_EMIT OnThumbsReset();
}

int TThumbList::AddFile(const QString &path, const QString &origin, const QString &note, int minWidth, int minHeight)
{
    return AddFileImpl(path, origin, note, minWidth, minHeight, nullptr);
}

int TThumbList::AddFileImpl(const QString &path, const QString &origin, const QString &note, int minWidth,
                            int minHeight, const TPictureThumb *preloaded)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.fileName().startsWith(u'.'))
        return -1;
    const TFileInfo file{info.fileName(), info.size(), info.lastModified().toUTC()};
    return AddOrUpdateFileImpl(WithSlash(info.absolutePath()), file, origin, note, minWidth, minHeight, false,
                               preloaded);
}

void TThumbList::QueueFile(const QString &path, const QString &origin, const QString &note, int minWidth, int minHeight,
                           bool reopenCache)
{
    using TResult = std::shared_ptr<TPictureThumb>;
    const bool picture = FKinds.KindOf(QFileInfo(path).fileName()) == fkPicture;
    const bool fast = FastResample;
    // The global pool: a list that goes away has nothing to wait for, the
    // job holds no pointer into it.
    QFuture<TResult> future = QtConcurrent::run(QThreadPool::globalInstance(), [path, picture, fast]() -> TResult {
        return picture ? PreloadPictureThumb(path, fast) : nullptr;
    });
    auto *watcher = new QFutureWatcher<TResult>(this);
    const quint64 generation = FOpenGeneration;
    ++FPendingFiles;
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, path, origin, note, minWidth, minHeight, reopenCache] {
                const TResult preloaded = watcher->result();
                watcher->deleteLater();
                --FPendingFiles;
                int index = -1;
                if (generation == FOpenGeneration) {
                    if (reopenCache)
                        ReopenCache();
                    index = AddFileImpl(path, origin, note, minWidth, minHeight, preloaded.get());
                }
                Q_EMIT OnFileAdded(path, index);
            });
    watcher->setFuture(future);
}

int TThumbList::AddOrUpdateFile(const QString &directory, const TFileInfo &file, const QString &origin,
                                const QString &note, int minWidth, int minHeight, bool byScan)
{
    return AddOrUpdateFileImpl(directory, file, origin, note, minWidth, minHeight, byScan, nullptr);
}

int TThumbList::AddOrUpdateFileImpl(const QString &directory, const TFileInfo &file, const QString &origin,
                                    const QString &note, int minWidth, int minHeight, bool byScan,
                                    const TPictureThumb *preloaded)
{
    const int i = IndexOf(file.Name);
    if (i != -1) {
        const quint64 generation = FOpenGeneration;
        TThumb *e = FItems[i].get();
        const int r = RefreshEntryImpl(i, directory, file, preloaded);
        if (!byScan && r != -1 && generation == FOpenGeneration && r < Count() && FItems[r].get() == e && !e->Added) {
            e->Added = true;
            ++FAddedCount;
        }
        return r;
    }
    // The cache file itself is never an entry, whatever the kind lists say.
    if (file.Name == TThumbCache::kFileName)
        return -1;
    auto t = std::make_unique<TThumb>(this);
    t->FileName = file.Name;
    t->FileSize = file.Size;
    t->FileDate = FileTimeToDateTime(file.LastWrite);
    t->Origin = origin;
    t->Note = note;
    t->Kind = GetFileKind(file.Name);
    t->RecordNo = 0;
    t->Added = !byScan;
    switch (t->Kind) {
    case fkNone:
        return -1;
    case fkPicture:
        if (!CreatePictureThumb(directory, minWidth, minHeight, *t, true, preloaded))
            return -1;
        break;
    case fkSound:
    case fkVideo:
    case fkOther:
        t->NoPicture = true;
        break;
    }
    TThumb *raw = t.get();
    const bool added = raw->Added;
    const int r = InsertThumb(t);
    raw->RecordNo = FCache.Add(*raw);
    raw->Encoded = QByteArray();
    if (added)
        ++FAddedCount;
    const quint64 generation = FOpenGeneration;
    // The picture lives through the notice even without KeepImages: a view
    // takes the fresh thumbnail from there instead of reading it back.
    Q_EMIT OnThumbInserted(r);
    // A slot may have closed the list or deleted the entry.
    if (generation == FOpenGeneration && Holds(FItems, raw))
        DropImageIfSaved(*raw);
    return r;
}

int TThumbList::RefreshEntry(int index, const QString &directory, const TFileInfo &file, const QString &origin)
{
    Q_UNUSED(origin); // a known entry keeps its origin
    return RefreshEntryImpl(index, directory, file, nullptr);
}

int TThumbList::RefreshEntryImpl(int index, const QString &directory, const TFileInfo &file,
                                 const TPictureThumb *preloaded)
{
    if (index < 0 || index >= Count())
        return -1;
    TThumb &e = *FItems[index];
    // Names are case-sensitive here; the cache keeps 32-bit sizes, so the
    // saved forms are compared.
    const bool changed = e.FileName != file.Name || SavedFileSize(e.FileSize) != SavedFileSize(file.Size);
    if (!changed)
        return index;
    const TFileKind kind = GetFileKind(file.Name);
    if (kind == fkNone)
        return index;
    e.Kind = kind;
    if (e.FileName != file.Name) {
        NameIndexRemove(&e);
        e.FileName = file.Name;
        NameIndexAdd(&e);
    }
    e.FileSize = file.Size;
    e.FileDate = FileTimeToDateTime(file.LastWrite);
    FCache.Delete(e.RecordNo);
    e.RecordNo = -1;
    if (e.Kind == fkPicture) {
        e.NoPicture = false;
        if (!CreatePictureThumb(directory, 0, 0, e, false, preloaded)) {
            RemoveAt(index);
            Q_EMIT OnThumbRemoved(index);
            return -1;
        }
    } else {
        e.Image = QImage();
        e.NoPicture = true;
    }
    e.RecordNo = FCache.Add(e);
    e.Encoded = QByteArray();
    const quint64 generation = FOpenGeneration;
    TThumb *raw = &e;
    // As for a new entry, the fresh picture lives through the notice.
    Q_EMIT OnThumbsChanged(index, index);
    if (generation == FOpenGeneration && Holds(FItems, raw))
        DropImageIfSaved(*raw);
    return index;
}

int TThumbList::AddThumb(std::unique_ptr<TThumb> &thumb)
{
    const int existing = IndexOf(thumb->FileName);
    if (existing != -1)
        return existing;
    TThumb *raw = thumb.get();
    const int r = InsertThumb(thumb);
    raw->RecordNo = FCache.Add(*raw);
    DropImageIfSaved(*raw);
    return r;
}

int TThumbList::InsertThumb(std::unique_ptr<TThumb> &thumb)
{
    const int existing = IndexOf(thumb->FileName);
    if (existing != -1)
        return existing;
    thumb->Owner = this;
    thumb->OrderIndex = Count();
    TThumb *raw = thumb.get();
    int r;
    if (FSortOrder == soNone) {
        FItems.push_back(std::move(thumb));
        r = Count() - 1;
    } else {
        r = FindInsertPos(*raw);
        FItems.insert(FItems.begin() + r, std::move(thumb));
    }
    NameIndexAdd(raw);
    return r;
}

void TThumbList::RemoveAt(int index)
{
    TThumb &e = *FItems[index];
    if (e.Added && FAddedCount > 0)
        --FAddedCount;
    NameIndexRemove(&e);
    FItems.erase(FItems.begin() + index);
}

void TThumbList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FCache.Delete(FItems[index]->RecordNo);
    RemoveAt(index);
    const quint64 generation = FOpenGeneration;
    Q_EMIT OnThumbRemoved(index);
    if (generation == FOpenGeneration)
        RenumberOrder();
}

TThumb *TThumbList::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

TThumb *TThumbList::AddedItems(int n) const
{
    if (n < 0)
        return nullptr;
    for (const auto &e : FItems) {
        if (e->Added && n-- == 0)
            return e.get();
    }
    return nullptr;
}

QString TThumbList::FileNames(int index) const
{
    const TThumb *e = Items(index);
    return e ? e->FileName : QString();
}

bool TThumbList::Selected(int index) const
{
    const TThumb *e = Items(index);
    return e && e->Selected;
}

void TThumbList::SetSelected(int index, bool selected)
{
    if (TThumb *e = Items(index))
        e->Selected = selected;
}

int TThumbList::IndexOf(const QString &fileName) const
{
    const TThumb *e = FByName.value(fileName);
    if (!e)
        return -1;
    const int i = IndexOfThumb(e);
    if (i >= 0 && e->FileName == fileName)
        return i;
    for (int k = 0; k < Count(); ++k) {
        if (FItems[k]->FileName == fileName)
            return k;
    }
    return -1;
}

int TThumbList::IndexOfThumb(const TThumb *thumb) const
{
    if (!thumb)
        return -1;
    // The list is normally in order, so look where the order puts the entry
    // first; entries changed in place may sit elsewhere.
    const int lo = FindInsertPos(*thumb);
    for (int k = lo; k < Count() && Compare(*FItems[k], *thumb) == 0; ++k) {
        if (FItems[k].get() == thumb)
            return k;
    }
    for (int k = 0; k < Count(); ++k) {
        if (FItems[k].get() == thumb)
            return k;
    }
    return -1;
}

void TThumbList::NameIndexAdd(TThumb *thumb)
{
    if (!FByName.contains(thumb->FileName))
        FByName.insert(thumb->FileName, thumb);
}

void TThumbList::NameIndexRemove(TThumb *thumb)
{
    const auto it = FByName.constFind(thumb->FileName);
    if (it == FByName.constEnd() || it.value() != thumb)
        return;
    FByName.erase(it);
    for (const auto &e : FItems) {
        if (e.get() != thumb && e->FileName == thumb->FileName) {
            FByName.insert(e->FileName, e.get());
            return;
        }
    }
}

void TThumbList::SetSortOrder(TSortOrder order)
{
    if (order == FSortOrder)
        return;
    FSortOrder = order;
    Sort();
}

void TThumbList::Sort()
{
    if (SortQuietly())
        Q_EMIT OnThumbsReordered();
}

bool TThumbList::SortQuietly()
{
    if (std::is_sorted(FItems.begin(), FItems.end(),
                       [this](const auto &a, const auto &b) { return Compare(*a, *b) < 0; }))
        return false;
    // Equal entries keep no defined order; a stable sort is one such order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const auto &a, const auto &b) { return Compare(*a, *b) < 0; });
    return true;
}

int TThumbList::FindInsertPos(const TThumb &thumb, bool *found) const
{
    int lo = 0;
    int hi = Count() - 1;
    bool hit = false;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(*FItems[mid], thumb);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        hit = hit || c == 0;
    }
    if (found)
        *found = hit;
    return lo;
}

void TThumbList::RenumberOrder()
{
    if (FSortOrder != soNone)
        return;
    const bool moved = SortQuietly();
    const std::pair<int, int> changed = RenumberQuietly();
    const quint64 generation = FOpenGeneration;
    if (moved)
        Q_EMIT OnThumbsReordered();
    if (generation == FOpenGeneration)
        EmitChanged(changed);
}

std::pair<int, int> TThumbList::RenumberQuietly()
{
    std::pair<int, int> changed{-1, -2};
    if (FSortOrder != soNone)
        return changed;
    SortQuietly();
    for (int k = 0; k < Count(); ++k) {
        TThumb &e = *FItems[k];
        if (e.OrderIndex != k) {
            e.OrderIndex = k;
            KeepStoredPicture(e);
            RewriteRecord(e);
            if (changed.first < 0)
                changed.first = k;
            changed.second = k;
        }
    }
    return changed;
}

void TThumbList::EmitChanged(std::pair<int, int> range)
{
    if (range.first >= 0 && range.first <= range.second)
        Q_EMIT OnThumbsChanged(range.first, range.second);
}

void TThumbList::LoadThumbImage(TThumb &thumb)
{
    if (!thumb.Image.isNull() || thumb.RecordNo <= 0)
        return;
    const QImage image = FCache.StoredImage(thumb, thumb.RecordNo);
    if (!image.isNull())
        thumb.Image = image;
}

void TThumbList::LoadThumbImages(int first, int last)
{
    first = qMax(0, first);
    last = qMin(last, Count() - 1);
    for (int k = first; k <= last; ++k)
        LoadThumbImage(*FItems[k]);
}

bool TThumbList::ReopenCache()
{
    return FCache.Reopen(FDirectory);
}

void TThumbList::RecountAdded()
{
    FAddedCount = int(std::count_if(FItems.begin(), FItems.end(), [](const auto &e) { return e->Added; }));
}

bool TThumbList::UpdateThumb(TThumb &thumb)
{
    const int index = IndexOfThumb(&thumb);
    if (index < 0) {
        qCWarning(lcThumbs) << "Update before Add :-(" << thumb.FileName;
        return false;
    }
    KeepStoredPicture(thumb);
    RewriteRecord(thumb);
    Q_EMIT OnThumbsChanged(index, index);
    return true;
}

bool TThumbList::RenameThumb(TThumb &thumb, const QString &newName)
{
    const int index = IndexOfThumb(&thumb);
    if (index < 0)
        return false;
    KeepStoredPicture(thumb);
    NameIndexRemove(&thumb);
    thumb.FileName = newName;
    NameIndexAdd(&thumb);
    RewriteRecord(thumb);
    Q_EMIT OnThumbsChanged(index, index);
    return true;
}

void TThumbList::KeepStoredPicture(TThumb &thumb)
{
    // Entries without a stored picture write none, so there is nothing to
    // fetch. A list that keeps its pictures holds it afterwards; otherwise
    // the bytes are copied, never decoded and encoded again.
    if (!thumb.Image.isNull() || thumb.NoPicture || thumb.RecordNo <= 0)
        return;
    if (FKeepImages) {
        thumb.Image = FCache.StoredImage(thumb, thumb.RecordNo);
        return;
    }
    thumb.Encoded = FCache.StoredPicture(thumb, thumb.RecordNo);
    thumb.EncodedKey = 0;
}

void TThumbList::RewriteRecord(TThumb &thumb)
{
    if (FCache.Rewrite(thumb))
        DropImageIfSaved(thumb);
}

void TThumbList::DropImageIfSaved(TThumb &thumb)
{
    if (thumb.RecordNo > 0)
        thumb.Encoded = QByteArray();
    if (!FKeepImages && thumb.RecordNo > 0)
        thumb.Image = QImage();
}

bool TThumbList::CreatePictureThumb(const QString &directory, int minWidth, int minHeight, TThumb &thumb,
                                    bool readMetadata, const TPictureThumb *preloaded)
{
    thumb.Image = {};
    if (!IsPictureFile(thumb.FileName)) {
        thumb.NoPicture = true;
        return true;
    }
    thumb.NoPicture = false;
    TPictureThumb loaded;
    if (!preloaded) {
        TThumbRequest request;
        request.Fast = FastResample;
        request.MinWidth = minWidth;
        request.MinHeight = minHeight;
        request.ReadMeta = readMetadata ? TThumbRequest::Meta::JpegOnly : TThumbRequest::Meta::None;
        loaded = LoadPictureThumb(WithSlash(directory) + thumb.FileName, request);
        preloaded = &loaded;
    }
    const TPictureThumb &r = *preloaded;
    if (!r.Ok && !r.TooSmall && !r.NoFile) {
        // A damaged picture keeps its place, so that the user sees why it
        // shows nothing.
        qCDebug(lcThumbs) << "no thumbnail for" << thumb.FileName << r.Error;
        thumb.NoPicture = true;
        thumb.BrokenReason = r.Error;
        thumb.PicWidth = thumb.PicHeight = 0;
        return true;
    }
    if (!r.Ok || r.PicWidth < minWidth || r.PicHeight < minHeight)
        return false;
    thumb.BrokenReason.clear();
    if (readMetadata && r.HasMeta)
        thumb.ReadMetadata(r.Meta, true, true);
    thumb.PicWidth = r.PicWidth;
    thumb.PicHeight = r.PicHeight;
    thumb.SetPicture(r.Image, r.Encoded);
    return true;
}

// --- the folder scan ---------------------------------------------------------

QHash<QString, qint32> TThumbList::KnownSizes() const
{
    QHash<QString, qint32> sizes;
    sizes.reserve(Count());
    for (const auto &e : FItems)
        sizes.insert(e->FileName, SavedFileSize(e->FileSize));
    return sizes;
}

void TThumbList::StartScan(const QString &directory)
{
    std::promise<QHash<QString, qint32>> known;
    known.set_value(KnownSizes());
    BeginScan(directory, known.get_future().share());
    Q_EMIT OnScanStarted();
}

void TThumbList::SetWatching(bool on)
{
    FWatching = on;
    if (on && !FWatcher) {
        FWatcher = new QFileSystemWatcher(this);
        FRefreshTimer = new QTimer(this);
        FRefreshTimer->setSingleShot(true);
        FRefreshTimer->setInterval(kRefreshDelayMs);
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, FRefreshTimer, qOverload<>(&QTimer::start));
        connect(FRefreshTimer, &QTimer::timeout, this, &TThumbList::RefreshFolder);
    }
    WatchDirectory();
}

void TThumbList::WatchDirectory()
{
    if (!FWatcher)
        return;
    FRefreshTimer->stop();
    if (const QStringList watched = FWatcher->directories(); !watched.isEmpty())
        FWatcher->removePaths(watched);
    if (FWatching && !FDirectory.isEmpty())
        FWatcher->addPath(FDirectory);
}

void TThumbList::RefreshFolder()
{
    if (FDirectory.isEmpty())
        return;
    // A scan that runs may have listed the folder before the change.
    if (FScanning) {
        FRefreshTimer->start();
        return;
    }
    std::promise<QHash<QString, qint32>> known;
    known.set_value(KnownSizes());
    BeginScan(FDirectory, known.get_future().share(), true);
}

void TThumbList::BeginScan(const QString &directory, std::shared_future<QHash<QString, qint32>> knownSizes, bool quiet)
{
    StopScan();
    const quint64 generation = ++FScanGeneration;
    TScanSetup setup;
    setup.Directory = WithSlash(directory);
    setup.ReportProgress = !quiet && isSignalConnected(QMetaMethod::fromSignal(&TThumbList::OnProgress));
    setup.ReportGone = quiet;
    setup.FastResample = FastResample;
    setup.Kinds = FKinds;
    setup.KnownSizes = std::move(knownSizes);
    auto thread = std::make_unique<TScanDirectoryThread>(
        std::move(setup),
        [this, generation](const std::vector<TScanItem> &items) { return ProcessScannedFiles(generation, items); });
    TScanDirectoryThread *raw = thread.get();
    connect(raw, &QThread::finished, this, [this, raw, generation] { ScanThreadFinished(raw, generation); });
    // Threads that ended are freed here at the latest.
    if (FHandOverDepth == 0)
        std::erase_if(FScanThreads, [](const auto &t) { return t->isFinished(); });
    FScanThreads.push_back(std::move(thread));
    FScanning = true;
    FQuietScan = quiet;
    FStopRequested = false;
    raw->start();
}

void TThumbList::StopScan()
{
    // Does not wait: the thread may be blocked handing a batch to this very
    // thread. Its later hand-overs see the request and are dropped.
    FStopRequested = true;
    for (const auto &thread : FScanThreads)
        thread->Stop();
}

void TThumbList::FinishScan()
{
    StopScan();
    // Nothing waits for the threads: each one that still runs deletes itself
    // once it has ended, and its hand-overs, asked to stop, never reach this
    // list again. Inside a hand-over its thread object is still in use, so
    // even a thread that ended goes through the event loop.
    for (auto &thread : FScanThreads) {
        TScanDirectoryThread *raw = thread.release();
        raw->disconnect(this);
        connect(raw, &QThread::finished, raw, &QObject::deleteLater);
        if (raw->isFinished())
            raw->deleteLater(); // its finished signal may have gone already
    }
    FScanThreads.clear();
    if (FScanning) {
        FScanning = false;
        ++FScanGeneration;
        if (!FQuietScan) {
            Q_EMIT OnProgress(100);
            Q_EMIT OnScanEnded();
        }
    }
}

void TThumbList::ScanThreadFinished(TScanDirectoryThread *thread, quint64 generation)
{
    // The finished signal comes just before the thread's very end; threads
    // are freed once they are done, and the rest at the next chance.
    if (FHandOverDepth == 0)
        std::erase_if(FScanThreads, [thread](const auto &t) { return t.get() != thread && t->isFinished(); });
    if (generation != FScanGeneration || !FScanning)
        return;
    FScanning = false;
    if (FQuietScan)
        return;
    Q_EMIT OnProgress(100);
    Q_EMIT OnScanEnded();
}

bool TThumbList::ProcessScannedFiles(quint64 generation, const std::vector<TScanItem> &items)
{
    ++FHandOverDepth;
    const auto leave = qScopeGuard([this] { --FHandOverDepth; });
    for (const TScanItem &item : items) {
        // Any slot below may stop the scan, close or reopen the list.
        if (generation != FScanGeneration || FStopRequested)
            return false;
        if (item.Percent >= 0) {
            Q_EMIT OnProgress(item.Percent);
            if (generation != FScanGeneration || FStopRequested)
                return false;
        }
        if (item.Gone) {
            // Made again since it was listed, or gone under a notice already.
            const int index = IndexOf(item.File.Name);
            if (index >= 0 && !QFileInfo::exists(FDirectory + item.File.Name))
                Delete(index);
            continue;
        }
        if (!item.Process)
            continue;
        // A known file of unchanged size: the per-file step would find the
        // entry and leave it as it is (a scan marks nothing as added), so
        // spare it the search for the entry's index.
        const TThumb *known = FByName.value(item.File.Name);
        if (known && known->FileName == item.File.Name &&
            SavedFileSize(known->FileSize) == SavedFileSize(item.File.Size))
            continue;
        try {
            AddOrUpdateFileImpl(FDirectory, item.File, FDirectory, QString(), 0, 0, true, item.Preloaded.get());
        } catch (const std::exception &e) {
            // One file's failure does not stop the scan.
            qCWarning(lcThumbs) << "scan skipped" << item.File.Name << e.what();
        }
    }
    return true;
}
