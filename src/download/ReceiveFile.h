// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QString>

#include "download/Sha256.h"

struct TPartInfo;

// The file a running download is written into, inside its target folder.
//
// Where the file system allows it the file has no name (O_TMPFILE) until it is
// complete and linked into place, so a killed run leaves nothing behind.
// Elsewhere it is a hidden ".lumigrab-*.part" file, locked while its transfer
// runs; SweepStaleReceiveFiles removes those whose run is gone.
//
// A transfer cut off midway keeps what it has as a part (KeepAsPart); the next
// attempt opens that part again (OpenPart) and appends the rest. The SHA-256
// of the content is taken as it is written.
class TReceiveFile
{
public:
    enum class TPlace { Done, Exists, Error };

    // nullptr when no file can be created in folder; `error` gets the system's reason.
    static std::unique_ptr<TReceiveFile> Create(const QString &folder, QString *error = nullptr);
    // The part at partPath, locked, checked against its info file (URL, length
    // and hash of the bytes in it) and ready to append to. nullptr when there is
    // none or another transfer holds it; a part that fails the check is removed.
    // `info` gets what the info file says. Reads the whole part: call it off
    // the user-interface thread.
    static std::unique_ptr<TReceiveFile> OpenPart(const QString &partPath, const QByteArray &url, TPartInfo *info);
    ~TReceiveFile(); // a file not placed or kept is removed (a part with its info file)
    TReceiveFile(const TReceiveFile &) = delete;
    TReceiveFile &operator=(const TReceiveFile &) = delete;

    // Writes all bytes or fails (the system's reason in ErrorText).
    bool Write(const char *data, qint64 size);
    qint64 Size() const { return FSize; }
    const QString &ErrorText() const { return FError; }
    bool Anonymous() const { return FAnonymous; }
    // SHA-256 of the bytes written, taken as they are written unless switched
    // off (before the first byte): it is a tenth of a harvest's processor time.
    void SetHashing(bool on) { FHashing = on; }
    bool Hashing() const { return FHashing; }
    // Of what was written; read back when not hashing (empty when that fails).
    QByteArray Sha256();
    // The first kHeadBytes of the content as written, to tell a picture's size
    // without reading the file again; empty for a resumed part.
    static constexpr qint64 kHeadBytes = 64 * 1024;
    const QByteArray &Head() const { return FHead; }
    // Lets go of an opened part without removing it: it stays for a later attempt.
    void Release();
    // Empties the file, for a server that sends the whole file instead of the rest.
    bool Restart();
    // Keeps the bytes written as the part at partPath, with its info file (Length
    // and Sha256 are filled in here). False, and nothing kept, when that name is
    // taken or cannot be written. The object lets go of the file either way.
    bool KeepAsPart(const QString &partPath, TPartInfo info);

    // Gives the file the name `path` unless a file of that name exists; a file
    // is never replaced. The file is closed and checked first: a failed close
    // leaves nothing under `path`.
    TPlace Place(const QString &path);

private:
    bool HashWritten();

    TReceiveFile() = default;
    bool CloseChecked();

    int FHandle = -1;
    bool FAnonymous = false;
    QString FPath;     // of a named file
    QString FInfoPath; // of a part: removed with it
    bool FHashing = true;
    qint64 FSize = 0;
    QString FError;
    TSha256 FHash;
    QByteArray FHead;
    bool FHeadKept = true; // FHead starts at the first byte
};

// Bytes free to this user on the file system of folder; -1 unknown.
qint64 FreeDiskSpace(const QString &folder);

// Removes the ".lumigrab-*.part" files in folder that no running transfer
// holds (left by a run that was killed).
void SweepStaleReceiveFiles(const QString &folder);
