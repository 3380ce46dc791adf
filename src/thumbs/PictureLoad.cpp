// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbCreate.h"

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include "thumbs/HeifCodec.h"
#include "thumbs/HeifCodecProcess.h"
#include "thumbs/J2kDecoder.h"
#include "thumbs/JpegCodec.h"
#include "thumbs/JxlCodec.h"
#include "thumbs/PcxDecoder.h"
#include "thumbs/SvgRender.h"
#include "thumbs/TgaDecoder.h"
#include "thumbs/ThumbRecord.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Pictures beyond these bounds are refused like damaged files: a header may
// claim any size, and a thumbnail is not worth gigabytes.
constexpr qint64 kMaxPicturePixels = 64'000'000;
// 256 MiB, which is 268,435,456 bytes. It is compared with the stat size before any byte is read.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
// Caps how many icon entries are inspected when searching for the largest one.
constexpr int kMaxIcoImages = 32;
// Files up to 16 MiB go through the per-thread buffer, so that buffer never has to grow beyond
// this size.
constexpr qint64 kReusedBufferBytes = 16LL * 1024 * 1024;

QString ExtensionOf(const QString &fileName)
{
    return FileExtension(fileName);
}

// Qt refuses to allocate more than 128 MB for one picture by default; our
// own bound of pixels is the limit (16-bit channels take 8 bytes a pixel).
void RaiseQtAllocationLimit()
{
    // A function-local static is initialised exactly once, even with concurrent callers, so the
    // global Qt limit is set at most once. The limit is counted in megabytes: 64,000,000 × 8 =
    // 512,000,000 bytes, and shifting right by 20 gives 488. With the default of 128 the limit
    // becomes 489. A larger existing limit is kept and increased by one.
    static const bool raised = [] {
        constexpr qint64 kBytes = kMaxPicturePixels * 8;
        QImageReader::setAllocationLimit(int(std::max<qint64>(QImageReader::allocationLimit(), kBytes >> 20) + 1));
        return true;
    }();
    Q_UNUSED(raised);
}

// The length is checked before memcmp so that short data is never read past its end. The size is
// given explicitly because some signatures contain NUL bytes, which strlen would stop at.
bool StartsWith(const QByteArray &data, const char *magic, qsizetype size)
{
    return data.size() >= size && std::memcmp(data.constData(), magic, size_t(size)) == 0;
}

// Maps the EXIF orientation values 2–8 to mirror and rotation steps. Values 5–8 swap width and
// height, and 1 or any unknown value returns the image as it is.
QImage Orient(const QImage &image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// Only the formats that Qt's image plugins read get a format name here. JPEG, PCX and the other
// formats with their own decoders end up in the default branch as unsupported.
QImage ReadWithQt(const QByteArray &data, TPictureFormat format, QString &error)
{
    const char *name = nullptr;
    switch (format) {
    case TPictureFormat::Bmp:
        name = "bmp";
        break;
    case TPictureFormat::Ico:
        name = "ico";
        break;
    case TPictureFormat::Png:
        name = "png";
        break;
    case TPictureFormat::Gif:
        name = "gif";
        break;
    case TPictureFormat::Tiff:
        name = "tiff";
        break;
    case TPictureFormat::Webp:
        name = "webp";
        break;
    default:
        error = u"unsupported format"_s;
        return {};
    }
    RaiseQtAllocationLimit();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, name);
    // Lets Qt apply any orientation stored in the file itself, since Orient is used only on the
    // JPEG path.
    reader.setAutoTransform(true);

    // An icon file holds several sizes; the largest makes the best thumbnail.
    if (format == TPictureFormat::Ico) {
        // Comparing with a strict greater-than keeps the first of several equally large entries; a
        // best of -1 means that no entry reported a valid size.
        int best = -1;
        qint64 bestArea = 0;
        const int count = std::min(reader.imageCount(), kMaxIcoImages);
        for (int i = 0; i < count; ++i) {
            // A failed jump ends the scan, and the largest entry found so far is still used.
            if (!reader.jumpToImage(i))
                break;
            const QSize size = reader.size();
            if (size.isValid() && qint64(size.width()) * size.height() > bestArea) {
                best = i;
                bestArea = qint64(size.width()) * size.height();
            }
        }
        // The scan left the reader on the last entry it visited, so it has to be moved back to the
        // chosen one before reading.
        if (best < 0 || !reader.jumpToImage(best)) {
            error = u"damaged icon file"_s;
            return {};
        }
    }
    // The header size is checked before decoding so that an oversized picture is refused before
    // any pixel memory is allocated.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        error = u"picture too large"_s;
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        error = reader.errorString();
        return {};
    }
    // Checked again after decoding because reader.size() can be invalid before the read, in which
    // case the first check passed without applying.
    if (qint64(image.width()) * image.height() > kMaxPicturePixels) {
        error = u"picture too large"_s;
        return {};
    }
    return image;
}

} // namespace

