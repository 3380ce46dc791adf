// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Offsets in the file are 32-bit.
constexpr qint64 kMaxFileSize = std::numeric_limits<qint32>::max();
// Bytes read ahead at a time.
constexpr qint64 kWindowBytes = 256 * 1024;
// Pack leaves this much room on the volume beyond the copy.
constexpr qint64 kPackSpareBytes = 1000000;
// How long a second writer waits for the lock before it only reads.
constexpr int kLockWaitMs = 500;
constexpr int kLockStepMs = 25;

std::vector<std::unique_ptr<TEntryRec>> &OpenStores()
{
    static std::vector<std::unique_ptr<TEntryRec>> stores;
    return stores;
}

QString StoreKey(const QString &fileName)
{
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

qint32 GetInt(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}

void PutInt(QByteArray &out, qint32 value)
{
    char b[4];
    qToLittleEndian<qint32>(value, b);
    out.append(b, 4);
}

// RAII for the Busy flag, so every error path unlocks.
class TEntryLock
{
public:
    explicit TEntryLock(TEntryRec *entry) : FEntry(entry) { LockEntry(FEntry); }
    ~TEntryLock() { UnlockEntry(FEntry); }
    TEntryLock(const TEntryLock &) = delete;
    TEntryLock &operator=(const TEntryLock &) = delete;

private:
    TEntryRec *FEntry;
};

} // namespace

TEntryRec *AcquireEntry(const QString &fileName)
{
    // Paths on Linux are case-sensitive, so the names are compared exactly.
    const QString key = StoreKey(fileName);
    for (const auto &e : OpenStores()) {
        if (e->FileName == key) {
            ++e->RefCount;
            e->Shared = true;
            return e.get();
        }
    }
    auto entry = std::make_unique<TEntryRec>();
    entry->FileName = key;
    entry->RefCount = 1;
    OpenStores().push_back(std::move(entry));
    return OpenStores().back().get();
}

void ReleaseEntry(TEntryRec *entry)
{
    auto &stores = OpenStores();
    if (entry->RefCount > 1) {
        --entry->RefCount;
        return;
    }
    for (auto it = stores.begin(); it != stores.end(); ++it) {
        if (it->get() == entry) {
            if (entry->LockHandle >= 0)
                ::close(entry->LockHandle);
            stores.erase(it);
            return;
        }
    }
}

void LockEntry(TEntryRec *entry)
{
    // Every write runs to its end on the user-interface thread, so a busy
    // entry means a write was entered again from inside another one (a
    // nested event loop); waiting there would stall the very write that
    // holds the lock.
    Q_ASSERT_X(!entry->Busy, "LockEntry", "re-entrant write of a cache file");
    if (entry->Busy)
        throw TStoreError("the cache file is busy with another write");
    entry->Busy = true;
}

void UnlockEntry(TEntryRec *entry)
{
    entry->Busy = false;
}

TFileSystem::TFileSystem(const QString &fileName) : TFileSystem(fileName, false)
{
}

TFileSystem::TFileSystem(const QString &fileName, bool inspectOnly) : FInspectOnly(inspectOnly)
{
    FEntry = AcquireEntry(fileName);
    FFileName = fileName;
    FStream.setFileName(fileName);
    try {
        Open();
    } catch (...) {
        FStream.close();
        ReleaseEntry(FEntry);
        FEntry = nullptr;
        throw;
    }
    FCurrentRecord = 0;
}

void TFileSystem::Open()
{
    TEntryLock lock(FEntry);
    struct stat st;
    if (::lstat(QFile::encodeName(FFileName).constData(), &st) != 0) {
        if (FInspectOnly)
            throw TStoreError("no such file: " + FFileName.toStdString());
        QFile create(FFileName);
        if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw TStoreError("cannot create " + FFileName.toStdString() + ": " + create.errorString().toStdString());
        // Header and empty first block in one write.
        const QByteArray empty(kHeaderBytes + kBlockBytes, '\0');
        const bool ok = create.write(empty) == empty.size() && create.flush();
        create.close();
        if (!ok) {
            QFile::remove(FFileName);
            throw TStoreError("cannot write " + FFileName.toStdString());
        }
    }
    OpenFile();
    FLoadedBlock = 0;
    ReadIndex();
    CheckDeletedCount();
    LoadBlock(1);
}

