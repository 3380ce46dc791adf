// SPDX-License-Identifier: GPL-3.0-or-later
// Our separable Lanczos3 against pixman's separable-convolution Lanczos3.
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QRandomGenerator>

#include <pixman.h>

#include "thumbs/ThumbCreate.h"

namespace {

// Fills a w by h image from a generator seeded with 42, so each run gets the same pixels. Red
// follows a sine-cosine pattern. Blue is uniform random, and so is alpha when asked for; without
// alpha every pixel is opaque.
QImage Noise(int w, int h, bool alpha)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Smooth structure plus noise, so that the kernel's shape matters.
            const int base = int(127 + 100 * std::sin(x * 0.21) * std::cos(y * 0.13));
            // bounded(60) yields 0 to 59, so n runs from -30 to 29. base lies in 27..227, so base
            // + n can reach -3 or 256, and the clamp keeps it a byte.
            const int n = int(random.bounded(60)) - 30;
            image.setPixel(x, y,
                           qRgba(std::clamp(base + n, 0, 255), std::clamp(255 - base, 0, 255), int(random.bounded(256)),
                                 alpha ? int(random.bounded(256)) : 255));
        }
    return image;
}

// Reference resampler: pixman draws the source, seen through a scale transform, into the
// destination buffer with a separable Lanczos3 filter.
QImage PixmanLanczos3(const QImage &source, QSize size)
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage dst(size, QImage::Format_ARGB32_Premultiplied);
    // Both pixman images wrap the QImage pixel buffers directly. pixman wants a non-const pointer
    // even for the source, which is only read here.
    pixman_image_t *s = pixman_image_create_bits(PIXMAN_a8r8g8b8, src.width(), src.height(),
                                                 reinterpret_cast<uint32_t *>(const_cast<uchar *>(src.constBits())),
                                                 int(src.bytesPerLine()));
    pixman_image_t *d = pixman_image_create_bits(PIXMAN_a8r8g8b8, dst.width(), dst.height(),
                                                 reinterpret_cast<uint32_t *>(dst.bits()), int(dst.bytesPerLine()));
    // Source pixels per destination pixel: 375 to 80 gives sx = 4.6875, and 40 to 80 gives 0.5.
    const double sx = double(src.width()) / size.width();
    const double sy = double(src.height()) / size.height();
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(s, &transform);
    // Pad repeat makes kernel taps that fall outside the source reuse its edge pixels.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    // Downscaling widens the Lanczos3 sampling kernel; upscaling reconstructs with it.
    auto kernelX = sx >= 1 ? std::pair{PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3}
                           : std::pair{PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_IMPULSE};
    auto kernelY = sy >= 1 ? std::pair{PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3}
                           : std::pair{PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_IMPULSE};
    // Each pair holds the reconstruction kernel first and the sampling kernel second, in pixman's
    // argument order. The filter scale is clamped to at least 1, so an enlargement keeps a
    // one-pixel-wide kernel. The 8 subsample bits per axis set the phase resolution.
    int count = 0;
    pixman_fixed_t *params = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(std::max(1.0, sx)), pixman_double_to_fixed(std::max(1.0, sy)), kernelX.first,
        kernelY.first, kernelX.second, kernelY.second, 8, 8);
    // pixman keeps its own copy of the parameters, so the returned array can be freed straight
    // after.
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    free(params);
    // The SRC operator overwrites every destination pixel, so dst needs no fill beforehand.
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, size.width(), size.height());
    // Unreferencing drops only the pixman wrappers; the pixels stay in dst, which is returned.
    pixman_image_unref(s);
    pixman_image_unref(d);
    return dst;
}

} // namespace

// Runs each case through both resamplers and compares the premultiplied bytes. No byte may differ
// by more than 3, and the mean difference per byte must stay under 0.5.
TEST(Resample, Lanczos3MatchesPixmanReference)
{
    struct Case {
        int sw, sh, dw, dh;
        bool alpha;
    } cases[] = {
        {375, 250, 80, 53, false}, // a 3000 x 2000 JPEG after the 1/8 decode
        {200, 150, 80, 60, false}, {97, 301, 25, 80, true}, {40, 30, 80, 60, false}, // enlarged
        {1, 100, 1, 80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const QImage source = Noise(c.sw, c.sh, c.alpha);
        const QImage ours =
            ResampleLanczos3(source, QSize(c.dw, c.dh)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage reference = PixmanLanczos3(source, QSize(c.dw, c.dh));
        ASSERT_EQ(ours.size(), reference.size());
        int worst = 0;
        double sum = 0;
        for (int y = 0; y < ours.height(); ++y) {
            const uchar *a = ours.constScanLine(y), *b = reference.constScanLine(y);
            // ARGB32 has four bytes per pixel, so width × 4 covers every channel of the row.
            for (int i = 0; i < ours.width() * 4; ++i) {
                const int diff = std::abs(int(a[i]) - int(b[i]));
                worst = std::max(worst, diff);
                sum += diff;
            }
        }
        EXPECT_LE(worst, 3);
        EXPECT_LT(sum / (ours.width() * ours.height() * 4), 0.5);
    }
}

// A 1200 × 900 source cut to 80 × 60 is a fifteen-fold reduction. The mean byte difference may
// reach 2.0 here, looser than the 0.5 of the matching test.
TEST(Resample, LargeReductionsStayCloseToLanczos)
{
    // Smooth content: the block average before Lanczos must not show.
    QImage source(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y,
                            qRgb(int(127 + 120 * std::sin(x * 0.01)), int(127 + 120 * std::cos(y * 0.013)),
                                 (x + y) % 256 < 128 ? 40 : 200));
    const QImage ours = ResampleLanczos3(source, QSize(80, 60)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage reference = PixmanLanczos3(source, QSize(80, 60));
    double sum = 0;
    for (int y = 0; y < 60; ++y) {
        const uchar *a = ours.constScanLine(y), *b = reference.constScanLine(y);
        for (int i = 0; i < 80 * 4; ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
    }
    EXPECT_LT(sum / (80 * 60 * 4), 2.0);
}

// Every output pixel must equal the input colour exactly, so no rounding may drift by even one
// step. A null source must give a null result.
TEST(Resample, FlatColourStaysFlat)
{
    QImage flat(300, 200, QImage::Format_RGB32);
    flat.fill(qRgb(10, 200, 90));
    const QImage out = ResampleLanczos3(flat, QSize(80, 53));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(10, 200, 90));
    EXPECT_TRUE(ResampleLanczos3(QImage(), QSize(8, 8)).isNull());
}
