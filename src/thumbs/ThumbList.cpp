// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbList.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include "thumbs/FileSystem.h"
#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbRecord.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCacheName = u"Thumbs.Lib"_s;
const QString kDefaultPictureExts = u";bmp;ico;jpg;jpeg;png;tif;tiff;pcx;gif;j2k;"_s;
const QString kDefaultSoundExts = u";wav;mp3;ra;mid;midi;"_s;
const QString kDefaultVideoExts = u";avi;mpg;mpeg;mov;rm;"_s;

QString WithSlash(const QString &directory)
{
    return directory.endsWith(u'/') ? directory : directory + u'/';
}

// A name read from a cache file must stay inside the folder.
bool IsPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(QChar(0));
}

// Code point order with the ASCII letters folded to upper case.
uint TextKey(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - (u'a' - u'A');
    if (c >= 0xD800 && c <= 0xDFFF) // surrogates stand for code points above the BMP
        return c + 0x2000;
    if (c >= 0xE000)
        return c - 0x800;
    return c;
}

template <typename T> int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

qint32 SavedFileSize(qint64 size)
{
    return qint32(std::clamp<qint64>(size, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

int CompareText(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uint ka = TextKey(a.at(i).unicode());
        const uint kb = TextKey(b.at(i).unicode());
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    return Sign(a.size(), b.size());
}

std::shared_ptr<TPictureThumb> PreloadPictureThumb(const QString &path, bool fast)
{
    TThumbRequest request;
    request.Fast = fast;
    request.MinWidth = 0;
    request.MinHeight = 0;
    request.CheckFormat = true;
    request.ReadMeta = TThumbRequest::Meta::JpegOnly;
    return std::make_shared<TPictureThumb>(LoadPictureThumb(path, request));
}

TFileKind TThumbList::FileKindIn(const QString &fileName, const QString &pictures, const QString &sounds,
                                 const QString &videos, const QString &others)
{
    const int dot = fileName.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    const QString key = u';' + ext + u';';
    if (pictures.contains(key))
        return fkPicture;
    if (sounds.contains(key))
        return fkSound;
    if (videos.contains(key))
        return fkVideo;
    if (others.contains(key))
        return fkOther;
    return fkNone;
}

// --- TThumb ---------------------------------------------------------------

TThumb::TThumb(TThumbList *owner) : Owner(owner)
{
}

TThumb::~TThumb() = default;

void TThumb::Assign(const TThumb &source)
{
    FileName = source.FileName;
    FileSize = source.FileSize;
    FileDate = source.FileDate;
    Kind = source.Kind;
    Origin = source.Origin;
    Headline = source.Headline;
    PicWidth = source.PicWidth;
    PicHeight = source.PicHeight;
    Image = source.Image.copy();
    Caption = source.Caption;
    DateTaken = source.DateTaken;
    Country = source.Country;
    Copyright = source.Copyright;
    Note = source.Note;
    OrderIndex = source.OrderIndex;
    RecordNo = -1;
}

std::unique_ptr<TThumb> TThumb::CreateCopy(const TThumb &source, TThumbList *newOwner)
{
    auto copy = std::make_unique<TThumb>(newOwner);
    copy->Assign(source);
    copy->OrderIndex = -1;
    return copy;
}

void TThumb::Rename(const QString &newPath)
{
    TThumbList *list = Owner;
    const QString newName = QFileInfo(newPath).fileName();
    if (!list || !list->IsListed(this)) {
        FileName = newName;
        return;
    }
    if (Image.isNull())
        list->LoadThumbImage(*this);
    list->NameIndexRemove(this);
    FileName = newName;
    list->NameIndexAdd(this);
    list->RewriteRecord(*this);
    list->Notify(tnUpdateFile, list->IndexOfThumb(this));
}

void TThumb::Update()
{
    TThumbList *list = Owner;
    if (!list || !list->IsListed(this))
        throw std::logic_error("Update before Add :-(");
    // Entries without a stored picture write none, so there is nothing to fetch.
    if (Image.isNull() && !NoPicture) {
        TThumb stored(list);
        stored.RecordNo = RecordNo;
        list->LoadThumbImage(stored);
        if (!stored.Image.isNull())
            Image = stored.Image;
    }
    list->RewriteRecord(*this);
}

// --- TThumbList -----------------------------------------------------------

TThumbList::TThumbList(bool keepImages, QObject *parent)
    : QObject(parent), FPictureExts(kDefaultPictureExts), FSoundExts(kDefaultSoundExts), FVideoExts(kDefaultVideoExts),
      FKeepImages(keepImages)
{
}

TThumbList::~TThumbList()
{
    Close();
}

void TThumbList::OpenDirectory(const QString &directory, bool scan, const QStringList *fileTypes, bool compactOnClose)
{
    StopScan();
    const QString dir = WithSlash(directory);
    if (dir == FDirectory)
        return;
    Close();
    if (fileTypes) {
        SetFileTypes(*fileTypes);
    } else {
        FPictureExts = kDefaultPictureExts;
        FSoundExts = kDefaultSoundExts;
        FVideoExts = kDefaultVideoExts;
        FOtherExts.clear();
    }
    FDirectory = dir;
    FCompactOnClose = compactOnClose;
    if (scan && QFileInfo::exists(dir + kCacheName))
        FillFromCache();
    else
        OpenCache();
    if (scan)
        StartScan(FDirectory);
}

void TThumbList::FillFromCache()
{
    const QString path = FDirectory + kCacheName;
    bool damaged = false;
    int minOrder = 0;
    try {
        FCache = std::make_unique<TFileSystem>(path);
        InstallHooks();
        // A fresh entry for every record, so that fields of a skipped record
        // never pass to an older record that lacks them.
        // One pass over the folder answers "does the file exist" for every record.
        FItems.reserve(size_t(qMax(0, FCache->RecordCount() - FCache->DeletedCount())));
        FByName.reserve(qMax(0, FCache->RecordCount() - FCache->DeletedCount()));
        QSet<QString> present;
        for (TFileInfo &f : ListFolderFiles(FDirectory, false))
            present.insert(std::move(f.Name));
        auto t = std::make_unique<TThumb>(this);
        int n = FCache->FirstRecord(t.get());
        while (n != -1) {
            t->RecordNo = n;
            if (IsPlainFileName(t->FileName) && present.contains(t->FileName) && !FByName.contains(t->FileName)) {
                // Sizes of 2 GiB and more are saved as "2 GiB or more"; show the real one.
                if (t->FileSize == std::numeric_limits<qint32>::max()) {
                    const qint64 size = QFileInfo(FDirectory + t->FileName).size();
                    if (size > t->FileSize)
                        t->FileSize = size;
                }
                minOrder = qMin(minOrder, t->OrderIndex);
                NameIndexAdd(t.get());
                FItems.push_back(std::move(t));
            } else {
                FCache->DeleteRecord(n);
            }
            t = std::make_unique<TThumb>(this);
            try {
                n = FCache->NextRecord(t.get());
            } catch (const TStoreError &) {
                damaged = true;
                break;
            }
        }
    } catch (const TStoreError &) {
        damaged = true;
    }
    if (minOrder < 0) {
        for (int k = 0; k < Count(); ++k) {
            TThumb &e = *FItems[k];
            if (e.OrderIndex != k) {
                e.OrderIndex = k;
                if (!damaged)
                    e.Update();
            }
        }
    }
    Sort();
    if (!damaged)
        RenumberOrder();
    if (!damaged)
        return;

    // The entries taken over keep their thumbnails: fetch them from the old
    // file while it is still open, then write them into the new one. An
    // entry whose picture cannot be fetched is dropped; the scan makes it anew.
    if (FCache) {
        for (auto &e : FItems) {
            if (e->NoPicture)
                continue;
            TThumb stored(this);
            try {
                FCache->LoadRecord = ReadThumbFull;
                if (FCache->ReadRecord(&stored, e->RecordNo) && stored.FileName == e->FileName)
                    e->Image = stored.Image;
            } catch (const TStoreError &) {
            }
        }
    }
    FCache.reset();
    QFile::remove(path);
    OpenCache();
    std::erase_if(FItems, [this](const std::unique_ptr<TThumb> &e) {
        if (e->NoPicture || !e->Image.isNull())
            return false;
        FByName.remove(e->FileName);
        return true;
    });
    for (auto &e : FItems) {
        e->RecordNo = -1;
        RewriteRecord(*e);
    }
    RenumberOrder();
}

void TThumbList::OpenCache()
{
    try {
        FCache = std::make_unique<TFileSystem>(FDirectory + kCacheName);
    } catch (const TStoreError &) {
        // A folder that cannot take the file: a temporary cache, made anew on
        // every visit.
        QTemporaryFile temp(QDir::tempPath() + u"/THBSXXXXXX"_s);
        temp.setAutoRemove(false);
        if (!temp.open())
            return;
        FTempCacheName = temp.fileName();
        temp.close();
        QFile::remove(FTempCacheName);
        FTempCache = true;
        try {
            FCache = std::make_unique<TFileSystem>(FTempCacheName);
        } catch (const TStoreError &) {
            FTempCache = false;
            return;
        }
    }
    InstallHooks();
}

void TThumbList::InstallHooks()
{
    FCache->SaveRecord = WriteThumbRecord;
    FCache->LoadRecord = ReadThumbSummary;
}

void TThumbList::Close()
{
    StopScan();
    if (FScanThread)
        FScanThread->FOwner = nullptr;
    FScanThread = nullptr;
    ++FScanGeneration;
    FScanning = false;
    FItems.clear();
    FByName.clear();
    FAddedCount = 0;
    if (FCache) {
        if (FTempCache) {
            FCache.reset();
            QFile::remove(FTempCacheName);
            FTempCache = false;
        } else {
            if (FCompactOnClose && FCache->DeletedCount() > FCache->RecordCount() / 2) {
                try {
                    FCache->Pack();
                } catch (const TStoreError &) {
                }
            }
            FCache.reset();
        }
    }
    FDirectory.clear();
}

int TThumbList::AddFile(const QString &path, const QString &origin, const QString &note, int minWidth, int minHeight)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.fileName().startsWith(u'.'))
        return -1;
    const TFileInfo file{info.fileName(), info.size(), info.lastModified().toUTC()};
    return AddOrUpdateFile(WithSlash(info.absolutePath()), file, origin, note, minWidth, minHeight, false);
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
        const int r = RefreshEntryImpl(i, directory, file, preloaded);
        if (!byScan && r != -1 && !FItems[r]->Added) {
            FItems[r]->Added = true;
            ++FAddedCount;
        }
        return r;
    }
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
    const int r = AddThumb(t);
    if (added)
        ++FAddedCount;
    Notify(tnNewFile, r);
    // The handler may have closed the list or deleted the entry.
    if (FByName.value(file.Name) == raw && raw->RecordNo > 0)
        raw->Image = QImage();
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
    e.Kind = GetFileKind(file.Name);
    if (e.FileName != file.Name) {
        NameIndexRemove(&e);
        e.FileName = file.Name;
        NameIndexAdd(&e);
    }
    e.FileSize = file.Size;
    e.FileDate = FileTimeToDateTime(file.LastWrite);
    switch (e.Kind) {
    case fkPicture:
        DeleteRecord(e.RecordNo);
        e.RecordNo = -1;
        e.NoPicture = false;
        if (!CreatePictureThumb(directory, 0, 0, e, false, preloaded)) {
            if (e.Added && FAddedCount > 0)
                --FAddedCount;
            NameIndexRemove(&e);
            FItems.erase(FItems.begin() + index);
            return -1;
        }
        e.RecordNo = AddRecord(e);
        DropImageIfSaved(e);
        Notify(tnUpdateFile, index);
        return index;
    case fkSound:
    case fkVideo:
    case fkOther:
        e.Image = QImage();
        e.NoPicture = true;
        DeleteRecord(e.RecordNo);
        e.RecordNo = AddRecord(e);
        Notify(tnUpdateFile, index);
        return index;
    case fkNone:
        break;
    }
    return index;
}

