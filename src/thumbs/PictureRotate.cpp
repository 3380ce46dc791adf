// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/PictureRotate.h"

#include <array>
#include <memory>
#include <mutex>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <turbojpeg.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "thumbs/Exiv2Init.h"
#include "thumbs/ThumbCreate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The same bound as every other reader of picture files.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

constexpr std::array<TPictureTurn, 9> kTurns = {
    {{0, false}, {0, false}, {0, true}, {2, false}, {2, true}, {1, true}, {1, false}, {3, true}, {3, false}}};

int TjOperation(TPictureTurn turn)
{
    static constexpr int kPlain[] = {TJXOP_NONE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};
    static constexpr int kMirrored[] = {TJXOP_HFLIP, TJXOP_TRANSPOSE, TJXOP_VFLIP, TJXOP_TRANSVERSE};
    return turn.Mirror ? kMirrored[turn.Turns] : kPlain[turn.Turns];
}

bool WriteAtomically(const QString &path, const QByteArray &data, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

struct TTjHandle {
    tjhandle Handle = tjInitTransform();
    ~TTjHandle()
    {
        if (Handle)
            tjDestroy(Handle);
    }
    TTjHandle() = default;
    TTjHandle(const TTjHandle &) = delete;
    TTjHandle &operator=(const TTjHandle &) = delete;
};

// Reads the orientation; -1 when the metadata cannot be read at all.
int ReadOrientation(const QByteArray &data)
{
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data.constData()), long(data.size()));
    if (!image.get())
        return -1;
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == exif.end() ? 1 : int(it->toLong());
}

// Sets the orientation tag (and swaps the stored pixel size when the pixels
// were turned across); a file without EXIF and orientation 1 stays as it is.
QByteArray WithOrientation(const QByteArray &data, int orientation, bool swapped)
{
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data.constData()), long(data.size()));
    image->readMetadata();
    Exiv2::ExifData &exif = image->exifData();
    if (exif.empty() && orientation == 1)
        return data;
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    if (swapped) {
        const auto width = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"));
        const auto height = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"));
        if (width != exif.end() && height != exif.end()) {
            const long w = width->toLong(), h = height->toLong();
            exif["Exif.Photo.PixelXDimension"] = uint32_t(h);
            exif["Exif.Photo.PixelYDimension"] = uint32_t(w);
        }
    }
    image->writeMetadata();
    Exiv2::BasicIo &io = image->io();
    io.open();
    QByteArray out(qsizetype(io.size()), Qt::Uninitialized);
    const long got = io.read(reinterpret_cast<Exiv2::byte *>(out.data()), long(out.size()));
    io.close();
    out.resize(std::max(0L, got));
    return out;
}

TRotateResult RotateJpeg(const QString &path, const QByteArray &data, bool clockwise)
{
    TRotateResult result;
    InitExiv2();
    try {
        const int orientation = ReadOrientation(data);
        if (orientation < 0) {
            result.Error = u"metadata not readable"_s;
            return result;
        }
        const TPictureTurn turn = TurnAfter(TurnOfOrientation(orientation), clockwise);
        QByteArray out;
        TTjHandle tj;
        if (!tj.Handle) {
            result.Error = QString::fromUtf8(tjGetErrorStr2(nullptr));
            return result;
        }
        tjtransform transform{};
        transform.op = TjOperation(turn);
        // Partial edge blocks cannot be turned without dropping or
        // changing pixels: those files are turned by their tag instead.
        transform.options = TJXOPT_PERFECT;
        unsigned char *buffer = nullptr;
        unsigned long size = 0;
        const int failed = tjTransform(tj.Handle, reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long>(data.size()), 1, &buffer, &size, &transform, 0);
        if (failed == 0 && buffer) {
            out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
            out = WithOrientation(out, 1, turn.Turns % 2 == 1);
        } else {
            out = WithOrientation(data, OrientationOfTurn(turn), false);
            result.TagOnly = true;
        }
        tjFree(buffer);
        if (!WriteAtomically(path, out, result.Error))
            return result;
        result.Ok = true;
    } catch (const std::exception &e) {
        result.Error = QString::fromLocal8Bit(e.what());
        result.TagOnly = false;
    }
    return result;
}

TRotateResult RotateReencoded(const QString &path, const QByteArray &data, bool clockwise)
{
    TRotateResult result;
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    if (format != "png" && format != "bmp" && format != "tiff" && format != "webp") {
        result.Error = u"this format cannot be turned without loss"_s;
        return result;
    }
    if (reader.imageCount() > 1) {
        result.Error = u"a picture of several frames"_s;
        return result;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        result.Error = reader.errorString();
        return result;
    }
    const QImage turned = image.transformed(QTransform().rotate(clockwise ? 90 : -90));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    if (format == "tiff")
        writer.setCompression(1); // LZW
    if (format == "webp")
        writer.setQuality(100); // the lossless mode, where the plugin has one
    if (!writer.write(turned)) {
        result.Error = writer.errorString();
        return result;
    }
    // Written only when the new file reads back pixel for pixel.
    const QImage check = QImage::fromData(out.data(), format.constData());
    const auto same = [](const QImage &a, const QImage &b) {
        return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
    };
    if (check.isNull() || !same(check, turned)) {
        result.Error = u"this file cannot be turned without loss"_s;
        return result;
    }
    if (!WriteAtomically(path, out.data(), result.Error))
        return result;
    result.Ok = true;
    return result;
}

} // namespace

TPictureTurn TurnOfOrientation(int orientation)
{
    return kTurns[orientation >= 1 && orientation <= 8 ? size_t(orientation) : 1];
}

int OrientationOfTurn(TPictureTurn turn)
{
    for (int o = 1; o <= 8; ++o)
        if (kTurns[size_t(o)] == turn)
            return o;
    return 1;
}

TPictureTurn TurnAfter(TPictureTurn turn, bool clockwise)
{
    // A mirror reverses the sense of a turn applied before it.
    const int step = (clockwise != turn.Mirror) ? 1 : 3;
    return {(turn.Turns + step) % 4, turn.Mirror};
}

TRotateResult RotatePictureFile(const QString &path, bool clockwise)
{
    TRotateResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = file.errorString();
        return result;
    }
    if (file.size() > kMaxFileBytes) {
        result.Error = u"file too large"_s;
        return result;
    }
    const QByteArray data = file.readAll();
    file.close();
    if (SniffFormat(data) == TPictureFormat::Jpeg)
        return RotateJpeg(path, data, clockwise);
    return RotateReencoded(path, data, clockwise);
}
#pragma GCC diagnostic pop