void TFileSystem::CheckDeletedCount()
{
    // Deletes count up from the header's figure: one too high would pass the
    // record count and make the file look damaged on its next open.
    int deleted = 0;
    const int blocks = BlockCount();
    for (int b = 1; b <= blocks; ++b) {
        LoadBlock(b);
        const int first = (b - 1) * kRecordsPerBlock + 1;
        for (int slot = 1; slot < kSlotsPerBlock && first + slot - 1 <= FRecordCount; ++slot)
            deleted += FBlock[2 * slot] == -1 ? 1 : 0;
    }
    if (deleted == FDeletedCount)
        return;
    FDeletedCount = deleted;
    WriteHeader();
}

bool TFileSystem::TakeWriterLock(int handle)
{
    if (FEntry->LockHandle >= 0)
        return true; // another store of this process holds it
    const int lock = ::dup(handle);
    if (lock < 0)
        return false;
    ::fcntl(lock, F_SETFD, FD_CLOEXEC);
    // Writes of another process end soon; a whole run of one does not, so
    // the wait is short and the store then reads only.
    for (int waited = 0;; waited += kLockStepMs) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            FEntry->LockHandle = lock;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockStepMs));
    }
    ::close(lock);
    return false;
}

TFileSystem::~TFileSystem()
{
    FStream.close();
    const bool last = FEntry->RefCount == 1;
    ReleaseEntry(FEntry);
    if (!last || FInspectOnly)
        return;
    // Another process (or store) may have added records since our last look.
    QFile check(FFileName);
    if (check.open(QIODevice::ReadOnly)) {
        const QByteArray header = check.read(4);
        check.close();
        if (header.size() == 4 && GetInt(header.constData()) == 0)
            QFile::remove(FFileName);
    }
}

