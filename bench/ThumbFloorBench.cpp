// SPDX-License-Identifier: GPL-3.0-or-later
// New JPEG thumbnails against the in-process decode floor: the same files,
// already in memory, once only decoded at the reduced scale that the
// thumbnail road picks (libjpeg's default settings, as tjbench uses them),
// once through the whole road (decode, metadata, filter, encode). Both run
// in this process on this thread, so start-up, file reads and the cache file
// do not blur the ratio.
//
//   bench_thumbfloor FOLDER [RUNS]        # medians of RUNS (3) passes
//   bench_thumbfloor --check-meta FOLDER  # metadata of the road == a whole-file exiv2 read
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <jpeglib.h>

#include "thumbs/JpegCodec.h"
#include "thumbs/ThumbCreate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct TFile {
    QString Name;
    QByteArray Data;
};

std::vector<TFile> ReadFolder(const QString &folder)
{
    std::vector<TFile> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({u"*.jpg"_s, u"*.jpeg"_s}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.push_back({file.fileName(), file.readAll()});
    }
    return files;
}

struct TError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TError *>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// The floor: header, reduced-scale decode into one reused row buffer.
bool DecodeOnly(const QByteArray &data, std::vector<unsigned char> &row)
{
    jpeg_decompress_struct cinfo{};
    TError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = Quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(JpegScaleDivisor(int(cinfo.image_width), int(cinfo.image_height), kThumbSize));
    cinfo.out_color_space = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK
                                ? JCS_CMYK
                                : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    row.resize(size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

template <typename F> double Seconds(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int CheckMeta(const std::vector<TFile> &files)
{
    int differ = 0, withMeta = 0;
    for (const TFile &f : files) {
        const TPictureThumb thumb = LoadPictureThumbFromData(f.Data, f.Name, {});
        if (!thumb.Ok)
            continue;
        TPictureMeta whole;
        ReadPictureMeta(f.Data, whole);
        const TPictureMeta &m = thumb.Meta;
        const bool same = m.Headline == whole.Headline && m.Caption == whole.Caption && m.Country == whole.Country &&
                          m.Copyright == whole.Copyright && m.Make == whole.Make && m.Model == whole.Model &&
                          m.DateTime == whole.DateTime;
        withMeta += !whole.Make.isEmpty() || !whole.Caption.isEmpty() || !whole.DateTime.isEmpty();
        if (!same) {
            ++differ;
            std::printf("differs: %s\n", qPrintable(f.Name));
        }
    }
    std::printf("%zu files, %d with metadata, %d differ\n", files.size(), withMeta, differ);
    return differ == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool check = args.removeAll(u"--check-meta"_s) > 0;
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_thumbfloor [--check-meta] FOLDER [RUNS]\n");
        return 2;
    }
    const std::vector<TFile> files = ReadFolder(args.at(0));
    if (files.empty()) {
        std::fprintf(stderr, "no JPEG files\n");
        return 2;
    }
    if (check)
        return CheckMeta(files);
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 3;

    std::vector<unsigned char> row;
    std::vector<double> floor, road;
    int failed = 0;
    // One untimed pass warms the caches and exiv2's tables.
    for (const TFile &f : files)
        failed += !LoadPictureThumbFromData(f.Data, f.Name, {}).Ok;
    for (int r = 0; r < runs; ++r) {
        floor.push_back(Seconds([&] {
            for (const TFile &f : files)
                DecodeOnly(f.Data, row);
        }));
        road.push_back(Seconds([&] {
            for (const TFile &f : files)
                LoadPictureThumbFromData(f.Data, f.Name, {});
        }));
    }
    const double n = double(files.size());
    std::printf("%zu files (%d without thumbnail), median of %d\n", files.size(), failed, runs);
    std::printf("  decode floor      %8.1f per second\n", n / Median(floor));
    std::printf("  thumbnail road    %8.1f per second\n", n / Median(road));
    std::printf("  ratio road/floor  %8.2f  (goal >= 0.8)\n", Median(floor) / Median(road));
    return 0;
}
