// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/DownloadArchive.h"

#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

const QString TDownloadArchive::kFileName = u".lumigrab-archive.sqlite"_s;

namespace {

constexpr char kSchema[] = "CREATE TABLE IF NOT EXISTS files("
                           " url BLOB PRIMARY KEY NOT NULL,"
                           " name TEXT NOT NULL,"
                           " size INTEGER NOT NULL,"
                           " etag BLOB NOT NULL,"
                           " modified BLOB NOT NULL,"
                           " sha256 BLOB NOT NULL,"
                           " received INTEGER NOT NULL) WITHOUT ROWID;"
                           "CREATE INDEX IF NOT EXISTS files_sha256 ON files(sha256);"
                           "CREATE INDEX IF NOT EXISTS files_size_sha256 ON files(size, sha256);";

enum class TOpen { Ok, Damaged, Locked, Failed };

bool IsDamage(int code)
{
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT || code == SQLITE_SCHEMA ||
           code == SQLITE_ERROR;
}

bool IsLock(int code)
{
    code &= 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

TOpen Classify(int code)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return TOpen::Ok;
    if (IsLock(code))
        return TOpen::Locked;
    return IsDamage(code) ? TOpen::Damaged : TOpen::Failed;
}

TOpen Exec(sqlite3 *db, const char *sql)
{
    return Classify(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// The whole file is read, so that a truncated or scrambled one shows now and
// not halfway through a run.
TOpen Check(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            code = text && qstrcmp(text, "ok") == 0 ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(statement);
    return Classify(code);
}

QByteArray Column(sqlite3_stmt *statement, int column)
{
    const void *data = sqlite3_column_blob(statement, column);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(statement, column));
}

// One message in both tongues; %s placeholders in both texts.
TArchiveMessage Say(const QString &key, const QString &english, const QString &german,
                    std::initializer_list<QString> values)
{
    return {FillPlaceholders(english, u"%s", values), FillPlaceholders(GetText(key, german), u"%s", values)};
}

TArchiveMessage GoesOnWithout()
{
    return Say(u"ArchiveGoesOn"_s, u"this run goes on without it"_s, u"dieser Lauf geht ohne es weiter"_s, {});
}

// Renames the archive and its WAL files with one suffix; the name of the
// archive set aside, empty when it could not be moved.
QString SetAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = path + u".damaged-"_s + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + u".damaged-"_s + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, aside))
        return {};
    // A WAL left beside a new archive would be played into it.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s}) {
        if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
            QFile::remove(path + suffix);
    }
    return aside;
}

} // namespace

TArchiveMessage &TArchiveMessage::operator+=(const TArchiveMessage &more)
{
    if (IsEmpty()) {
        *this = more;
    } else if (!more.IsEmpty()) {
        English += u"; "_s + more.English;
        Text += u"; "_s + more.Text;
    }
    return *this;
}