void TFileSystem::OpenFile()
{
    // Only a regular file of its own: never through a link (it would be
    // another folder's cache), never a special file (it could block).
    const QByteArray name = QFile::encodeName(FFileName);
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    FReadOnly = false;
    int fd = FInspectOnly ? -1 : ::open(name.constData(), O_RDWR | flags);
    if (fd < 0) {
        fd = ::open(name.constData(), O_RDONLY | flags);
        if (fd < 0)
            throw TStoreError("cannot open " + FFileName.toStdString() + ": " + std::strerror(errno));
        FReadOnly = true;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw TStoreError(FFileName.toStdString() + " is not a regular file");
    }
    // A file with another name (a hard link, as "cp -al" makes) is also
    // another folder's cache: writing it would change that folder's records.
    if (!FReadOnly && (st.st_nlink > 1 || !TakeWriterLock(fd)))
        FReadOnly = true;
    if (!FStream.open(fd, FReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw TStoreError("cannot open " + FFileName.toStdString() + ": " + FStream.errorString().toStdString());
    }
    FLostChecked = FReadOnly;
}

QByteArray TFileSystem::ReadView(qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || offset + count > FFileSize)
        throw TStoreError("the cache file ends early");
    if (FWindowLength == 0 || offset < FWindowStart || offset + count > FWindowStart + FWindowLength) {
        // Read ahead only where reading goes on in file order (filling the
        // list); single records in another order (the thumbnails of the
        // rows on screen) are read alone.
        const bool onward = FWindowLength > 0 && offset >= FWindowStart && offset < FWindowStart + 2 * kWindowBytes;
        const qint64 n = onward || offset <= kHeaderBytes + kBlockBytes
                             ? qMax(count, qMin<qint64>(kWindowBytes, FFileSize - offset))
                             : count;
        // The buffer is kept between fills and grows to what is read: a
        // small cache never takes (and clears) the whole window.
        if (qint64(FWindow.size()) < n)
            FWindow.resize(size_t(n));
        FWindowLength = 0;
        qint64 done = 0;
        while (done < n) {
            const ssize_t got = ::pread(FStream.handle(), FWindow.data() + done, size_t(n - done), offset + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw TStoreError("the cache file ends early");
            done += got;
        }
        FWindowStart = offset;
        FWindowLength = n;
    }
    return QByteArray::fromRawData(FWindow.data() + (offset - FWindowStart), count);
}

QByteArray TFileSystem::ReadAt(qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || offset + count > FFileSize)
        throw TStoreError("the cache file ends early");
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(FStream.handle(), bytes.data() + done, size_t(count - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw TStoreError("the cache file ends early");
        done += got;
    }
    return bytes;
}

void TFileSystem::WriteAt(qint64 offset, const QByteArray &bytes)
{
    FWindowLength = 0;
    if (!FStream.seek(offset) || FStream.write(bytes) != bytes.size() || !FStream.flush())
        throw TStoreError("cannot write the cache file: " + FStream.errorString().toStdString());
    FFileSize = qMax(FFileSize, offset + bytes.size());
}

void TFileSystem::SyncFile()
{
    // Orders the rare block appends before the link that points at them.
    FStream.flush();
    ::fdatasync(FStream.handle());
}

void TFileSystem::ReadIndex()
{
    FWindowLength = 0;
    FFileSize = FStream.size();
    const qint64 fileSize = FFileSize;
    if (fileSize < kHeaderBytes + kBlockBytes)
        throw TStoreError("the cache file is too short");
    const QByteArray header = ReadAt(0, kHeaderBytes);
    const qint32 recordCount = GetInt(header.constData());
    const qint32 deletedCount = GetInt(header.constData() + 4);

    std::vector<qint64> offsets{kHeaderBytes};
    qint64 link = GetInt(ReadAt(kHeaderBytes, 4).constData());
    while (link != 0) {
        // Blocks are only ever appended, so each link points further on; that
        // also rules out loops.
        if (int(offsets.size()) >= kMaxBlocks)
            throw TStoreError("the cache file's index has too many blocks");
        // Blocks never overlap: a write into one must not change another.
        if (link < offsets.back() + kBlockBytes || link > fileSize - kBlockBytes)
            throw TStoreError("the cache file's index is damaged");
        offsets.push_back(link);
        link = GetInt(ReadAt(link, 4).constData());
    }
    if (recordCount < 0 || recordCount > qint64(offsets.size()) * kRecordsPerBlock || deletedCount < 0 ||
        deletedCount > recordCount)
        throw TStoreError("the cache file's header is damaged");
    FRecordCount = recordCount;
    FDeletedCount = deletedCount;
    FBlockOffsets = std::move(offsets);
}

void TFileSystem::LoadBlock(int block)
{
    if (block == FLoadedBlock && !FEntry->Shared)
        return;
    // Only another store of this process changes the index behind our back
    // (other processes are not guarded against); alone, the index read at
    // open and kept by our own writes is the file's.
    if (FEntry->Shared || FLoadedBlock == 0)
        ReadIndex();
    if (block < 1 || block > BlockCount())
        throw TStoreError("the cache file's index is damaged");
    const QByteArray bytes = ReadView(FBlockOffsets[block - 1], kBlockBytes);
    for (int i = 0; i < kSlotsPerBlock * 2; ++i)
        FBlock[i] = GetInt(bytes.constData() + 4 * i);
    FLoadedBlock = block;
}

void TFileSystem::StoreBlock()
{
    if (FReadOnly)
        return;
    QByteArray bytes;
    bytes.reserve(kBlockBytes);
    for (qint32 v : FBlock)
        PutInt(bytes, v);
    WriteAt(FBlockOffsets[FLoadedBlock - 1], bytes);
}

void TFileSystem::WriteHeader()
{
    if (FReadOnly)
        return;
    QByteArray bytes;
    PutInt(bytes, FRecordCount);
    PutInt(bytes, FDeletedCount);
    WriteAt(0, bytes);
}

int TFileSystem::Locate(int recordNo)
{
    if (recordNo < 1 || recordNo > FRecordCount)
        return -1;
    LoadBlock((recordNo - 1) / kRecordsPerBlock + 1);
    // LoadBlock may have re-read a header that another store changed.
    if (recordNo > FRecordCount)
        return -1;
    return (recordNo - 1) % kRecordsPerBlock + 1;
}

void TFileSystem::AppendBlock()
{
    if (FReadOnly)
        return;
    if (BlockCount() >= kMaxBlocks)
        throw TStoreError("the cache file is full");
    LoadBlock(BlockCount());
    const qint64 end = FFileSize;
    if (end + kBlockBytes > kMaxFileSize)
        throw TStoreError("the cache file is full");
    // The empty block must be in the file before the link that points at it.
    WriteAt(end, QByteArray(kBlockBytes, '\0'));
    SyncFile();
    FBlock[0] = qint32(end);
    StoreBlock();
    SyncFile();
    FBlockOffsets.push_back(end);
    FLoadedBlock = BlockCount();
    FBlock.fill(0);
}

TFileSystem::TSlotState TFileSystem::CheckSlot(int slot, qint64 fileSize) const
{
    const qint64 offset = FBlock[2 * slot];
    const qint64 length = FBlock[2 * slot + 1];
    if (offset == -1)
        return TSlotState::Deleted;
    // A slot that was never filled, or whose bytes did not reach the file
    // before a crash, loses its record but not the file.
    if (offset == 0 || (offset >= kHeaderBytes + kBlockBytes && length >= 0 && offset + length > fileSize))
        return TSlotState::Lost;
    if (offset < kHeaderBytes + kBlockBytes || length < 0)
        throw TStoreError("the cache file's index is damaged");
    return TSlotState::Live;
}

void TFileSystem::DeleteLostSlots()
{
    if (FLostChecked)
        return;
    FLostChecked = true;
    // A slot whose record was cut off by a crash points past the end of the
    // file; records appended now would land where it points and, once the
    // file is long enough, read as an overlap. Mark such slots deleted first.
    const int blocks = BlockCount();
    for (int b = 1; b <= blocks; ++b) {
        LoadBlock(b);
        const int first = (b - 1) * kRecordsPerBlock + 1;
        bool changed = false;
        for (int slot = 1; slot < kSlotsPerBlock && first + slot - 1 <= FRecordCount; ++slot) {
            const qint64 offset = FBlock[2 * slot];
            if (offset > 0 && CheckSlot(slot, FFileSize) == TSlotState::Lost) {
                FBlock[2 * slot] = -1;
                ++FDeletedCount;
                changed = true;
            }
        }
        if (changed) {
            StoreBlock();
            WriteHeader();
        }
    }
}

int TFileSystem::AddRecord(void *data)
{
    if (FReadOnly)
        return -1;
    TEntryLock lock(FEntry);
    DeleteLostSlots();
    if (!SaveRecord)
        throw TStoreError("SaveRecord procedure not assigned.");
    // Another store on the file may have appended since our last look.
    if (FEntry->Shared)
        ReadIndex();
    const int n = FRecordCount + 1;
    if (n > kMaxRecords)
        return -1;
    FWriteBuffer.clear();
    SaveRecord(*this, data);
    const QByteArray bytes = std::exchange(FWriteBuffer, {});

    // The slot follows from the number; this also overwrites a slot that a
    // crash left filled behind the header's count.
    const int block = (n - 1) / kRecordsPerBlock + 1;
    const int slot = (n - 1) % kRecordsPerBlock + 1;
    if (block > BlockCount())
        AppendBlock();
    else
        LoadBlock(block);
    const qint64 p = FFileSize;
    if (p + bytes.size() > kMaxFileSize)
        return -1;
    WriteAt(p, bytes);
    FBlock[2 * slot] = qint32(p);
    FBlock[2 * slot + 1] = qint32(bytes.size());
    StoreBlock();
    FRecordCount = n;
    WriteHeader();
    FCurrentRecord = n;
    return n;
}

bool TFileSystem::ReadRecord(void *data, int recordNo)
{
    const int slot = Locate(recordNo);
    if (slot < 0)
        return false;
    FCurrentRecord = recordNo;
    if (CheckSlot(slot, FFileSize) != TSlotState::Live)
        return false;
    if (!LoadRecord)
        throw TStoreError("LoadRecord procedure not assigned.");
    // The length was checked against the file's size, so this allocation is
    // bounded by what is really there.
    FRecordData = ReadView(FBlock[2 * slot], FBlock[2 * slot + 1]);
    FReadPos = 0;
    struct TClear {
        TFileSystem *Store;
        ~TClear() { Store->FRecordData.clear(); }
    } clear{this};
    LoadRecord(*this, data);
    return true;
}

void TFileSystem::DeleteRecord(int recordNo)
{
    if (FReadOnly) {
        FCurrentRecord = recordNo;
        return;
    }
    const int slot = Locate(recordNo);
    if (slot < 0)
        return;
    FCurrentRecord = recordNo;
    if (FBlock[2 * slot] == -1)
        return;
    TEntryLock lock(FEntry);
    DeleteLostSlots();
    if (Locate(recordNo) != slot || FBlock[2 * slot] == -1)
        return;
    FBlock[2 * slot] = -1;
    StoreBlock();
    ++FDeletedCount;
    WriteHeader();
}

int TFileSystem::FirstRecord(void *data)
{
    FCurrentRecord = 0;
    FIterationEnd = 0;
    return NextRecord(data);
}

int TFileSystem::NextRecord(void *data)
{
    // Deleted and lost records are passed over alike.
    while (true) {
        ++FCurrentRecord;
        if (FCurrentRecord > FRecordCount)
            return -1;
        const int slot = Locate(FCurrentRecord);
        if (slot < 0)
            return -1;
        if (CheckSlot(slot, FFileSize) != TSlotState::Live)
            continue;
        if (FBlock[2 * slot] < FIterationEnd)
            throw TStoreError("the cache file's records overlap");
        FIterationEnd = qint64(FBlock[2 * slot]) + FBlock[2 * slot + 1];
        const int n = FCurrentRecord;
        return ReadRecord(data, n) ? n : -1;
    }
}

bool TFileSystem::Pack()
{
    if (FReadOnly || FRecordCount == 0 || FDeletedCount == 0 || FEntry->RefCount > 1)
        return false;
    const QStorageInfo volume(QFileInfo(FFileName).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() < FFileSize + kPackSpareBytes)
        return false;

    TEntryLock lock(FEntry);
    // A hidden name of our own, made exclusively: no file of the user's can
    // have it, and none is ever removed here.
    const QFileInfo info(FFileName);
    QByteArray tempName = QFile::encodeName(info.absolutePath() + u"/."_s + info.fileName() + u"-XXXXXX"_s);
    const int handle = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (handle < 0)
        return false;
    struct stat st;
    if (::fstat(FStream.handle(), &st) == 0)
        ::fchmod(handle, st.st_mode & 0777); // mkostemp makes it private
    bool packed = false;
    try {
        packed = PackInto(handle);
    } catch (const TStoreError &) {
        packed = false;
    }
    if (!packed) {
        ::unlink(tempName.constData());
        return false;
    }
    // The packed copy replaces the file in one step, so a crash leaves
    // either the old file or the new one, never a mixture.
    FStream.close();
    const bool renamed = std::rename(tempName.constData(), QFile::encodeName(FFileName).constData()) == 0;
    if (!renamed) {
        ::unlink(tempName.constData());
    } else if (FEntry->LockHandle >= 0) {
        // The lock was on the old file; the new one is locked when opened.
        ::close(FEntry->LockHandle);
        FEntry->LockHandle = -1;
    }
    OpenFile();
    FLoadedBlock = 0;
    ReadIndex();
    LoadBlock(1);
    FCurrentRecord = 0;
    return renamed;
}

bool TFileSystem::PackInto(int handle)
{
    QFile temp;
    if (!temp.open(handle, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return false;
    }
    ReadIndex();
    const qint64 fileSize = FFileSize;
    QByteArray header;
    PutInt(header, qMax(0, FRecordCount - FDeletedCount));
    PutInt(header, 0);
    std::array<qint32, kSlotsPerBlock * 2> block{};
    qint64 blockOffset = kHeaderBytes;
    qint64 end = kHeaderBytes + kBlockBytes;
    auto writeAt = [&temp](qint64 offset, const QByteArray &bytes) {
        if (!temp.seek(offset) || temp.write(bytes) != bytes.size())
            throw TStoreError("cannot write the packed cache file");
    };
    auto blockBytes = [&block] {
        QByteArray bytes;
        bytes.reserve(kBlockBytes);
        for (qint32 v : block)
            PutInt(bytes, v);
        return bytes;
    };
    writeAt(0, header);
    writeAt(kHeaderBytes, QByteArray(kBlockBytes, '\0'));
    int live = 0;
    qint64 previousEnd = 0;
    for (int n = 1; n <= FRecordCount; ++n) {
        const int slot = Locate(n);
        if (slot < 0 || CheckSlot(slot, fileSize) != TSlotState::Live)
            continue;
        if (FBlock[2 * slot] < previousEnd)
            throw TStoreError("the cache file's records overlap");
        previousEnd = qint64(FBlock[2 * slot]) + FBlock[2 * slot + 1];
        ++live;
        const int t = (live - 1) % kRecordsPerBlock + 1;
        if (t == 1 && live > 1) {
            block[0] = qint32(end);
            writeAt(blockOffset, blockBytes());
            block.fill(0);
            blockOffset = end;
            writeAt(end, QByteArray(kBlockBytes, '\0'));
            end += kBlockBytes;
        }
        const QByteArray record = ReadAt(FBlock[2 * slot], FBlock[2 * slot + 1]);
        block[2 * t] = qint32(end);
        block[2 * t + 1] = qint32(record.size());
        writeAt(end, record);
        end += record.size();
    }
    // Lost records are not counted in the header of the copy.
    QByteArray fixedHeader;
    PutInt(fixedHeader, live);
    PutInt(fixedHeader, 0);
    writeAt(0, fixedHeader);
    writeAt(blockOffset, blockBytes());
    if (!temp.flush() || ::fsync(temp.handle()) != 0)
        return false;
    temp.close();
    return true;
}

void TFileSystem::WriteInteger(qint32 value)
{
    PutInt(FWriteBuffer, value);
}

void TFileSystem::WriteByte(quint8 value)
{
    FWriteBuffer.append(char(value));
}

void TFileSystem::WriteDouble(double value)
{
    char b[8];
    qToLittleEndian<double>(value, b);
    FWriteBuffer.append(b, 8);
}

void TFileSystem::WriteString(const QByteArray &text)
{
    WriteInteger(qint32(text.size()));
    FWriteBuffer.append(text);
}

void TFileSystem::WriteStrings(const std::optional<QList<QByteArray>> &lines)
{
    if (!lines) {
        WriteInteger(0);
        return;
    }
    WriteInteger(qint32(lines->size()));
    for (const QByteArray &line : *lines)
        WriteString(line);
}

void TFileSystem::WriteBuffer(const QByteArray &bytes)
{
    if (FReadOnly)
        return;
    FWriteBuffer.append(bytes);
}

qint32 TFileSystem::ReadInteger()
{
    if (RecordBytesLeft() < 4)
        throw TStoreError("record ends early");
    const qint32 v = GetInt(FRecordData.constData() + FReadPos);
    FReadPos += 4;
    return v;
}

quint8 TFileSystem::ReadByte()
{
    if (RecordBytesLeft() < 1)
        throw TStoreError("record ends early");
    return quint8(FRecordData.at(FReadPos++));
}

double TFileSystem::ReadDouble()
{
    if (RecordBytesLeft() < 8)
        throw TStoreError("record ends early");
    const double v = qFromLittleEndian<double>(FRecordData.constData() + FReadPos);
    FReadPos += 8;
    return v;
}

QByteArray TFileSystem::ReadString()
{
    const qint32 n = ReadInteger();
    if (n <= 0)
        return {};
    if (n > RecordBytesLeft())
        throw TStoreError("record ends early");
    // A copy: the record's bytes are a view of the read window.
    QByteArray text(FRecordData.constData() + FReadPos, n);
    FReadPos += n;
    return text;
}

void TFileSystem::ReadStrings(QList<QByteArray> &lines)
{
    const qint32 count = ReadInteger();
    if (count <= 0)
        return;
    // Each string takes at least its 4-byte length.
    if (count > RecordBytesLeft() / 4)
        throw TStoreError("record ends early");
    lines.reserve(lines.size() + count);
    for (qint32 i = 0; i < count; ++i)
        lines.append(ReadString());
}

QByteArray TFileSystem::ReadBuffer(qint64 count)
{
    if (count <= 0)
        return {};
    count = qMin(count, RecordBytesLeft());
    QByteArray bytes(FRecordData.constData() + FReadPos, count);
    FReadPos += count;
    return bytes;
}

void TFileSystem::Skip(qint64 count)
{
    if (count > 0)
        FReadPos += qMin(count, RecordBytesLeft());
}
