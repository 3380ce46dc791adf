// SPDX-License-Identifier: GPL-3.0-or-later
// New thumbnails of one size class made into a desktop thumbnail cache, the
// road the grid takes for a missing one: read, reduced-scale decode, filter,
// PNG encode, atomic write. One pass over the folder's JPEGs on this thread;
// bench/thumbs-256.sh times the process beside its peers.
//
//   bench_desktopthumbs FOLDER CACHE [SIZE]   # SIZE: 256 (the "large" class)
#include <cstdio>

#include <QCoreApplication>
#include <QDir>

#include "thumbs/DesktopThumbs.h"
#include "thumbs/LargeThumbLoader.h"

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_desktopthumbs FOLDER CACHE [SIZE]\n");
        return 2;
    }
    const int size = args.size() > 2 ? args.at(2).toInt() : 256;
    if (DesktopThumbFolder(size).isEmpty()) {
        std::fprintf(stderr, "no size class %d\n", size);
        return 2;
    }
    const QDir dir(args.at(0));
    const TDesktopThumbStore store(args.at(1), u"lumigrab-bench"_s);
    int made = 0, failed = 0;
    for (const QString &name : dir.entryList({u"*.jpg"_s, u"*.jpeg"_s}, QDir::Files, QDir::Name)) {
        const TLargeThumb thumb = MakeLargeThumb(store, dir.absoluteFilePath(name), size);
        ++(thumb.Image.isNull() ? failed : made);
    }
    std::fprintf(stderr, "%d made, %d failed\n", made, failed);
    return made > 0 ? 0 : 1;
}