int TThumbList::AddThumb(std::unique_ptr<TThumb> &thumb)
{
    const int existing = IndexOf(thumb->FileName);
    if (existing != -1)
        return existing;
    TThumb *raw = thumb.get();
    const int r = InsertThumb(thumb);
    raw->RecordNo = AddRecord(*raw);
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

void TThumbList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    TThumb &e = *FItems[index];
    if (e.Added && FAddedCount > 0)
        --FAddedCount;
    DeleteRecord(e.RecordNo);
    NameIndexRemove(&e);
    FItems.erase(FItems.begin() + index);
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
    int lo = FindInsertPos(*thumb);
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

bool TThumbList::IsListed(const TThumb *thumb) const
{
    return IndexOfThumb(thumb) >= 0;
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
    // Equal entries keep no defined order; a stable sort is one such order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const auto &a, const auto &b) { return Compare(*a, *b) < 0; });
}

int TThumbList::Compare(const TThumb &a, const TThumb &b) const
{
    switch (FSortOrder) {
    case soNone:
        return Sign(a.OrderIndex, b.OrderIndex);
    case soFileName:
        return CompareText(a.FileName, b.FileName);
    case soFileSize:
        return Sign(a.FileSize, b.FileSize);
    case soFileDate:
        return Sign(a.FileDate, b.FileDate);
    case soPicSize:
        // 64-bit products: large pictures must not wrap into the negative.
        return Sign(qint64(a.PicWidth) * a.PicHeight, qint64(b.PicWidth) * b.PicHeight);
    case soOrigin:
        return CompareText(a.Origin, b.Origin);
    }
    return 0;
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
    Sort();
    for (int k = 0; k < Count(); ++k) {
        TThumb &e = *FItems[k];
        if (e.OrderIndex != k) {
            e.OrderIndex = k;
            e.Update();
        }
    }
}

TFileKind TThumbList::GetFileKind(const QString &fileName) const
{
    return FileKindIn(fileName, FPictureExts, FSoundExts, FVideoExts, FOtherExts);
}

void TThumbList::SetFileTypes(const QStringList &lines)
{
    FPictureExts = FSoundExts = FVideoExts = FOtherExts = u";"_s;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QString ext = line.mid(2) + u';';
        switch (line.at(0).unicode()) {
        case u'1':
            FPictureExts += ext;
            break;
        case u'2':
            FSoundExts += ext;
            break;
        case u'3':
            FVideoExts += ext;
            break;
        case u'4':
            FOtherExts += ext;
            break;
        default:
            break;
        }
    }
}

