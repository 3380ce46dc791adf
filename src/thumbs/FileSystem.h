// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// A store error: the file cannot be opened, or it is damaged.
class TStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One file opened by store objects of this process.
struct TEntryRec {
    QString FileName; // absolute, cleaned path
    qint32 RefCount = 0;
    bool Shared = false; // a second store object has opened the file at some time
    bool Busy = false;   // a store object is writing the file
    int LockHandle = -1; // holds the advisory lock that makes the stores of this process the file's writer
};

// The process-wide table of open store files (user-interface thread only).
TEntryRec *AcquireEntry(const QString &fileName);
void ReleaseEntry(TEntryRec *entry);
// Writes never nest: a busy entry is a program error (asserted) and a
// TStoreError.
void LockEntry(TEntryRec *entry);
void UnlockEntry(TEntryRec *entry);

// A small record store in one file: records are opaque runs of bytes that the
// owner's hooks write and read, appended at the end, numbered from 1 and
// marked deleted in index blocks of 99 slots (slot 0 links the next block).
//
// Layout (all integers 32-bit little-endian): RecordCount, DeletedCount, the
// first 800-byte index block at 8, then records and further blocks.
//
// One process writes a file at a time: the stores of a process share an
// advisory lock (flock) on it while they have it open; a store that does not
// get it within a short wait only reads. A file with more than one name (a
// hard link) is another folder's too and is only read.
//
// Nothing read from the file is trusted: lengths and links are checked against
// the file's size before use, and a header or chain that does not fit throws
// TStoreError. Writes go record bytes first, then the index slot, then the
// header, so a write cut short leaves a file that still opens; a record whose
// bytes never reached the file reads as lost (skipped), not as damage.
class TFileSystem final
{
public:
    using TRecordProc = std::function<void(TFileSystem &store, void *data)>;

    static constexpr int kSlotsPerBlock = 100;
    static constexpr int kRecordsPerBlock = 99;
    static constexpr int kBlockBytes = kSlotsPerBlock * 8;
    static constexpr int kHeaderBytes = 8;
    static constexpr int kMaxBlocks = 1000;
    static constexpr int kMaxRecords = kMaxBlocks * kRecordsPerBlock;

    // Opens or creates the file; read-only when it exists but cannot be
    // written, has other names, or another process writes it. Throws TStoreError when it can be neither opened nor created,
    // or when its header or index chain is damaged.
    explicit TFileSystem(const QString &fileName);
    // Opens an existing file only for reading and never deletes it (for
    // looking at a file without changing it).
    TFileSystem(const QString &fileName, bool inspectOnly);
    // Deletes the file when it holds no record numbers and no other store
    // object of the process has it open.
    ~TFileSystem();
    TFileSystem(const TFileSystem &) = delete;
    TFileSystem &operator=(const TFileSystem &) = delete;

    TRecordProc SaveRecord;
    TRecordProc LoadRecord;

    // Appends a record written by SaveRecord and returns its number (also
    // CurrentRecord); -1 when nothing was written (read-only, full, or the
    // write failed).
    int AddRecord(void *data);
    // False when the number is out of range, deleted, or the record is lost.
    bool ReadRecord(void *data, int recordNo);
    void DeleteRecord(int recordNo);
    // Live records in number order; -1 at the end. Records are appended in
    // number order, so each starts behind the one before; records that
    // overlap are damage (TStoreError), which also bounds the bytes read in
    // one pass to the file's size.
    int FirstRecord(void *data);
    int NextRecord(void *data);
    // Rewrites the file without deleted records (renumbering them); true when
    // it packed.
    bool Pack();

    QString FileName() const { return FFileName; }
    int RecordCount() const { return FRecordCount; }
    int DeletedCount() const { return FDeletedCount; }
    int CurrentRecord() const { return FCurrentRecord; }
    int BlockCount() const { return int(FBlockOffsets.size()); }
    bool ReadOnly() const { return FReadOnly; }
    const TEntryRec *Entry() const { return FEntry; }

    // Field writers, only inside SaveRecord.
    void WriteInteger(qint32 value);
    void WriteByte(quint8 value);
    void WriteDouble(double value);
    void WriteString(const QByteArray &text);
    void WriteStrings(const std::optional<QList<QByteArray>> &lines); // absent: count 0
    void WriteBuffer(const QByteArray &bytes);

    // Field readers, only inside LoadRecord. Reading past the record's end
    // throws TStoreError, except ReadBuffer and Skip, which stop at the end.
    qint32 ReadInteger();
    quint8 ReadByte();
    double ReadDouble();
    QByteArray ReadString();
    // A count of 0 or less leaves `lines` untouched.
    void ReadStrings(QList<QByteArray> &lines);
    QByteArray ReadBuffer(qint64 count);
    void Skip(qint64 count);
    qint64 RecordBytesLeft() const { return FRecordData.size() - FReadPos; }

private:
    enum class TSlotState { Live, Deleted, Lost };

    void Open();
    void OpenFile();
    void ReadIndex();
    // Sets a deleted count that disagrees with the slots right.
    void CheckDeletedCount();
    // The advisory lock of the file's one writer; false when another
    // process keeps it beyond a short wait.
    bool TakeWriterLock(int handle);
    void LoadBlock(int block);
    void StoreBlock();
    int Locate(int recordNo);
    void AppendBlock();
    void WriteHeader();
    void DeleteLostSlots();
    TSlotState CheckSlot(int slot, qint64 fileSize) const;
    void WriteAt(qint64 offset, const QByteArray &bytes);
    QByteArray ReadAt(qint64 offset, qint64 count);
    // The bytes inside the read window, valid until the next read or write.
    QByteArray ReadView(qint64 offset, qint64 count);
    void SyncFile();
    bool PackInto(int handle);

    QFile FStream;
    QString FFileName;
    qint64 FFileSize = 0;      // as of the last index read or own write
    std::vector<char> FWindow; // read-ahead: records are mostly read in file order
    qint64 FWindowStart = 0;
    qint64 FWindowLength = 0; // 0: nothing read ahead
    TEntryRec *FEntry = nullptr;
    int FRecordCount = 0;
    int FDeletedCount = 0;
    std::vector<qint64> FBlockOffsets; // block b at index b - 1
    std::array<qint32, kSlotsPerBlock * 2> FBlock{};
    int FLoadedBlock = 0;
    int FCurrentRecord = 0;
    qint64 FIterationEnd = 0; // end of the last record that NextRecord read
    bool FReadOnly = false;
    bool FInspectOnly = false;
    bool FLostChecked = false; // slots cut off by a crash were marked deleted

    QByteArray FWriteBuffer; // the record being written by SaveRecord
    QByteArray FRecordData;  // the record being read by LoadRecord
    qint64 FReadPos = 0;
};
