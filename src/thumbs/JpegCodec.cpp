// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QPainter>

#include <jpeglib.h>

#include "thumbs/ThumbCreate.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// A hostile header can claim 65500 x 65500; beyond these bounds a file is
// treated as damaged. The full-size bound keeps the coefficient buffers of
// progressive files and the decode time in check, the output bound the image.
constexpr qint64 kMaxFullPixels = 120'000'000;
constexpr qint64 kMaxOutputPixels = 64'000'000;
// Handed to libjpeg's memory manager as max_memory_to_use in DecodeHeader, so the decoder's own
// allocations are limited as well as the pixel counts.
constexpr long kMaxDecoderMemory = 768L * 1024 * 1024;
// Progressive files with thousands of tiny scans cost minutes; real ones have
// about ten.
constexpr int kMaxScans = 500;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// QImage::Format_RGB32 keeps each pixel as a native 32-bit 0xffRRGGBB value, which in memory is B,
// G, R, X on little-endian machines and X, R, G, B on big-endian ones; with this space libjpeg
// reads and writes QImage rows directly, both in DecodeScanlines and in EncodeCore.
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_XRGB;
#endif

// libjpeg reports fatal errors through error_exit, which must not return:
// we jump back to the setjmp of the step that is running. No object with a
// destructor lives between a setjmp below and the libjpeg calls it guards.
struct TJpegErrorManager {
    // Must stay the first member: ErrorExit and ProgressMonitor cast cinfo->err, which points at
    // pub, back to the whole struct.
    jpeg_error_mgr pub;
    // Refilled by the setjmp at the start of every step, because a jump buffer is only usable
    // while the function that filled it is still running.
    jmp_buf jump;
    // Written by format_message or snprintf and read back with QString::fromLatin1 in Decode.
    char message[JMSG_LENGTH_MAX];
};

// format_message turns the pending libjpeg error into text; longjmp with 1 makes the running
// step's setjmp return nonzero, so that step returns false with the message already in place.
void ErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<TJpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr)
{
    // Warnings about slightly damaged files are expected; stay quiet.
}

// Holds only the progress manager, whose address goes into cinfo.progress.
struct TProgress {
    jpeg_progress_mgr pub;
};

// libjpeg calls this periodically while it works; the check uses the scan number of the input, so
// the 501st scan of a progressive file ends the decode exactly like a fatal error.
void ProgressMonitor(j_common_ptr cinfo)
{
    // The same callback type is used for compressors, which have no scan number; only the decoder
    // installs it.
    if (cinfo->is_decompressor) {
        auto *dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (dinfo->input_scan_number > kMaxScans) {
            auto *err = reinterpret_cast<TJpegErrorManager *>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "too many scans");
            std::longjmp(err->jump, 1);
        }
    }
}

// Keeps the decoder, its error manager and its progress manager together, since cinfo.err and
// cinfo.progress point into this struct. created records whether jpeg_create_decompress ran so
// Destroy knows whether to tear down; cmyk and invertedCmyk are set by DecodeHeader and read by
// DecodeScanlines.
struct TDecodeState {
    jpeg_decompress_struct cinfo;
    TJpegErrorManager err;
    TProgress progress;
    bool created = false;
    bool cmyk = false;
    bool invertedCmyk = false;
};

quint16 Get16(const unsigned char *p, bool le)
{
    // With le, bytes 2A 00 give 42; without it, 00 2A give 42.
    return le ? quint16(p[0] | (p[1] << 8)) : quint16((p[0] << 8) | p[1]);
}

