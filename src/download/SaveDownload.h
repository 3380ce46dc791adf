// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "thumbs/FileKinds.h" // kMeasuredPictureExts: the files whose picture size is checked

class TReceiveFile;


// The folder downloads go to: the DownloadDir setting, or the gallery's current
// folder while that setting is empty.
QString DownloadTargetFolder(const QString &downloadDir, const QString &galleryFolder);

// The file name a URL is saved under: its document part, or "download" when
// that cannot name a file inside a folder (empty, ".", "..", a "/" or a NUL).
// Bytes that are not UTF-8 are read as Windows-1252.
QString DownloadFileName(const QByteArray &document);

// "name(n).ext" for n >= 1; the extension starts at the last ".".
QString NumberedFileName(const QString &name, int n);

// The next number to try per target path, so that many files of one name do
// not each test "(1)", "(2)", ... from the start. Kept for one run.
using TNextNumbers = QHash<QString, int>;

struct TSaveRequest {
    TReceiveFile *File = nullptr; // the complete download, received in Folder
    QString Folder;               // target folder
    QString FileName;             // from DownloadFileName
    bool IgnoreDblFilenames = true;
    int ImgMinWidth = 150; // <= 0 in either switches the size check off
    int ImgMinHeight = 150;
    TNextNumbers *NextNumbers = nullptr; // optional
};

struct TSaveResult {
    enum class TOutcome {
        Saved,    // kept under SavedAs
        Skipped,  // a file of that name was there already (ignore mode or same size)
        TooSmall, // a picture below the minimum size; deleted again
        Failed,   // could not be saved
    };
    TOutcome Outcome = TOutcome::Failed;
    QString SavedAs;       // full path when Saved
    bool Measured = false; // Saved after passing the size check: worth a preview
};

// Moves a finished download into its folder. The existing-file rule: with
// IgnoreDblFilenames, or when the file of that name has the same size, nothing
// is written; otherwise the first free "name(n).ext" is taken. A name taken by
// anything but a regular file (a FIFO, a folder, a link) is never opened and
// counts as another file. A file is never
// replaced, and nothing is written outside Folder. A receive file that was not
// placed is removed when its owner lets it go.
TSaveResult SaveDownload(const TSaveRequest &request);