// The extension is wrapped in semicolons so that it only matches a whole entry of the
// semicolon-separated list: "jp" is searched as ";jp;" and does not match inside ";jpg;".
bool IsPictureFile(const QString &fileName)
{
    const QString ext = ExtensionOf(fileName);
    return !ext.isEmpty() && QLatin1StringView(kPictureExts).contains(QString(u';' + ext + u';'));
}

bool IsJpegExtension(const QString &fileName)
{
    const QString ext = ExtensionOf(fileName);
    return ext == "jpg"_L1 || ext == "jpeg"_L1;
}

TPictureFormat FormatForExtension(const QString &fileName)
{
    const QString ext = ExtensionOf(fileName);
    if (ext == "jpg"_L1 || ext == "jpeg"_L1)
        return TPictureFormat::Jpeg;
    if (ext == "bmp"_L1)
        return TPictureFormat::Bmp;
    if (ext == "ico"_L1)
        return TPictureFormat::Ico;
    if (ext == "png"_L1)
        return TPictureFormat::Png;
    if (ext == "gif"_L1)
        return TPictureFormat::Gif;
    if (ext == "tif"_L1 || ext == "tiff"_L1)
        return TPictureFormat::Tiff;
    if (ext == "pcx"_L1)
        return TPictureFormat::Pcx;
    if (ext == "j2k"_L1)
        return TPictureFormat::J2k;
    if (ext == "webp"_L1)
        return TPictureFormat::Webp;
    if (ext == "avif"_L1 || ext == "heic"_L1 || ext == "heif"_L1)
        return TPictureFormat::Heif;
    if (ext == "jxl"_L1)
        return TPictureFormat::Jxl;
    if (ext == "svg"_L1)
        return TPictureFormat::Svg;
    if (ext == "tga"_L1)
        return TPictureFormat::Tga;
    return TPictureFormat::Unknown;
}

// Signatures are tested in a fixed order and the first match wins, so the codec header checks near
// the end only see data that matched none of the fixed signatures above. BMP requires at least 26
// bytes, ICO requires that bytes 4 and 5 are not both zero, and WebP requires the tag at offset 8
// inside a RIFF container.
TPictureFormat SniffFormat(const QByteArray &data)
{
    if (StartsWith(data, "\xFF\xD8\xFF", 3))
        return TPictureFormat::Jpeg;
    if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8))
        return TPictureFormat::Png;
    if (StartsWith(data, "GIF87a", 6) || StartsWith(data, "GIF89a", 6))
        return TPictureFormat::Gif;
    if (StartsWith(data, "BM", 2) && data.size() >= 26)
        return TPictureFormat::Bmp;
    if (StartsWith(data, "\0\0\1\0", 4) && data.size() >= 6 && (data[4] != 0 || data[5] != 0))
        return TPictureFormat::Ico;
    if (StartsWith(data, "II*\0", 4) || StartsWith(data, "MM\0*", 4))
        return TPictureFormat::Tiff;
    if (IsJ2kHeader(data))
        return TPictureFormat::J2k;
    if (StartsWith(data, "RIFF", 4) && data.size() >= 12 && std::memcmp(data.constData() + 8, "WEBP", 4) == 0)
        return TPictureFormat::Webp;
    if (IsHeifHeader(data))
        return TPictureFormat::Heif;
    if (IsJxlHeader(data))
        return TPictureFormat::Jxl;
    if (IsSvgHeader(data))
        return TPictureFormat::Svg;
    if (IsPcxHeader(data))
        return TPictureFormat::Pcx;
    if (IsTgaHeader(data))
        return TPictureFormat::Tga;
    return TPictureFormat::Unknown;
}

// The extension and the content must agree: a ".png" file holding JPEG data becomes Unknown, as
// does any file whose extension is not listed.
TPictureFormat CheckPictureFormat(const QString &fileName, const QByteArray &data)
{
    const TPictureFormat expected = FormatForExtension(fileName);
    return expected != TPictureFormat::Unknown && SniffFormat(data) == expected ? expected : TPictureFormat::Unknown;
}

// Sets ReducedJpeg only for jpg and jpeg names and leaves it untouched otherwise. The return value
// tells the caller whether the name was a JPEG name.
bool PrepareJpegLoad(TPicture &picture, const QString &fileName)
{
    if (!IsJpegExtension(fileName))
        return false;
    picture.ReducedJpeg = true;
    return true;
}

