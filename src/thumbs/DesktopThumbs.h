// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails): PNG
// files named after the MD5 of the file's URI, in one folder per size, that
// file managers and viewers read and write alike. Reentrant; every member is
// safe to call from worker threads.

// The cache's size classes: the longest side a thumbnail in each may have.
inline constexpr int kDesktopThumbSizes[] = {128, 256, 512, 1024};

// The smallest size class whose thumbnails cover `pixels` (device pixels);
// the largest one for anything beyond it.
int DesktopThumbBucket(int pixels);

// The folder name of a size class ("normal", "large", "x-large", "xx-large");
// empty for any other number.
QString DesktopThumbFolder(int bucket);

// The file's URI as the cache names it (file:// and the absolute path,
// percent-encoded).
QByteArray DesktopThumbUri(const QString &absolutePath);

// The facts a thumbnail must match to stand for the file.
struct TDesktopThumbKey {
    QString Path;     // absolute
    qint64 MTime = 0; // seconds since the epoch
    qint64 Size = -1;
};

// Reads the key of an existing regular file; false when there is none.
bool DesktopThumbKeyOf(const QString &path, TDesktopThumbKey &key);

class TDesktopThumbStore
{
public:
    // `root` is the cache folder itself (…/thumbnails); `failFolder` names our
    // own folder under fail/ ("lumigrab-<version>").
    TDesktopThumbStore(QString root, QString failFolder);
    // The user's cache: $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
    static QString DefaultRoot();

    QString Root() const { return FRoot; }
    // Where the thumbnail of `key` in `bucket` lives (whether or not it exists).
    QString ThumbPath(const TDesktopThumbKey &key, int bucket) const;
    QString FailPath(const TDesktopThumbKey &key) const;

    // The thumbnail when one exists for exactly this file: its URI and
    // modification time must match and it must fit the size class.
    QImage Read(const TDesktopThumbKey &key, int bucket) const;
    // Stores `image` (at most `bucket` pixels a side) atomically, readable by
    // the user alone. False when the cache folder is unusable: a symbolic
    // link, not ours, not writable.
    bool Write(const TDesktopThumbKey &key, int bucket, const QImage &image, QSize original = {}) const;

    // Our own record that the file could not be made into a thumbnail (other
    // programs' failures say nothing about our decoders).
    bool HasFailure(const TDesktopThumbKey &key) const;
    bool WriteFailure(const TDesktopThumbKey &key) const;

private:
    bool PrepareFolder(const QString &relative) const;
    bool WriteAtomically(const QString &folder, const QString &name, const QImage &image, const TDesktopThumbKey &key,
                         QSize original) const;

    QString FRoot;
    QString FFailFolder;
};
