// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ViewerLoad.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include "thumbs/JpegCodec.h"
#include "thumbs/ThumbCreate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The thumbnail library's bound on a picture file; its decoders bound the
// pixels.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
// Reading in chunks lets progress be reported, and a stop honoured, after each megabyte.
constexpr qint64 kReadChunk = 1024 * 1024;

// Progress: reading takes the first part, decoding ends at kDecodedPercent.
constexpr int kReadPercent = 40;
constexpr int kDecodedPercent = 80;

// Reads a regular file only: a FIFO or device put in a picture's place would
// block the worker for ever on open or read.
bool ReadPictureFile(const QString &path, QByteArray &data, QString &error, const TViewerStep &step)
{
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; fstat below then rejects it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = u"cannot open the file"_s;
        return false;
    }
    QFile file;
    // On success QFile owns the descriptor and closes it when `file` is destroyed, so the later
    // error returns need no close. Only this failure closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return false;
    }
    struct stat info {
    };
    // fstat checks the object actually opened, not whatever the path names now.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = u"not a regular file"_s;
        return false;
    }
    if (info.st_size > kMaxFileBytes) {
        error = u"file too large"_s;
        return false;
    }
    const qint64 size = info.st_size;
    data.resize(qsizetype(size));
    qint64 done = 0;
    // An empty file skips the loop, so the progress division never sees a size of zero.
    while (done < size) {
        const qint64 got = file.read(data.data() + done, std::min(kReadChunk, size - done));
        if (got < 0) {
            error = file.errorString();
            return false;
        }
        if (got == 0)
            break; // shrank while we read: decode what is there
        done += got;
        // Progress covers 0 to 40 while reading; for example, 3 of 10 MB gives 12. A false answer
        // returns with `error` empty, and LoadViewerPicture reports that as "stopped".
        if (!step(int(done * kReadPercent / size)))
            return false;
    }
    // If the file shrank during the read, the buffer is cut to what was actually read.
    data.resize(qsizetype(done));
    return true;
}

} // namespace

TViewerFit FitForView(QSize picture, QSize view)
{
    if (picture.isEmpty())
        return {};
    if (picture.width() <= view.width() && picture.height() <= view.height())
        return {picture, false};
    // For example, a 4000 x 3000 picture in a 1920 x 1080 view becomes 1440 x 1080. A 10000 x 1
    // strip in a 100 x 100 view would round to 100 x 0 and is raised to 100 x 1.
    return {picture.scaled(view, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)), true};
}

QRect CentreInView(QSize shown, QSize view)
{
    // Integer halves keep the corner on a whole device pixel. For example, 1440 x 1080 in 1920 x
    // 1080 sits at (240, 0).
    return {QPoint((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2), shown};
}

QImage TurnUpright(const QImage &image, int orientation)
{
    // Each EXIF orientation as a clockwise turn followed by a left-right mirror.
    struct TStep {
        int Turn;
        bool Mirror;
    };
    static constexpr TStep kSteps[] = {{0, false}, {0, false},  {0, true},   {180, false}, {180, true},
                                       {90, true}, {90, false}, {270, true}, {270, false}};
    if (orientation < 1 || orientation > 8 || image.isNull())
        return image;
    // The table is indexed by orientation directly; entry 0 is never reached because of the range
    // check above.
    const TStep &s = kSteps[orientation];
    QImage turned = s.Turn != 0 ? image.transformed(QTransform().rotate(s.Turn)) : image;
    return s.Mirror ? turned.mirrored(true, false) : turned;
}

bool IsAnimation(const QByteArray &data)
{
    const bool gif = data.startsWith("GIF8");
    // A cheap signature test: GIF's header, or WebP's RIFF header with "WEBP" at byte 8, which
    // needs at least 12 bytes. Only those build a reader.
    const bool webp = data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP";
    if (!gif && !webp)
        return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Any count other than 1 counts as animated, including a reader that reports no count at all.
    return reader.supportsAnimation() && reader.imageCount() != 1;
}

bool SameFile(const TViewerPicture &picture, const QString &path)
{
    const QFileInfo info(path);
    // A picture without an image never matches, so a cleared FPicture forces a fresh decode.
    return !picture.Image.isNull() && info.size() == picture.Bytes && info.lastModified() == picture.Modified;
}

TViewerPicture LoadViewerPicture(const QString &path, QSize room, const TViewerStep &step)
{
    TViewerPicture result;
    const QFileInfo info(path);
    // Date and size are taken before reading, so a file changed during the read will not match
    // SameFile later.
    const QDateTime modified = info.lastModified();
    const qint64 bytes = info.size();
    QByteArray data;
    if (!ReadPictureFile(path, data, result.Error, step)) {
        if (result.Error.isEmpty())
            result.Error = u"stopped"_s;
        return result;
    }
    if (SniffFormat(data) == TPictureFormat::Jpeg) {
        // Photos are far larger than any screen: decoding at 1/2, 1/4 or 1/8
        // is several times faster and leaves less for the filter to do.
        const int side = room.isEmpty() ? 0 : std::min(room.width(), room.height());
        TJpegDecoded decoded = DecodeJpegScaled(data, side);
        if (!decoded.Error.isEmpty()) {
            result.Error = decoded.Error;
            return result;
        }
        // Orientations 5 to 8 include a quarter turn, so the upright full size swaps width and
        // height.
        const bool turned = decoded.Orientation >= 5;
        result.FullSize =
            turned ? QSize(decoded.FullHeight, decoded.FullWidth) : QSize(decoded.FullWidth, decoded.FullHeight);
        result.Image = TurnUpright(decoded.Image, decoded.Orientation);
    } else {
        TPicture picture;
        if (!LoadPicture(picture, path, data, false, false, result.Error))
            return result;
        result.FullSize = QSize(picture.FullWidth, picture.FullHeight);
        result.Image = std::move(picture.Image);
    }
    if (result.Image.isNull() || result.FullSize.isEmpty()) {
        // Everything is reset so a failure carries no partial image or size.
        result = {};
        result.Error = u"picture not readable"_s;
        return result;
    }
    result.Modified = modified;
    result.Bytes = bytes;
    result.Details = ReadPictureDetails(data);
    // Only animated pictures keep their bytes; the buffer of any other picture is freed on return.
    if (IsAnimation(data)) {
        result.Animated = true;
        result.Data = std::move(data);
    }
    // Its return value is ignored, because the work is already done.
    step(kDecodedPercent);
    return result;
}

QImage RenderForView(const TViewerPicture &picture, QSize view)
{
    if (view.isEmpty())
        return picture.Image;
    const TViewerFit fit = FitForView(picture.FullSize, view);
    // The decoded image is returned untouched when it already has the fitted size, so a 100 % view
    // is drawn one to one. For example, a JPEG decoded at 1/2 to 2000 x 1500 for a 1920 x 1080
    // view is resampled to 1440 x 1080.
    if (picture.Image.isNull() || fit.Size.isEmpty() || fit.Size == picture.Image.size())
        return picture.Image;
    return ResampleLanczos3(picture.Image, fit.Size);
}
