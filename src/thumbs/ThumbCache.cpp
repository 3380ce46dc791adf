// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbCache.h"

#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QTemporaryFile>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "thumbs/FileSystem.h"
#include "thumbs/FolderFiles.h"
#include "thumbs/Thumb.h"
#include "thumbs/ThumbRecord.h"
#include "thumbs/ThumbsLog.h"
#include "util/FileOps.h"

using namespace Qt::Literals::StringLiterals;

const QString TThumbCache::kFileName = u"Thumbs.Lib"_s;

namespace {

// A name read from a cache file must stay inside the folder.
bool IsPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(QChar(0));
}

// What is at `path` without following a link: 0 none, else the st_mode.
mode_t ModeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// A cache with more than one name (a hard link, as "cp -al" leaves) is also
// another folder's: this folder gets a copy of its own in its place, so that
// the records it deletes or adds stay here. Where no copy can be made the
// store opens the shared file read-only.
void SeparateLinkedFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1)
        return;
    const int in = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return;
    const qsizetype slash = name.lastIndexOf('/');
    QByteArray temp = name.left(slash + 1) + '.' + name.mid(slash + 1) + "-XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    bool ok = out >= 0 && CopyFileData(in, out) && ::fchmod(out, st.st_mode & 0777) == 0;
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    ::close(in);
    if (ok)
        ok = std::rename(temp.constData(), name.constData()) == 0;
    if (!ok && out >= 0)
        ::unlink(temp.constData());
    if (!ok)
        qCWarning(lcThumbs) << "cache file shared with another folder, only read:" << path;
}

} // namespace

TThumbCache::TThumbCache() = default;

TThumbCache::~TThumbCache()
{
    Close(false);
}

bool TThumbCache::HasOwnFile(const QString &directory)
{
    return S_ISREG(ModeOf(directory + kFileName));
}

void TThumbCache::InstallHooks()
{
    FStore->SaveRecord = WriteThumbRecord;
    FStore->LoadRecord = ReadThumbSummary;
}

void TThumbCache::Open(const QString &directory)
{
    Close(false);
    const QString path = directory + kFileName;
    const mode_t mode = ModeOf(path);
    // Anything but a regular file of this folder (a link to another
    // folder's cache, a FIFO) is not ours to read or change.
    if (mode == 0 || S_ISREG(mode)) {
        SeparateLinkedFile(path);
        try {
            FStore = std::make_unique<TFileSystem>(path);
            InstallHooks();
            return;
        } catch (const TStoreError &e) {
            qCInfo(lcThumbs) << "no cache file in the folder:" << e.what();
        }
    }
    OpenTemporary();
}

bool TThumbCache::OpenTemporary()
{
    // Made anew on every visit of such a folder.
    QTemporaryFile temp(QDir::tempPath() + u"/THBSXXXXXX"_s);
    temp.setAutoRemove(false);
    if (!temp.open()) {
        qCWarning(lcThumbs) << "cannot create a temporary cache file:" << temp.errorString();
        return false;
    }
    FTemporaryName = temp.fileName();
    temp.close();
    QFile::remove(FTemporaryName);
    try {
        FStore = std::make_unique<TFileSystem>(FTemporaryName);
    } catch (const TStoreError &e) {
        qCWarning(lcThumbs) << "cannot open a temporary cache file:" << e.what();
        return false;
    }
    FTemporary = true;
    InstallHooks();
    return true;
}

TThumbCache::TFillResult TThumbCache::Fill(const QString &directory, TThumbList *owner,
                                           const std::function<bool(const TThumb &)> &accept)
{
    Close(false);
    TFillResult result;
    auto &entries = result.Entries;
    const QString path = directory + kFileName;
    SeparateLinkedFile(path);
    try {
        FStore = std::make_unique<TFileSystem>(path);
        InstallHooks();
        const int live = qMax(0, FStore->RecordCount() - FStore->DeletedCount());
        entries.reserve(size_t(live));
        // One pass over the folder answers "does the file exist" for every record.
        QSet<QString> present;
        for (TFileInfo &f : ListFolderFiles(directory, false))
            present.insert(std::move(f.Name));
        QSet<QString> taken;
        taken.reserve(live);
        // A fresh entry for every record, so that fields of a skipped record
        // never pass to an older record that lacks them.
        auto t = std::make_unique<TThumb>(owner);
        int n = FStore->FirstRecord(t.get());
        while (n != -1) {
            t->RecordNo = n;
            if (IsPlainFileName(t->FileName) && present.contains(t->FileName) && !taken.contains(t->FileName) &&
                accept(*t)) {
                // Sizes of 2 GiB and more are saved as "2 GiB or more"; show the real one.
                if (t->FileSize == std::numeric_limits<qint32>::max())
                    t->FileSize = qMax(t->FileSize, QFileInfo(directory + t->FileName).size());
                taken.insert(t->FileName);
                entries.push_back(std::move(t));
            } else {
                FStore->DeleteRecord(n);
            }
            t = std::make_unique<TThumb>(owner);
            n = FStore->NextRecord(t.get());
        }
        return result;
    } catch (const TStoreError &e) {
        qCWarning(lcThumbs) << "damaged cache file replaced:" << path << e.what();
        result.Damaged = true;
    }

    // The entries taken over keep their thumbnails: fetch them from the old
    // file while it is still open, then write them into the new one.
    if (FStore) {
        for (auto &e : entries) {
            if (!e->NoPicture)
                e->Image = StoredImage(*e, e->RecordNo);
        }
    }
    FStore.reset();
    QFile::remove(path);
    Open(directory);
    std::erase_if(entries, [](const std::unique_ptr<TThumb> &e) { return !e->NoPicture && e->Image.isNull(); });
    for (auto &e : entries) {
        e->RecordNo = -1;
        Rewrite(*e);
    }
    return result;
}

