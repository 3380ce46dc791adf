// SPDX-License-Identifier: GPL-3.0-or-later
// Opens arbitrary bytes as a thumbnail cache file, reads every record with
// both entry readers, then changes the file the way a list would; a file
// the reader accepted must still be accepted after those changes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <unistd.h>

#include "thumbs/FileSystem.h"
#include "thumbs/ThumbList.h"
#include "thumbs/ThumbRecord.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString CachePath()
{
    static const QString path = []() -> QString {
        const QString dir = QDir::tempPath() + u"/lumigrab-cachefuzz-%1"_s.arg(::getpid());
        QDir().mkpath(dir);
        return dir + u"/Thumbs.Lib"_s;
    }();
    return path;
}

void ReadAll(TFileSystem &store, TThumbList &owner)
{
    store.LoadRecord = ReadThumbSummary;
    auto summary = std::make_unique<TThumb>(&owner);
    for (int n = store.FirstRecord(summary.get()); n != -1; n = store.NextRecord(summary.get())) {
        summary = std::make_unique<TThumb>(&owner);
        TThumb full(&owner);
        store.LoadRecord = ReadThumbFull;
        store.ReadRecord(&full, n);
        store.LoadRecord = ReadThumbSummary;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = CachePath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Entries without a picture take their icon from here, not the desktop.
    TThumbList owner(false);
    owner.MediaThumbs = {QImage(2, 2, QImage::Format_RGB32)};
    bool accepted = true;
    try {
        TFileSystem store(path, true);
        ReadAll(store, owner);
    } catch (const TStoreError &) {
        accepted = false;
    }
    try {
        TFileSystem store(path);
        store.SaveRecord = WriteThumbRecord;
        TThumb t(&owner);
        t.FileName = u"new.mp3"_s;
        t.NoPicture = true;
        store.DeleteRecord(1);
        store.AddRecord(&t);
        store.DeleteRecord(store.RecordCount());
        store.AddRecord(&t);
        ReadAll(store, owner);
        if (size % 2 == 0)
            store.Pack();
    } catch (const TStoreError &) {
    }
    // What the reader took, our own writes must never turn into a file it refuses.
    if (accepted && QFile::exists(path)) {
        try {
            TFileSystem store(path, true);
            ReadAll(store, owner);
        } catch (const TStoreError &e) {
            std::fprintf(stderr, "accepted file refused after writing: %s\n", e.what());
            std::abort();
        }
    }
    QFile::remove(path);
    return 0;
}