bool LoadPicture(TPicture &picture, const QString &fileName, const QByteArray &data, bool checkFormat, bool readMeta,
                 QString &error)
{
    // Every output field is cleared first so that a failed load leaves nothing from an earlier use
    // of picture. TargetSide and ReducedJpeg are inputs and are kept.
    picture.Image = {};
    picture.IsJpeg = false;
    picture.FullWidth = picture.FullHeight = 0;
    picture.HasMeta = false;
    picture.Meta = {};

    const TPictureFormat format = checkFormat ? CheckPictureFormat(fileName, data) : SniffFormat(data);
    QImage image;
    bool metaRead = false;
    switch (format) {
    case TPictureFormat::Unknown:
        error = u"unknown picture format"_s;
        return false;
    case TPictureFormat::Jpeg: {
        // A TargetSide of zero or less falls back to the standard thumbnail size.
        const int side = picture.TargetSide > 0 ? picture.TargetSide : kThumbSize;
        // The cache file's thumbnails keep their decode; larger ones decode
        // at the scale that just covers them.
        const TJpegScaleRule rule = side > kThumbSize ? TJpegScaleRule::Thumbnail : TJpegScaleRule::BothSides;
        // When ReducedJpeg is off the decoder is asked for side 0 instead of the target side.
        TJpegDecoded decoded = DecodeJpegScaled(data, picture.ReducedJpeg ? side : 0, readMeta, rule);
        if (!decoded.Error.isEmpty()) {
            error = decoded.Error;
            return false;
        }
        // The decoder already holds the metadata segments: no second parse.
        if (readMeta) {
            ReadJpegMarkerMeta(decoded.ExifBlock, decoded.PhotoshopSegments, picture.Meta);
            metaRead = picture.HasMeta = true;
        }
        // Orientations 5–8 turn the picture by a quarter, so the full size is reported as it will
        // be displayed: a 4000×3000 image with orientation 6 is reported as 3000×4000.
        const bool turned = decoded.Orientation >= 5;
        picture.IsJpeg = true;
        picture.FullWidth = turned ? decoded.FullHeight : decoded.FullWidth;
        picture.FullHeight = turned ? decoded.FullWidth : decoded.FullHeight;
        image = Orient(decoded.Image, decoded.Orientation);
        break;
    }
    case TPictureFormat::Pcx:
        image = DecodePcx(data, &error, kMaxPicturePixels);
        break;
    case TPictureFormat::J2k:
        image = DecodeJ2k(data, &error, kMaxPicturePixels);
        break;
    case TPictureFormat::Tga:
        image = DecodeTga(data, &error, kMaxPicturePixels);
        break;
    case TPictureFormat::Heif:
        // Decoder faults on hostile files are out of our hands: a process of its own.
        image = DecodeHeifInHelper(data, &error, kMaxPicturePixels);
        break;
    case TPictureFormat::Jxl:
        image = DecodeJxl(data, &error, kMaxPicturePixels);
        break;
    case TPictureFormat::Svg: {
        QSize natural;
        image = RenderSvg(data, picture.TargetSide, &natural, &error, kMaxPicturePixels);
        if (!image.isNull()) {
            // Its own size is what the entry shows, whatever it was drawn at.
            picture.FullWidth = natural.width();
            picture.FullHeight = natural.height();
        }
        break;
    }
    default:
        image = ReadWithQt(data, format, error);
        break;
    }
    // Some decoders can fail without setting a text, so a generic message makes sure a false
    // return always comes with an error.
    if (image.isNull()) {
        if (error.isEmpty())
            error = u"picture not readable"_s;
        return false;
    }
    // JPEG and SVG have already set the full size, because their decoded size can differ from it.
    // Every other format reports its decoded size.
    if (!picture.IsJpeg && format != TPictureFormat::Svg) {
        picture.FullWidth = image.width();
        picture.FullHeight = image.height();
    }
    picture.Image = std::move(image);
    // The JPEG path has already read its metadata from the decoder's segments. Every other format
    // goes through a full exiv2 parse of the file data.
    if (readMeta && !metaRead) {
        ReadPictureMeta(data, picture.Meta);
        picture.HasMeta = true;
    }
    return true;
}