void TThumbCache::Close(bool compact)
{
    if (!FStore)
        return;
    if (FTemporary) {
        FStore.reset();
        QFile::remove(FTemporaryName);
        FTemporary = false;
        FTemporaryName.clear();
        return;
    }
    if (compact && FStore->DeletedCount() > FStore->RecordCount() / 2) {
        try {
            FStore->Pack();
        } catch (const TStoreError &e) {
            qCWarning(lcThumbs) << "cache file not packed:" << e.what();
        }
    }
    FStore.reset();
}

bool TThumbCache::Reopen(const QString &directory)
{
    // A temporary cache stands for a folder that cannot take the file; its
    // record numbers mean nothing in the folder's file.
    if (FTemporary)
        return true;
    FStore.reset();
    const QString path = directory + kFileName;
    const mode_t mode = ModeOf(path);
    if (mode != 0 && !S_ISREG(mode)) {
        qCWarning(lcThumbs) << "cache file is not a plain file:" << path;
        return false;
    }
    SeparateLinkedFile(path);
    try {
        FStore = std::make_unique<TFileSystem>(path);
    } catch (const TStoreError &e) {
        qCWarning(lcThumbs) << "cannot reopen the cache file:" << e.what();
        return false;
    }
    InstallHooks();
    return true;
}

int TThumbCache::Add(TThumb &thumb)
{
    if (!FStore)
        return -1;
    try {
        return FStore->AddRecord(&thumb);
    } catch (const TStoreError &e) {
        qCWarning(lcThumbs) << "record not written:" << thumb.FileName << e.what();
        return -1;
    }
}

void TThumbCache::Delete(int recordNo)
{
    if (!FStore || recordNo <= 0)
        return;
    try {
        FStore->DeleteRecord(recordNo);
    } catch (const TStoreError &e) {
        qCWarning(lcThumbs) << "record not deleted:" << recordNo << e.what();
    }
}

bool TThumbCache::Rewrite(TThumb &thumb)
{
    Delete(thumb.RecordNo);
    const int n = Add(thumb);
    if (n > 0) {
        thumb.RecordNo = n;
        return true;
    }
    // On a read-only cache the old record stays and keeps its number.
    if (!FStore || !FStore->ReadOnly())
        thumb.RecordNo = -1;
    return false;
}

QImage TThumbCache::StoredImage(const TThumb &thumb, int recordNo)
{
    if (!FStore || recordNo <= 0)
        return {};
    FStore->LoadRecord = ReadThumbFull;
    // Read into a spare entry: a record that is not this entry's (the file
    // was damaged and replaced) must not rename it.
    TThumb stored(thumb.Owner);
    stored.Kind = thumb.Kind;
    try {
        if (!FStore->ReadRecord(&stored, recordNo))
            return {};
    } catch (const TStoreError &e) {
        qCWarning(lcThumbs) << "record not readable:" << recordNo << e.what();
        return {};
    }
    if (!thumb.FileName.isEmpty() && stored.FileName != thumb.FileName)
        return {};
    return stored.Image;
}

QByteArray TThumbCache::StoredPicture(const TThumb &thumb, int recordNo)
{
    if (!FStore || recordNo <= 0)
        return {};
    TThumb stored(thumb.Owner);
    TThumbRecordInfo info;
    FStore->LoadRecord = [&stored, &info](TFileSystem &store, void *) {
        ReadThumbRecord(store, stored, TThumbReadMode::Raw, &info);
    };
    bool read = false;
    try {
        read = FStore->ReadRecord(nullptr, recordNo);
    } catch (const TStoreError &e) {
        qCWarning(lcThumbs) << "record not readable:" << recordNo << e.what();
    }
    FStore->LoadRecord = ReadThumbSummary;
    if (!read || (!thumb.FileName.isEmpty() && stored.FileName != thumb.FileName))
        return {};
    return info.Picture;
}
