// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct heif_image;

// The libheif decode without Qt, so that the helper process starts with
// libheif alone. DecodeHeif (HeifCodec.h) wraps it into a QImage.

struct THeifImageFree {
    void operator()(heif_image *image) const;
};

// The decoded primary picture, turned as the file says: interleaved 8-bit
// RGB or RGBA rows held by libheif, or an error text.
struct THeifPixels {
    std::unique_ptr<heif_image, THeifImageFree> Image;
    const std::uint8_t *Plane = nullptr;
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    bool Alpha = false;
    std::string Error; // empty on success
};

// The declared size is checked against `maxPixels` before anything is decoded.
THeifPixels DecodeHeifPixels(const void *data, std::size_t size, std::int64_t maxPixels);
