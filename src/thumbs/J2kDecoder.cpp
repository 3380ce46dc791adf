// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/J2kDecoder.h"

#include <algorithm>
#include <cstring>

#include <openjpeg.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const uchar kCodestreamMagic[] = {0xFF, 0x4F, 0xFF, 0x51};
const uchar kJp2Magic[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// True only when `data` holds at least `size` bytes and they equal `magic`; the length is checked
// first, so memcmp never reads past a shorter array, and an empty array gives false.
bool StartsWith(const QByteArray &data, const uchar *magic, size_t size)
{
    return size_t(data.size()) >= size && std::memcmp(data.constData(), magic, size) == 0;
}

// Drops every message; QuietCodec installs it for info, warnings and errors, so a failure reaches
// the caller only through OpenJPEG's return values.
void Quiet(const char *, void *)
{
}

// OpenJPEG's stream over bytes in memory (reading) or a growing array (writing).
struct TMemStream {
    const uchar *data = nullptr;
    OPJ_SIZE_T size = 0;
    OPJ_SIZE_T pos = 0;
    // Set only for a writing stream: MemSkip and MemSeek then allow positions past the current
    // end, and MemWrite grows this array.
    QByteArray *out = nullptr;
};

// Copies at most what is left after `pos`; at or past the end it returns all bits set instead of a
// count. Example: size 10, pos 8, n 4 copies 2 bytes.
OPJ_SIZE_T MemRead(void *buffer, OPJ_SIZE_T n, void *user)
{
    auto *s = static_cast<TMemStream *>(user);
    if (s->pos >= s->size)
        return OPJ_SIZE_T(-1);
    n = std::min(n, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

// Moves `pos` by `n`, clamped between 0 and the limit, and returns the distance really moved.
// Reading stops at `size`, writing at 2^40 because the array grows later. Example: size 100, pos
// 90, n 20 gives pos 100 and returns 10.
OPJ_OFF_T MemSkip(OPJ_OFF_T n, void *user)
{
    auto *s = static_cast<TMemStream *>(user);
    const OPJ_OFF_T limit = s->out ? OPJ_OFF_T(1) << 40 : OPJ_OFF_T(s->size);
    const OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(OPJ_OFF_T(s->pos) + n, 0, limit);
    const OPJ_OFF_T moved = target - OPJ_OFF_T(s->pos);
    s->pos = OPJ_SIZE_T(target);
    return moved;
}

// Absolute position: negative ones are refused, and so are positions past the data when reading; a
// writing stream may go beyond the array.
OPJ_BOOL MemSeek(OPJ_OFF_T n, void *user)
{
    auto *s = static_cast<TMemStream *>(user);
    if (n < 0 || (!s->out && OPJ_SIZE_T(n) > s->size))
        return OPJ_FALSE;
    s->pos = OPJ_SIZE_T(n);
    return OPJ_TRUE;
}

// Resizes the array to reach pos + n before copying, so a write after a seek past the end still
// lands inside it.
OPJ_SIZE_T MemWrite(void *buffer, OPJ_SIZE_T n, void *user)
{
    auto *s = static_cast<TMemStream *>(user);
    const qsizetype end = qsizetype(s->pos + n);
    if (s->out->size() < end)
        s->out->resize(end);
    std::memcpy(s->out->data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}

// The stream keeps only the address of `mem` and gets no free function, so `mem` must outlive it.
// An input stream is also told the data length.
opj_stream_t *MakeStream(TMemStream &mem, bool input)
{
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
    if (!stream)
        return nullptr;
    opj_stream_set_user_data(stream, &mem, nullptr);
    if (input) {
        opj_stream_set_user_data_length(stream, mem.size);
        opj_stream_set_read_function(stream, MemRead);
    } else {
        opj_stream_set_write_function(stream, MemWrite);
    }
    opj_stream_set_skip_function(stream, MemSkip);
    opj_stream_set_seek_function(stream, MemSeek);
    return stream;
}

void QuietCodec(opj_codec_t *codec)
{
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
}

// Frees what OpenJPEG hands out, whichever way the decode ends.
struct TOpjHolder {
    opj_codec_t *codec = nullptr;
    opj_stream_t *stream = nullptr;
    opj_image_t *image = nullptr;
    // Any member may still be null when a step fails.
    ~TOpjHolder()
    {
        if (image)
            opj_image_destroy(image);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

// Maps a sample of `prec` bits to 0..255. Signed samples are moved up by half the range, wider
// ones keep their top 8 bits and narrower ones are scaled. Examples: 12-bit 4095 >> 4 gives 255,
// 1-bit 1 gives 255, signed 8-bit -128 gives 0.
int To8Bit(OPJ_INT32 v, const opj_image_comp_t &c)
{
    const int prec = int(c.prec);
    qint64 value = v;
    if (c.sgnd)
        value += qint64(1) << (prec - 1);
    if (prec > 8)
        value >>= prec - 8;
    else if (prec < 8)
        value = value * 255 / ((qint64(1) << prec) - 1);
    return int(std::clamp<qint64>(value, 0, 255));
}

} // namespace

bool IsJ2kHeader(const QByteArray &data)
{
    return StartsWith(data, kCodestreamMagic, sizeof kCodestreamMagic) || StartsWith(data, kJp2Magic, sizeof kJp2Magic);
}

QImage DecodeJ2k(const QByteArray &data, QString *error, qint64 maxPixels)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QImage();
    };
    // A JP2 start selects the box-file codec; otherwise the codestream start must be present.
    const bool jp2 = StartsWith(data, kJp2Magic, sizeof kJp2Magic);
    if (!jp2 && !StartsWith(data, kCodestreamMagic, sizeof kCodestreamMagic))
        return fail(u"not a JPEG 2000 file"_s);

    TMemStream mem;
    mem.data = reinterpret_cast<const uchar *>(data.constData());
    mem.size = OPJ_SIZE_T(data.size());
    TOpjHolder h;
    h.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!h.codec)
        return fail(u"decoder failed"_s);
    QuietCodec(h.codec);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(h.codec, &params))
        return fail(u"decoder failed"_s);
    h.stream = MakeStream(mem, true);
    if (!h.stream || !opj_read_header(h.stream, h.codec, &h.image) || !h.image)
        return fail(u"bad JPEG 2000 header"_s);

    const opj_image_t &img = *h.image;
    // x1 and y1 are exclusive ends, so an empty area is refused; only 1 to 4 components pass.
    if (img.x1 <= img.x0 || img.y1 <= img.y0 || img.numcomps < 1 || img.numcomps > 4)
        return fail(u"unsupported JPEG 2000 picture"_s);
    const qint64 width = qint64(img.x1) - img.x0;
    const qint64 height = qint64(img.y1) - img.y0;
    // Checked after the header and before opj_decode, in 64 bits, so the product of two 32-bit
    // sides cannot overflow.
    if (width * height > maxPixels)
        return fail(u"picture too large"_s);
    if (!opj_decode(h.codec, h.stream, h.image) || !opj_end_decompress(h.codec, h.stream))
        return fail(u"damaged JPEG 2000 file"_s);

    // Three or more components are read as RGB, and a fourth is ignored. One or two are read as
    // grey from the first.
    const int used = img.numcomps >= 3 ? 3 : 1;
    for (int c = 0; c < used; ++c) {
        const opj_image_comp_t &comp = img.comps[c];
        // These checks keep the lookup below from dividing by zero or reading empty data, and keep
        // To8Bit's shifts in range.
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0 || comp.prec < 1 || comp.prec > 31)
            return fail(u"damaged JPEG 2000 file"_s);
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return fail(u"out of memory"_s);
    for (int y = 0; y < image.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        int v[3] = {0, 0, 0};
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < used; ++c) {
                const opj_image_comp_t &comp = img.comps[c];
                // A subsampled component is read at the position divided by its step, clamped to
                // its last sample. Example: dx 2, w 50, x 99 gives 49.
                const OPJ_UINT32 cx = std::min<OPJ_UINT32>(OPJ_UINT32(x) / comp.dx, comp.w - 1);
                const OPJ_UINT32 cy = std::min<OPJ_UINT32>(OPJ_UINT32(y) / comp.dy, comp.h - 1);
                v[c] = To8Bit(comp.data[size_t(cy) * comp.w + cx], comp);
            }
            out[x] = used == 3 ? qRgb(v[0], v[1], v[2]) : qRgb(v[0], v[0], v[0]);
        }
    }
    return image;
}

