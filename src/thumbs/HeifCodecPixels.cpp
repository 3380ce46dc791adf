// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/HeifCodecPixels.h"

#include <libheif/heif.h>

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
struct TOptionsFree {
    void operator()(heif_decoding_options *o) const { heif_decoding_options_free(o); }
};

THeifPixels Fail(std::string text)
{
    THeifPixels result;
    result.Error = std::move(text);
    return result;
}

std::string Message(const heif_error &e)
{
    return e.message && *e.message ? std::string(e.message) : std::string("damaged HEIF file");
}

} // namespace

void THeifImageFree::operator()(heif_image *image) const
{
    heif_image_release(image);
}

THeifPixels DecodeHeifPixels(const void *data, std::size_t size, std::int64_t maxPixels)
{
    std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
    if (!context)
        return Fail("out of memory");
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    // The thumbnails run on a pool already; more threads per picture only
    // multiply the memory held at once.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error e = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    if (e.code != heif_error_Ok)
        return Fail(Message(e));
    heif_image_handle *rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, THandleFree> handle(rawHandle);
    if (e.code != heif_error_Ok || !handle)
        return Fail(Message(e));
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        return Fail("damaged HEIF file");
    if (std::int64_t(width) * height > maxPixels)
        return Fail("picture too large");
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    std::unique_ptr<heif_decoding_options, TOptionsFree> options(heif_decoding_options_alloc());
    if (options)
        options->convert_hdr_to_8bit = 1;
    heif_image *rawImage = nullptr;
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    THeifPixels result;
    result.Image.reset(rawImage);
    if (e.code != heif_error_Ok || !result.Image)
        return Fail(Message(e));
    int stride = 0;
    const std::uint8_t *plane = heif_image_get_plane_readonly(result.Image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(result.Image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(result.Image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || std::int64_t(w) * h > maxPixels || stride < w * (alpha ? 4 : 3))
        return Fail("damaged HEIF file");
    result.Plane = plane;
    result.Width = w;
    result.Height = h;
    result.Stride = stride;
    result.Alpha = alpha;
    return result;
}