quint32 Get32(const unsigned char *p, bool le)
{
    return le ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
              : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The orientation tag of IFD0 in an Exif APP1 segment; 1 when absent.
int ExifOrientation(const unsigned char *data, unsigned length)
{
    // Needs the six-byte identifier plus the eight-byte TIFF header (byte order mark, the number
    // 42, the offset of IFD0). This also keeps size at least 8, so size - 2 below cannot wrap.
    if (length < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char *tiff = data + 6;
    // All TIFF offsets count from the byte order mark, so bounds are checked against the length
    // after the identifier.
    const quint32 size = length - 6;
    bool le;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        le = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        le = false;
    else
        return 1;
    if (Get16(tiff + 2, le) != 42)
        return 1;
    const quint32 ifd = Get32(tiff + 4, le);
    // The IFD offset must leave room for the two-byte entry count.
    if (ifd > size - 2)
        return 1;
    const quint32 count = Get16(tiff + ifd, le);
    for (quint32 i = 0; i < count; ++i) {
        // Each entry is 12 bytes after the two-byte count; 64-bit arithmetic stops a count near
        // 65535 from wrapping. For ifd 8 and i 0 the entry starts at 10 and needs size of at least
        // 22; the first entry that would run past the data ends the search.
        const quint64 entry = quint64(ifd) + 2 + quint64(i) * 12;
        if (entry + 12 > size)
            break;
        const unsigned char *e = tiff + entry;
        if (Get16(e, le) == 0x0112) {
            // The tag must have type 3 (SHORT) and a count of at least one; its value then sits in
            // the first two bytes of the value field at offset 8.
            if (Get16(e + 2, le) != 3 || Get32(e + 4, le) < 1)
                return 1;
            const int value = Get16(e + 8, le);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Step 1: header, scale, output colour space. Returns false with a message.
bool DecodeHeader(TDecodeState &s, const unsigned char *data, unsigned long size, bool fast, bool keepMeta,
                  int &orientation)
{
    // The error manager is hooked in before jpeg_create_decompress, so a failure inside that call
    // already jumps back here; created then stays false and Destroy skips teardown.
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = ErrorExit;
    s.err.pub.output_message = OutputMessage;
    s.err.message[0] = '\0';
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    s.progress.pub.progress_monitor = ProgressMonitor;
    s.cinfo.progress = &s.progress.pub;
    // The decoder reads straight from the caller's bytes, which must stay alive until Destroy;
    // Decode keeps the QByteArray alive for that long.
    jpeg_mem_src(&s.cinfo, data, size);
    // APP1 (where Exif lives) and APP14 are always saved, APP13 only when metadata is kept; 0xFFFF
    // takes whole segments, whose length field cannot exceed that.
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 14, 0xFFFF);
    if (keepMeta)
        jpeg_save_markers(&s.cinfo, JPEG_APP0 + 13, 0xFFFF);
    // With TRUE, a file that holds only tables and no picture is a fatal error and lands at the
    // setjmp above.
    jpeg_read_header(&s.cinfo, TRUE);

    // The product is taken in 64 bits: a 65500 x 65500 header gives about 4.29 billion pixels and
    // is refused before any pixel memory is set up.
    if (qint64(s.cinfo.image_width) * s.cinfo.image_height > kMaxFullPixels) {
        std::snprintf(s.err.message, sizeof s.err.message, "picture too large");
        return false;
    }
    orientation = 1;
    // Only the first APP1 segment is examined; if it is not Exif, ExifOrientation returns 1 and
    // the orientation stays 1.
    for (jpeg_saved_marker_ptr m = s.cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int o = ExifOrientation(m->data, m->data_length);
            if (o != 1 || orientation == 1)
                orientation = o;
            break;
        }
    }
    // YCCK is converted to CMYK by libjpeg, so both reach CmykRowToRgb32 as four-byte CMYK rows.
    s.cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    // Files with an Adobe marker store CMYK inverted (255 meaning no ink); the flag tells
    // CmykRowToRgb32 to use the values as they are.
    s.invertedCmyk = s.cmyk && s.cinfo.saw_Adobe_marker;
    s.cinfo.out_color_space = s.cmyk ? JCS_CMYK : kRgb32Space;
    if (fast) {
        // Thumbnails: the reduced IDCTs ignore the method anyway, and plain
        // upsampling is invisible at 80 pixels.
        s.cinfo.dct_method = JDCT_IFAST;
        s.cinfo.do_fancy_upsampling = FALSE;
        s.cinfo.do_block_smoothing = FALSE;
    }
    return true;
}

// Fixes the scale once the size is known.
bool SetScale(TDecodeState &s, int divisor)
{
    // A fresh setjmp here, since the one in DecodeHeader ceased to be valid when that function
    // returned.
    if (setjmp(s.err.jump))
        return false;
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = unsigned(divisor);
    // Computes output_width and output_height from the scale; for 4000 x 3000 and divisor 8 that
    // is 500 x 375.
    jpeg_calc_output_dimensions(&s.cinfo);
    // Even at divisor 1 this bound applies, so a full-size decode may be refused where a reduced
    // one of the same file is not.
    if (qint64(s.cinfo.output_width) * s.cinfo.output_height > kMaxOutputPixels) {
        std::snprintf(s.err.message, sizeof s.err.message, "picture too large");
        return false;
    }
    return true;
}

constexpr char kExifId[] = "Exif\0";                 // six bytes with the terminator
constexpr char kPhotoshopId[] = "Photoshop 3.0";     // fourteen bytes with the terminator

// Copies the metadata segments out before the decoder frees them.
void KeepMetaMarkers(const jpeg_decompress_struct &cinfo, TJpegDecoded &result)
{
    // Only the first Exif APP1 segment is kept; every Photoshop APP13 segment is appended in the
    // order the decoder saved them. The marker data belongs to the decoder's memory pool, so
    // Decode calls this before Destroy.
    bool exifFound = false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        const auto *bytes = reinterpret_cast<const char *>(m->data);
        if (!exifFound && m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof kExifId &&
            std::memcmp(bytes, kExifId, sizeof kExifId) == 0) {
            exifFound = true;
            result.ExifBlock = QByteArray(bytes + sizeof kExifId, qsizetype(m->data_length - sizeof kExifId));
        } else if (m->marker == JPEG_APP0 + 13 && m->data_length >= sizeof kPhotoshopId &&
                   std::memcmp(bytes, kPhotoshopId, sizeof kPhotoshopId) == 0) {
            result.PhotoshopSegments.append(
                QByteArray(bytes + sizeof kPhotoshopId, qsizetype(m->data_length - sizeof kPhotoshopId)));
        }
    }
}

// Converts one CMYK row to RGB32 by multiplying each colour by K, in the form where 255 means no
// ink. Without the Adobe inversion, raw c = 0, k = 0 become 255 and 255 and give white; with it,
// the stored values already have that form.
void CmykRowToRgb32(const JSAMPLE *in, uchar *out, unsigned width, bool inverted)
{
    auto *px = reinterpret_cast<QRgb *>(out);
    for (unsigned x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // The products stay at most 255 * 255 = 65025, within int; qRgb makes the alpha byte 0xFF.
        px[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Step 2: decode into `bits` (RGB32 rows of `bpl` bytes).
bool DecodeScanlines(TDecodeState &s, uchar *bits, qsizetype bpl)
{
    // The third step gets its own setjmp for the same reason as SetScale.
    if (setjmp(s.err.jump))
        return false;
    jpeg_start_decompress(&s.cinfo);
    JSAMPARRAY cmykRow = nullptr;
    // One row of four bytes per pixel, taken from the image pool, which libjpeg releases with the
    // decoder; only CMYK needs it because other spaces decode into the image directly.
    if (s.cmyk)
        cmykRow = (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE,
                                               s.cinfo.output_width * 4, 1);
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        // bpl is the QImage stride, which may be wider than output_width * 4.
        uchar *line = bits + qsizetype(s.cinfo.output_scanline) * bpl;
        if (s.cmyk) {
            // A read that yields no row ends the loop rather than spinning on it.
            if (jpeg_read_scanlines(&s.cinfo, cmykRow, 1) != 1)
                break;
            CmykRowToRgb32(cmykRow[0], line, s.cinfo.output_width, s.invertedCmyk);
        } else {
            // Non-CMYK rows land directly in the image because kRgb32Space matches Format_RGB32.
            JSAMPROW row = line;
            if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1)
                break;
        }
    }
    // A fatal error in finish still jumps to the setjmp above and makes the step fail.
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

// Resetting created makes a second call do nothing, so every return path in Decode can call it.
void Destroy(TDecodeState &s)
{
    if (s.created)
        jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
}

// Runs the steps in order (header, metadata copy, divisor, SetScale, image allocation, scanlines),
// and on each failure copies the step's message into Error and tears the decoder down before
// returning.
TJpegDecoded Decode(const QByteArray &data, int targetSide, bool fast, bool keepMeta, TJpegScaleRule rule)
{
    TJpegDecoded result;
    if (data.isEmpty()) {
        result.Error = u"empty file"_s;
        return result;
    }
    auto state = std::make_unique<TDecodeState>();
    TDecodeState &s = *state;
    // The decoder struct is zeroed before DecodeHeader hooks the error manager in and creates the
    // decoder.
    std::memset(&s.cinfo, 0, sizeof s.cinfo);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    int orientation = 1;

    if (!DecodeHeader(s, bytes, static_cast<unsigned long>(data.size()), fast, keepMeta, orientation)) {
        result.Error = QString::fromLatin1(s.err.message);
        Destroy(s);
        return result;
    }
    result.FullWidth = int(s.cinfo.image_width);
    result.FullHeight = int(s.cinfo.image_height);
    result.Orientation = orientation;
    if (keepMeta)
        KeepMetaMarkers(s.cinfo, result);
    // With targetSide 0 the divisor stays 1 and the picture decodes at full size. For 6000 x 4000
    // and target 800 under BothSides, 8 gives a 500-pixel side and fails, 4 gives 1500 x 1000, so
    // Divisor is 4.
    if (targetSide > 0)
        result.Divisor = rule == TJpegScaleRule::Thumbnail
                             ? JpegThumbDivisor(result.FullWidth, result.FullHeight, targetSide)
                             : JpegScaleDivisor(result.FullWidth, result.FullHeight, targetSide);
    if (!SetScale(s, result.Divisor)) {
        result.Error = QString::fromLatin1(s.err.message);
        Destroy(s);
        return result;
    }

    // A null QImage means the allocation failed or the size was invalid.
    QImage image(int(s.cinfo.output_width), int(s.cinfo.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        result.Error = u"out of memory"_s;
        Destroy(s);
        return result;
    }
    if (!DecodeScanlines(s, image.bits(), image.bytesPerLine())) {
        result.Error = QString::fromLatin1(s.err.message);
        Destroy(s);
        return result;
    }
    // The image owns its pixels, so the decoder can go before the result is handed out.
    Destroy(s);
    result.Image = std::move(image);
    return result;
}

// jpeg_mem_dest fills buffer and size; the buffer is allocated by libjpeg with malloc, and
// EncodeJpeg releases it with std::free.
struct TEncodeState {
    jpeg_compress_struct cinfo;
    TJpegErrorManager err;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
};

bool EncodeCore(TEncodeState &s, const QImage &image, int quality)
{
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = ErrorExit;
    s.err.pub.output_message = OutputMessage;
    // On a fatal error the function returns false; created still tells EncodeJpeg whether to
    // destroy the compressor.
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    // A null buffer pointer lets libjpeg allocate the output and grow it as needed.
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    s.cinfo.image_width = JDIMENSION(image.width());
    s.cinfo.image_height = JDIMENSION(image.height());
    // Four input bytes per pixel in the RGB32 layout; the X byte carries no colour.
    s.cinfo.input_components = 4;
    s.cinfo.in_color_space = kRgb32Space;
    // jpeg_set_defaults reads in_color_space, so that field must be set first.
    jpeg_set_defaults(&s.cinfo);
    // TRUE forces baseline-compatible quantisation tables, at the cost of a coarser result at very
    // low quality.
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        // libjpeg does not write through the row pointer.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(s.cinfo.next_scanline)));
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

int JpegScaleDivisor(int width, int height, int minSide)
{
    // For 4000 x 3000 and minSide 400: 8 gives 500 x 375 and fails, 4 gives 1000 x 750 and is
    // taken.
    for (int d : {8, 4, 2}) {
        if (width / d >= minSide && height / d >= minSide)
            return d;
    }
    return 1;
}

int JpegThumbDivisor(int width, int height, int side)
{
    // An empty thumbnail size gives divisor 1, so the whole picture is decoded.
    const QSize thumb = ThumbSizeFor(width, height, side);
    if (thumb.isEmpty())
        return 1;
    for (int d : {8, 4, 2}) {
        if (width / d >= thumb.width() && height / d >= thumb.height())
            return d;
    }
    return 1;
}

TJpegDecoded DecodeJpegScaled(const QByteArray &data, int targetSide, bool keepMetaMarkers, TJpegScaleRule rule)
{
#ifdef __GLIBC__
    // Every picture allocates and frees a few hundred kilobytes (decoder
    // buffers, the picture, the filter's rows). With glibc's adaptive
    // defaults these go back to the kernel after each picture and come back
    // as fresh pages: the page faults and zeroing cost as much as the
    // reduced decode itself. Fixed thresholds keep them in the heap; what
    // is kept stays bounded by the trim threshold.
    static const bool tuned = [] {
        mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(tuned);
#endif
    // fast is always true here: reduced decodes use the quicker IDCT and plain upsampling.
    return Decode(data, targetSide, true, keepMetaMarkers, rule);
}

QImage DecodeJpeg(const QByteArray &data)
{
    // Divisor 1, no metadata, full-quality settings; any error is dropped and shows only as a null
    // image.
    return Decode(data, 0, false, false, TJpegScaleRule::BothSides).Image;
}

QByteArray EncodeJpeg(const QImage &image, int quality)
{
    if (image.isNull())
        return {};
    QImage rgb;
    // Pixels with alpha are painted over a white canvas, so transparent areas come out white.
    if (image.hasAlphaChannel()) {
        rgb = QImage(image.size(), QImage::Format_RGB32);
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    } else {
        rgb = image.convertToFormat(QImage::Format_RGB32);
    }
    if (rgb.isNull())
        return {};

    auto state = std::make_unique<TEncodeState>();
    TEncodeState &s = *state;
    std::memset(&s.cinfo, 0, sizeof s.cinfo);
    const bool ok = EncodeCore(s, rgb, quality);
    // The compressor is destroyed whether or not encoding finished, but only if it was created.
    if (s.created)
        jpeg_destroy_compress(&s.cinfo);
    QByteArray result;
    // The bytes are copied into the QByteArray only on success; std::free below handles a null
    // buffer as well.
    if (ok && s.buffer)
        result = QByteArray(reinterpret_cast<const char *>(s.buffer), qsizetype(s.size));
    std::free(s.buffer);
    return result;
}