std::unique_ptr<TDownloadArchive> TDownloadArchive::Open(const QString &folder, TArchiveMessage *message, int busyMs)
{
    const QString path = QDir(folder.isEmpty() ? u"."_s : folder).filePath(kFileName);
    TArchiveMessage note;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<TDownloadArchive> archive(new TDownloadArchive);
        archive->FPath = path;
        const QByteArray name = QFile::encodeName(path);
        int code = sqlite3_open_v2(
            name.constData(), &archive->FDb,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
        TOpen state = Classify(code);
        if (state == TOpen::Ok) {
            sqlite3_busy_timeout(archive->FDb, busyMs);
            sqlite3_extended_result_codes(archive->FDb, 0);
            state = Exec(archive->FDb, "PRAGMA journal_mode=WAL");
        }
        if (state == TOpen::Ok)
            state = Exec(archive->FDb, "PRAGMA synchronous=NORMAL");
        // A checkpoint syncs the disk, and a busy disk holds every transfer
        // meanwhile: a harvest of some thousand files takes none until the
        // archive is closed (the log stays below 64 MB).
        if (state == TOpen::Ok)
            state = Exec(archive->FDb, "PRAGMA wal_autocheckpoint=16384");
        if (state == TOpen::Ok)
            state = Check(archive->FDb);
        // A write at once: a lock held by another run shows here, not at the first file.
        if (state == TOpen::Ok)
            state = Exec(archive->FDb, "BEGIN IMMEDIATE");
        if (state == TOpen::Ok) {
            state = Exec(archive->FDb, kSchema);
            const TOpen committed = Exec(archive->FDb, state == TOpen::Ok ? "COMMIT" : "ROLLBACK");
            if (state == TOpen::Ok)
                state = committed;
        }
        if (state == TOpen::Ok && !archive->Prepare())
            state = TOpen::Damaged; // a database of that name, but not ours
        if (state == TOpen::Ok) {
            sqlite3_stmt *any = nullptr;
            if (sqlite3_prepare_v2(archive->FDb, "SELECT 1 FROM files LIMIT 1", -1, &any, nullptr) == SQLITE_OK)
                archive->FHadEntries = sqlite3_step(any) == SQLITE_ROW;
            sqlite3_finalize(any);
        }
        if (state == TOpen::Ok) {
            sqlite3_busy_timeout(archive->FDb, kWriteBusyMs);
            if (message)
                *message = note;
            return archive;
        }
        const QString reason = archive->FDb ? QString::fromUtf8(sqlite3_errmsg(archive->FDb)) : QString();
        archive.reset(); // closes the file before it is moved
        if (state == TOpen::Damaged && attempt == 0) {
            const QString aside = SetAside(path);
            if (!aside.isEmpty()) {
                note = Say(u"ArchiveDamaged"_s,
                           u"download archive %s is damaged (%s); it was set aside as %s and a new one started"_s,
                           u"Das Download-Archiv %s ist beschädigt (%s); es wurde als %s beiseitegelegt und ein "
                           u"neues begonnen"_s,
                           {path, reason, QFileInfo(aside).fileName()});
                continue;
            }
        }
        if (message) {
            TArchiveMessage why = state == TOpen::Locked
                                      ? Say(u"ArchiveLocked"_s, u"download archive %s is in use by another run"_s,
                                            u"Das Download-Archiv %s wird von einem anderen Lauf benutzt"_s, {path})
                                      : Say(u"ArchiveUnusable"_s, u"download archive %s cannot be used (%s)"_s,
                                            u"Das Download-Archiv %s kann nicht benutzt werden (%s)"_s, {path, reason});
            why += GoesOnWithout();
            note += why;
            *message = note;
        }
        return nullptr;
    }
    return nullptr;
}

TDownloadArchive::~TDownloadArchive()
{
    Commit();
    sqlite3_finalize(FFind);
    sqlite3_finalize(FFindContent);
    sqlite3_finalize(FAdd);
    sqlite3_finalize(FHasSize);
    sqlite3_finalize(FUnhashed);
    sqlite3_finalize(FSetHash);
    sqlite3_close(FDb);
}