void TThumbList::LoadThumbImage(TThumb &thumb)
{
    if (!thumb.Image.isNull() || !FCache || thumb.RecordNo <= 0)
        return;
    FCache->LoadRecord = ReadThumbFull;
    // Read into a spare entry: a record that is not this entry's (the file
    // was damaged and replaced) must not rename it.
    TThumb stored(this);
    stored.Kind = thumb.Kind;
    try {
        if (!FCache->ReadRecord(&stored, thumb.RecordNo))
            return;
    } catch (const TStoreError &) {
        return;
    }
    if (!thumb.FileName.isEmpty() && stored.FileName != thumb.FileName)
        return;
    thumb.Image = stored.Image;
}

void TThumbList::ReopenCache()
{
    // A temporary cache stands for a folder that cannot take the file; its
    // record numbers mean nothing in the folder's file.
    if (FTempCache)
        return;
    FCache.reset();
    FCache = std::make_unique<TFileSystem>(FDirectory + kCacheName);
    InstallHooks();
}

void TThumbList::RecountAdded()
{
    FAddedCount = int(std::count_if(FItems.begin(), FItems.end(), [](const auto &e) { return e->Added; }));
}

int TThumbList::AddRecord(TThumb &thumb)
{
    if (!FCache)
        return -1;
    try {
        return FCache->AddRecord(&thumb);
    } catch (const TStoreError &) {
        return -1;
    }
}

void TThumbList::DeleteRecord(int recordNo)
{
    if (!FCache || recordNo <= 0)
        return;
    try {
        FCache->DeleteRecord(recordNo);
    } catch (const TStoreError &) {
    }
}

void TThumbList::RewriteRecord(TThumb &thumb)
{
    DeleteRecord(thumb.RecordNo);
    const int n = AddRecord(thumb);
    if (n > 0) {
        thumb.RecordNo = n;
        DropImageIfSaved(thumb);
    } else if (!FCache || !FCache->ReadOnly()) {
        thumb.RecordNo = -1;
    }
    // On a read-only cache the old record stays and keeps its number.
}

void TThumbList::DropImageIfSaved(TThumb &thumb)
{
    if (!FKeepImages && thumb.RecordNo > 0)
        thumb.Image = QImage();
}

void TThumbList::Notify(TThumbNotifyType type, int index)
{
    if (OnChange)
        OnChange(type, index);
}
