// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/HeifCodec.h"

#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "thumbs/HeifCodecPixels.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct TContextFree {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct TImageFree {
    void operator()(heif_image *i) const { heif_image_release(i); }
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
    const THeifPixels pixels = DecodeHeifPixels(data.constData(), size_t(data.size()), maxPixels);
    if (!pixels.Error.empty())
        return Fail(error, QString::fromStdString(pixels.Error));
    const QImage view(pixels.Plane, pixels.Width, pixels.Height, pixels.Stride,
                      pixels.Alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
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