bool TDownloadArchive::Prepare()
{
    return sqlite3_prepare_v2(FDb, "SELECT name, size, etag, modified, sha256 FROM files WHERE url = ?", -1, &FFind,
                              nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(FDb,
                              "SELECT name, size, etag, modified, sha256 FROM files WHERE sha256 = ? "
                              "AND length(sha256) > 0 LIMIT 1",
                              -1, &FFindContent, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(FDb,
                              "INSERT OR REPLACE INTO files(url, name, size, etag, modified, sha256, received) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?)",
                              -1, &FAdd, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(FDb, "SELECT 1 FROM files WHERE size = ? LIMIT 1", -1, &FHasSize, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(FDb, "SELECT url, name FROM files WHERE size = ? AND sha256 = x''", -1, &FUnhashed,
                              nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(FDb, "UPDATE files SET sha256 = ? WHERE url = ?", -1, &FSetHash, nullptr) == SQLITE_OK;
}

void TDownloadArchive::SetError(int code)
{
    FError = IsLock(code)
                 ? Say(u"ArchiveLocked"_s, u"download archive %s is in use by another run"_s,
                       u"Das Download-Archiv %s wird von einem anderen Lauf benutzt"_s, {FPath})
                 : Say(u"ArchiveFailed"_s, u"download archive %s failed (%s)"_s,
                       u"Das Download-Archiv %s hat versagt (%s)"_s, {FPath, QString::fromUtf8(sqlite3_errmsg(FDb))});
    FError += GoesOnWithout();
}

std::optional<TArchiveEntry> TDownloadArchive::Lookup(sqlite3_stmt *statement, const QByteArray &key)
{
    if (Failed())
        return std::nullopt;
    sqlite3_reset(statement);
    sqlite3_bind_blob(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(statement);
    std::optional<TArchiveEntry> found;
    if (code == SQLITE_ROW) {
        TArchiveEntry entry;
        entry.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        entry.Size = sqlite3_column_int64(statement, 1);
        entry.ETag = Column(statement, 2);
        entry.LastModified = Column(statement, 3);
        entry.Sha256 = Column(statement, 4);
        found = entry;
    } else if (code != SQLITE_DONE) {
        SetError(code);
    }
    sqlite3_reset(statement);
    return found;
}

std::optional<TArchiveEntry> TDownloadArchive::Find(const QByteArray &url)
{
    return Lookup(FFind, url);
}

std::optional<TArchiveEntry> TDownloadArchive::FindContent(const QByteArray &sha256)
{
    if (sha256.isEmpty())
        return std::nullopt;
    return Lookup(FFindContent, sha256);
}

bool TDownloadArchive::HasSize(qint64 size)
{
    if (Failed())
        return false;
    sqlite3_reset(FHasSize);
    sqlite3_bind_int64(FHasSize, 1, size);
    const int code = sqlite3_step(FHasSize);
    sqlite3_reset(FHasSize);
    if (code != SQLITE_ROW && code != SQLITE_DONE)
        SetError(code);
    return code == SQLITE_ROW;
}

bool TDownloadArchive::HashUnhashed(qint64 size, const std::function<QByteArray(const QString &name)> &hashOf)
{
    if (Failed())
        return false;
    std::vector<std::pair<QByteArray, QString>> rows;
    sqlite3_reset(FUnhashed);
    sqlite3_bind_int64(FUnhashed, 1, size);
    int code;
    while ((code = sqlite3_step(FUnhashed)) == SQLITE_ROW)
        rows.emplace_back(Column(FUnhashed, 0),
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(FUnhashed, 1))));
    sqlite3_reset(FUnhashed);
    if (code != SQLITE_DONE) {
        SetError(code);
        return false;
    }
    for (const auto &[url, name] : rows) {
        const QByteArray sha256 = hashOf(name);
        if (sha256.isEmpty() || !Begin())
            continue;
        sqlite3_reset(FSetHash);
        sqlite3_bind_blob(FSetHash, 1, sha256.constData(), int(sha256.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(FSetHash, 2, url.isNull() ? "" : url.constData(), int(url.size()), SQLITE_TRANSIENT);
        code = sqlite3_step(FSetHash);
        sqlite3_reset(FSetHash);
        if (code != SQLITE_DONE) {
            SetError(code);
            return false;
        }
        ++FPending;
    }
    return !Failed();
}

bool TDownloadArchive::Begin()
{
    if (FInTransaction)
        return true;
    const int begun = sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (begun != SQLITE_OK) {
        SetError(begun);
        return false;
    }
    FInTransaction = true;
    return true;
}

bool TDownloadArchive::Add(const QByteArray &url, const TArchiveEntry &entry)
{
    if (Failed() || !Begin())
        return false;
    const auto blob = [this](int column, const QByteArray &value) {
        // An empty QByteArray has no data pointer; SQLite would store NULL.
        sqlite3_bind_blob(FAdd, column, value.isNull() ? "" : value.constData(), int(value.size()), SQLITE_TRANSIENT);
    };
    sqlite3_reset(FAdd);
    blob(1, url);
    const QByteArray name = entry.Name.toUtf8();
    sqlite3_bind_text(FAdd, 2, name.isNull() ? "" : name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(FAdd, 3, entry.Size);
    blob(4, entry.ETag);
    blob(5, entry.LastModified);
    blob(6, entry.Sha256);
    sqlite3_bind_int64(FAdd, 7, QDateTime::currentSecsSinceEpoch());
    const int code = sqlite3_step(FAdd);
    sqlite3_reset(FAdd);
    if (code != SQLITE_DONE) {
        SetError(code);
        return false;
    }
    return ++FPending < kBatch || Commit();
}

bool TDownloadArchive::Commit()
{
    if (!FInTransaction)
        return !Failed();
    FInTransaction = false;
    FPending = 0;
    const int code = sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        return !Failed();
    SetError(code);
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