QByteArray EncodeJ2k(const QImage &source)
{
    // RGB32 lets each scanline be read as QRgb; alpha is dropped.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (auto &p : parms) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(rgb.width());
        p.h = OPJ_UINT32(rgb.height());
        p.prec = 8;
    }
    TOpjHolder h;
    h.image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    if (!h.image)
        return {};
    h.image->x1 = OPJ_UINT32(rgb.width());
    h.image->y1 = OPJ_UINT32(rgb.height());
    // Components are filled row by row with no padding, one plane per colour.
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const size_t i = size_t(y) * rgb.width() + x;
            h.image->comps[0].data[i] = qRed(in[x]);
            h.image->comps[1].data[i] = qGreen(in[x]);
            h.image->comps[2].data[i] = qBlue(in[x]);
        }
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // Adds resolution levels, up to 6, while the shorter side still has pixels after that many
    // halvings. Example: shorter side 20 halves to 10, 5, 2 and 1 before 0, giving 5.
    int resolutions = 1;
    while (resolutions < 6 && (std::min(rgb.width(), rgb.height()) >> resolutions) > 0)
        ++resolutions;
    params.numresolution = resolutions;
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0; // lossless
    params.cp_disto_alloc = 1;

    // Filled by MemWrite through `mem`, which points at it.
    QByteArray out;
    TMemStream mem;
    mem.out = &out;
    h.codec = opj_create_compress(OPJ_CODEC_J2K);
    if (!h.codec)
        return {};
    QuietCodec(h.codec);
    if (!opj_setup_encoder(h.codec, &params, h.image))
        return {};
    h.stream = MakeStream(mem, false);
    // If any step fails, an empty array is returned and the holder frees what was made.
    if (!h.stream || !opj_start_compress(h.codec, h.image, h.stream) || !opj_encode(h.codec, h.stream) ||
        !opj_end_compress(h.codec, h.stream))
        return {};
    return out;
}