bool MakeThumb(TPicture &picture, bool fast, QString &error, int side, bool grow)
{
    // Without grow, a picture whose longer side already fits is kept unscaled: for example 100×80
    // with side 160 passes through unchanged. It succeeds only if both dimensions are positive.
    const int longer = std::max(picture.Image.width(), picture.Image.height());
    if (!grow && longer > 0 && longer <= side)
        return picture.Image.height() > 0 && picture.Image.width() > 0;
    const QSize size = ThumbSizeFor(picture.Image.width(), picture.Image.height(), side);
    if (size.isEmpty()) {
        error = QString::fromLatin1(kErrCorruptImage);
        return false;
    }
    // The size from ThumbSizeFor is used as it is, so fast scaling ignores the aspect ratio.
    // Otherwise ResampleLanczos3 produces the smoother result.
    QImage thumb = fast ? picture.Image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        : ResampleLanczos3(picture.Image, size);
    if (thumb.isNull()) {
        error = QString::fromLatin1(kErrCorruptImage);
        return false;
    }
    picture.Image = std::move(thumb);
    return true;
}

TPictureThumb LoadPictureThumbFromData(const QByteArray &data, const QString &fileName, const TThumbRequest &request)
{
    TPictureThumb result;
    TPicture picture;
    picture.TargetSide = request.Side;
    const bool jpegName = PrepareJpegLoad(picture, fileName);
    // JpegOnly reads metadata only when the name is jpg or jpeg, even if the content sniffs as
    // JPEG under another name.
    const bool readMeta =
        request.ReadMeta == TThumbRequest::Meta::All || (request.ReadMeta == TThumbRequest::Meta::JpegOnly && jpegName);
    if (!LoadPicture(picture, fileName, data, request.CheckFormat, readMeta, result.Error))
        return result;
    // The loaded size is the full size except for a reduced JPEG decode.
    const int width = picture.FullWidth;
    const int height = picture.FullHeight;
    // The minimum is compared against the full size, not the reduced decode: a 150-pixel-wide
    // picture with MinWidth 200 is refused with TooSmall set, whatever was decoded.
    if (width < request.MinWidth || height < request.MinHeight) {
        result.Error = u"picture too small"_s;
        result.TooSmall = true;
        return result;
    }
    if (!MakeThumb(picture, request.Fast, result.Error, request.Side, request.Grow))
        return result;
    result.Ok = true;
    result.Image = std::move(picture.Image);
    if (request.Encode)
        result.Encoded = EncodeThumbPicture(result.Image);
    result.PicWidth = width;
    result.PicHeight = height;
    result.IsJpeg = picture.IsJpeg;
    result.HasMeta = picture.HasMeta;
    if (picture.HasMeta) {
        result.Meta = picture.Meta;
        // Both the IPTC and the EXIF texts are applied, each only into fields that are still
        // empty.
        ApplyMetadata(result.Texts, result.Meta, true, true);
    }
    return result;
}

TPictureThumb LoadPictureThumb(const QString &path, const TThumbRequest &request)
{
    TPictureThumb result;
    // The folder may have changed since it was listed: open without
    // blocking (a FIFO would wait for a writer for ever) and read only a
    // regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.Error = QString::fromLocal8Bit(std::strerror(errno));
        result.NoFile = true;
        return result;
    }
    // Closes the descriptor on every return path below, including early errors.
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st;
    // fstat inspects the descriptor that was opened, so the regular-file check applies to the same
    // file that is then read, not to whatever the path names afterwards.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.Error = u"not a regular file"_s;
        result.NoFile = true;
        return result;
    }
    const qint64 size = st.st_size;
    if (size > kMaxFileBytes) {
        result.Error = u"file too large"_s;
        return result;
    }
    // Each thread reads into one buffer that it keeps (up to the size of a
    // large photo): a fresh multi-megabyte allocation per file costs page
    // faults worth a good part of a reduced decode.
    thread_local QByteArray reused;
    QByteArray single;
    QByteArray &data = size <= kReusedBufferBytes ? reused : single;
    // A file that shrinks after fstat ends the loop at end of file, and the buffer is cut to the
    // bytes actually read. A file that grows is read only up to the size taken from stat.
    data.resize(qsizetype(size));
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(size - got));
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.Error = QString::fromLocal8Bit(std::strerror(errno));
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    data.resize(qsizetype(got));
    return LoadPictureThumbFromData(data, path, request);
}

// Returns a day count with a fraction. The Unix epoch at a UTC offset of zero gives 25569.0, and
// at +1 hour it gives 25569 + 3,600,000 / 86,400,000 ≈ 25569.041667.
double FileTimeToDateTime(const QDateTime &lastWrite)
{
    // Days since 1899-12-30 (25569 days before the Unix epoch), shifted by
    // the local offset in force at that moment.
    const qint64 localMs = lastWrite.toMSecsSinceEpoch() + qint64(lastWrite.toLocalTime().offsetFromUtc()) * 1000;
    return double(localMs) / 86'400'000.0 + 25569.0;
}
