// SPDX-License-Identifier: GPL-3.0-or-later
// Opens arbitrary bytes as a thumbnail cache file, reads every record with
// both entry readers, then changes the file the way a list would.
#include <cstddef>
#include <cstdint>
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
    try {
        TFileSystem store(path, true);
        ReadAll(store, owner);
    } catch (const TStoreError &) {
    }
    try {
        TFileSystem store(path);
        store.SaveRecord = WriteThumbRecord;
        TThumb t(&owner);
        t.FileName = u"new.mp3"_s;
        t.NoPicture = true;
        store.DeleteRecord(1);
        store.AddRecord(&t);
        ReadAll(store, owner);
    } catch (const TStoreError &) {
    }
    QFile::remove(path);
    return 0;
}
