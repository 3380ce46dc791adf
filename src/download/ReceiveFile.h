// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QString>

// The file a running download is written into, inside its target folder.
//
// Where the file system allows it the file has no name (O_TMPFILE) until it is
// complete and linked into place, so a killed run leaves nothing behind.
// Elsewhere it is a hidden ".lumigrab-*.part" file, locked while its transfer
// runs; SweepStaleReceiveFiles removes those whose run is gone.
class TReceiveFile
{
public:
    enum class TPlace { Done, Exists, Error };

    // nullptr when no file can be created in folder; `error` gets the system's reason.
    static std::unique_ptr<TReceiveFile> Create(const QString &folder, QString *error = nullptr);
    ~TReceiveFile(); // a file not placed is removed
    TReceiveFile(const TReceiveFile &) = delete;
    TReceiveFile &operator=(const TReceiveFile &) = delete;

    // Writes all bytes or fails (the system's reason in ErrorText).
    bool Write(const char *data, qint64 size);
    qint64 Size() const { return FSize; }
    const QString &ErrorText() const { return FError; }
    bool Anonymous() const { return FAnonymous; }
    // Bytes free to this user on the file's file system; -1 unknown.
    qint64 FreeSpace() const;

    // Gives the file the name `path` unless a file of that name exists; a file
    // is never replaced. The file is closed and checked first: a failed close
    // leaves nothing under `path`.
    TPlace Place(const QString &path);

private:
    TReceiveFile() = default;
    bool CloseChecked();

    int FHandle = -1;
    bool FAnonymous = false;
    QString FPath; // of a named file
    qint64 FSize = 0;
    QString FError;
};

// Bytes free to this user on the file system of folder; -1 unknown.
qint64 FreeDiskSpace(const QString &folder);

// Removes the ".lumigrab-*.part" files in folder that no running transfer
// holds (left by a run that was killed).
void SweepStaleReceiveFiles(const QString &folder);
