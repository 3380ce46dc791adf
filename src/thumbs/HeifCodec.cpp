// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/HeifCodec.h"

#include <cstring>
#include <memory>

#include <libheif/heif.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tiles of a grid are checked one by one against this side: without it a
// small grid could still declare huge tiles.
constexpr int kMaxHeifSide = 16384;

struct TContextFree {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct THandleFree {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct TImageFree {
    void operator()(heif_image *i) const { heif_image_release(i); }
};
struct TOptionsFree {
    void operator()(heif_decoding_options *o) const { heif_decoding_options_free(o); }
};
struct TEncoderFree {
    void operator()(heif_encoder *e) const { heif_encoder_release(e); }
};

QImage Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

QString Message(const heif_error &e)
{
    return e.message ? QString::fromUtf8(e.message) : u"damaged HEIF file"_s;
}

} // namespace

bool IsHeifHeader(const QByteArray &data)
{
    if (data.size() < 12 || std::memcmp(data.constData() + 4, "ftyp", 4) != 0)
        return false;
    static constexpr const char *kBrands[] = {"avif", "avis", "heic", "heix", "heim",
                                              "heis", "hevc", "hevx", "mif1", "msf1"};
    const QByteArray major = data.mid(8, 4);
    for (const char *brand : kBrands)
        if (major == brand)
            return true;
    return false;
}

QImage DecodeHeif(const QByteArray &data, QString *error, qint64 maxPixels)
{
    std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
    if (!context)
        return Fail(error, u"out of memory"_s);
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    // The thumbnails run on a pool already; more threads per picture only
    // multiply the memory held at once.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error e =
        heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr);
    if (e.code != heif_error_Ok)
        return Fail(error, Message(e));
    heif_image_handle *rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, THandleFree> handle(rawHandle);
    if (e.code != heif_error_Ok || !handle)
        return Fail(error, Message(e));
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        return Fail(error, u"damaged HEIF file"_s);
    if (qint64(width) * height > maxPixels)
        return Fail(error, u"picture too large"_s);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    std::unique_ptr<heif_decoding_options, TOptionsFree> options(heif_decoding_options_alloc());
    if (options)
        options->convert_hdr_to_8bit = 1;
    heif_image *rawImage = nullptr;
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    std::unique_ptr<heif_image, TImageFree> image(rawImage);
    if (e.code != heif_error_Ok || !image)
        return Fail(error, Message(e));
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || qint64(w) * h > maxPixels || stride < w * (alpha ? 4 : 3))
        return Fail(error, u"damaged HEIF file"_s);
    const QImage view(plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QImage copy = view.copy();
    if (copy.isNull())
        return Fail(error, u"out of memory"_s);
    return copy;
}

QByteArray EncodeHeif(const QImage &source, bool avif)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), avif ? heif_compression_AV1 : heif_compression_HEVC,
                                            &rawEncoder)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_encoder, TEncoderFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    heif_image *rawImage = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, TImageFree> image(rawImage);
    heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        return {};
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context *, const void *bytes, size_t size, void *user) {
        static_cast<QByteArray *>(user)->append(static_cast<const char *>(bytes), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok)
        return {};
    return out;
}
