// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A problem with an archive, in English for reports and the command line and
// in the window's language for the status bar.
struct TArchiveMessage {
    QString English;
    QString Text;
    bool IsEmpty() const { return English.isEmpty(); }
    TArchiveMessage &operator+=(const TArchiveMessage &more);
};

// What the archive knows of one received URL.
struct TArchiveEntry {
    QString Name; // the file's name in the folder
    qint64 Size = -1;
    QByteArray ETag; // validators of the answer it came with
    QByteArray LastModified;
    QByteArray Sha256; // of the content; empty when not known (not worked out yet, see HasSize)

    bool operator==(const TArchiveEntry &) const = default;
};

// The download archive of one target folder: which URLs it received, with
// size, validators and content hash, in an SQLite file beside the files
// (".lumigrab-archive.sqlite"), so it goes where the folder goes. WAL mode;
// changes are gathered in a transaction that Commit ends (a commit per file
// would cost a harvest several times more): a run killed at any moment leaves
// the archive whole, missing at most the changes not yet committed.
//
// Not thread-safe; one object per folder and thread.
class TDownloadArchive
{
public:
    static const QString kFileName;
    // How long a run waits for a lock held by another run: at the start of a
    // run, then for each change.
    static constexpr int kOpenBusyMs = 1000;
    static constexpr int kWriteBusyMs = 1000;
    // Changes gathered before Add commits them itself.
    static constexpr int kBatch = 1024;

    // Opens the archive of folder, creating it when missing. nullptr when it
    // cannot be used in this run (locked by another run, folder not writable),
    // with the reason in `message`. A damaged archive is renamed with a
    // ".damaged-<time>" suffix and a new one started; `message` says so.
    static std::unique_ptr<TDownloadArchive> Open(const QString &folder, TArchiveMessage *message,
                                                  int busyMs = kOpenBusyMs);
    ~TDownloadArchive(); // commits
    TDownloadArchive(const TDownloadArchive &) = delete;
    TDownloadArchive &operator=(const TDownloadArchive &) = delete;

    // Lookups; nullopt when unknown or when the archive failed (Failed()).
    std::optional<TArchiveEntry> Find(const QByteArray &url);
    std::optional<TArchiveEntry> FindContent(const QByteArray &sha256);
    // Content can only be here already when a file of its size is. A harvest
    // of small files would spend a good part of its time hashing them all, so
    // a hash is worked out when a second file of one size comes: HashUnhashed
    // fills in the hashes of the entries of that size that have none, from the
    // files hashOf reads (an empty result leaves the entry as it is).
    bool HasSize(qint64 size);
    bool HashUnhashed(qint64 size, const std::function<QByteArray(const QString &name)> &hashOf);
    // Records url (replacing what was known of it); false when the archive failed.
    bool Add(const QByteArray &url, const TArchiveEntry &entry);
    // Changes not committed yet; Commit makes them last.
    bool Pending() const { return FInTransaction; }
    bool Commit();

    // Whether it knew any URL when opened: a run that starts with an empty
    // archive finds in it only what it added itself.
    bool HadEntries() const { return FHadEntries; }
    bool Failed() const { return !FError.IsEmpty(); }
    // Why it failed, with "this run goes on without it".
    const TArchiveMessage &Error() const { return FError; }
    const QString &Path() const { return FPath; }

private:
    TDownloadArchive() = default;
    bool Prepare();
    std::optional<TArchiveEntry> Lookup(sqlite3_stmt *statement, const QByteArray &key);
    bool Begin();
    void SetError(int code);

    sqlite3 *FDb = nullptr;
    sqlite3_stmt *FFind = nullptr;
    sqlite3_stmt *FFindContent = nullptr;
    sqlite3_stmt *FAdd = nullptr;
    sqlite3_stmt *FHasSize = nullptr;
    sqlite3_stmt *FUnhashed = nullptr;
    sqlite3_stmt *FSetHash = nullptr;
    bool FInTransaction = false;
    bool FHadEntries = false;
    int FPending = 0;
    QString FPath;
    TArchiveMessage FError;
};
