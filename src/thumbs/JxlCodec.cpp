// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/JxlCodec.h"

#include <cstring>
#include <memory>

#include <jxl/decode.h>
#include <jxl/encode.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Deleters that let std::unique_ptr release libjxl objects on every early return.
struct TDecoderFree {
    void operator()(JxlDecoder *d) const { JxlDecoderDestroy(d); }
};
struct TEncoderFree {
    void operator()(JxlEncoder *e) const { JxlEncoderDestroy(e); }
};

// Sets the error text only when the caller passed a pointer and returns a null image, so failures
// read as a single return statement.
QImage Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

} // namespace

bool IsJxlHeader(const QByteArray &data)
{
    // Any other result, including too few bytes to decide, counts as not JPEG XL.
    const JxlSignature s = JxlSignatureCheck(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

QImage DecodeJxl(const QByteArray &data, QString *error, qint64 maxPixels)
{
    std::unique_ptr<JxlDecoder, TDecoderFree> decoder(JxlDecoderCreate(nullptr));
    if (!decoder)
        return Fail(error, u"out of memory"_s);
    // Only two events are subscribed: the basic info, which fixes the image size, and the
    // completion of the full image.
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
        return Fail(error, u"damaged JPEG XL file"_s);
    JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    // All input is given at once and closed, so a request for more input can only mean a truncated
    // file.
    JxlDecoderCloseInput(decoder.get());
    // Four 8-bit channels in R, G, B, A order with no row alignment, matching Format_RGBA8888,
    // whose rows of width * 4 bytes have no padding.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage image;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return Fail(error, u"damaged JPEG XL file"_s);
            if (info.xsize == 0 || info.ysize == 0)
                return Fail(error, u"damaged JPEG XL file"_s);
            // The size is checked in 64 bits before the QImage is allocated.
            if (qint64(info.xsize) * info.ysize > maxPixels)
                return Fail(error, u"picture too large"_s);
            // The decoder turns the picture; the stored sides are before that.
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const int w = int(turned ? info.ysize : info.xsize);
            const int h = int(turned ? info.xsize : info.ysize);
            image = QImage(w, h, QImage::Format_RGBA8888);
            if (image.isNull())
                return Fail(error, u"out of memory"_s);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t needed = 0;
            // Checking that needed equals the QImage byte count makes sure the decoder cannot
            // write past the image; a null image means no basic info came first.
            if (image.isNull() || JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS ||
                needed != size_t(image.sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(), needed) != JXL_DEC_SUCCESS)
                return Fail(error, u"damaged JPEG XL file"_s);
            break;
        }
        // Returns at the first completed image, so later frames are never decoded.
        case JXL_DEC_FULL_IMAGE:
            // An animation shows its first frame.
            return image;
        case JXL_DEC_NEED_MORE_INPUT:
            return Fail(error, u"truncated JPEG XL file"_s);
        // Success before any full image means the stream ended without one.
        case JXL_DEC_SUCCESS:
            return Fail(error, u"JPEG XL file without a picture"_s);
        case JXL_DEC_ERROR:
        default:
            return Fail(error, u"damaged JPEG XL file"_s);
        }
    }
}

QByteArray EncodeJxl(const QImage &source)
{
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    std::unique_ptr<JxlEncoder, TEncoderFree> encoder(JxlEncoderCreate(nullptr));
    if (!encoder)
        return {};
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(rgba.width());
    info.ysize = uint32_t(rgba.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.num_extra_channels = 1;
    info.alpha_bits = 8;
    // libjxl requires the original colour profile to be kept for lossless frames.
    info.uses_original_profile = JXL_TRUE;
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS)
        return {};
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    JxlEncoderSetColorEncoding(encoder.get(), &colour);
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QByteArray packed;
    // Rows are copied into one tightly packed block so that the buffer size matches what the
    // four-channel format expects.
    packed.reserve(qsizetype(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        packed.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
    if (JxlEncoderAddImageFrame(settings, &format, packed.constData(), size_t(packed.size())) != JXL_ENC_SUCCESS)
        return {};
    JxlEncoderCloseInput(encoder.get());
    // The output starts at 4096 bytes and doubles each time the encoder needs more room.
    QByteArray out(4096, '\0');
    size_t used = 0;
    for (;;) {
        uint8_t *next = reinterpret_cast<uint8_t *>(out.data()) + used;
        size_t avail = size_t(out.size()) - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &avail);
        // used is recomputed from next before the status is tested, so bytes written in the final
        // round are counted as well.
        used = size_t(next - reinterpret_cast<uint8_t *>(out.data()));
        if (status == JXL_ENC_SUCCESS)
            break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            return {};
        out.resize(out.size() * 2);
    }
    // Cuts the unused tail of the last doubling.
    out.resize(qsizetype(used));
    return out;
}
