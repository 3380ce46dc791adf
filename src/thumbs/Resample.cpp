// SPDX-License-Identifier: GPL-3.0-or-later
// Lanczos3 resampling for thumbnails. A separable two-pass filter of our
// own: pixman's separable-convolution filter gives the same result (the
// tests compare both) but evaluates the full 2-D kernel per pixel, which at
// thumbnail ratios costs more than the reduced JPEG decode itself.
#include "thumbs/ThumbCreate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the alpha byte of a pixel is assumed last in memory");

namespace {

constexpr double kLobes = 3.0;

double Lanczos3(double x)
{
    if (x == 0.0)
        return 1.0;
    if (x <= -kLobes || x >= kLobes)
        return 0.0;
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The taps of every output position along one axis. Taps outside the source
// repeat its edge pixel; their weight goes to that pixel.
struct TAxisWeights {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<float> weights;
    std::vector<float> weights4; // each weight four times, one for each channel
};

TAxisWeights BuildWeights(int src, int dst)
{
    TAxisWeights w;
    w.first.resize(size_t(dst));
    w.count.resize(size_t(dst));
    w.offset.resize(size_t(dst));
    const double scale = double(src) / dst;
    const double filterScale = std::max(1.0, scale);
    const double support = kLobes * filterScale;
    std::vector<double> taps;
    for (int i = 0; i < dst; ++i) {
        const double center = (i + 0.5) * scale;
        const int lo = int(std::floor(center - support));
        const int hi = int(std::ceil(center + support));
        const int first = std::clamp(lo, 0, src - 1);
        const int last = std::clamp(hi, 0, src - 1);
        taps.assign(size_t(last - first + 1), 0.0);
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            const double v = Lanczos3((j + 0.5 - center) / filterScale);
            if (v == 0.0)
                continue;
            taps[size_t(std::clamp(j, 0, src - 1) - first)] += v;
            sum += v;
        }
        w.first[size_t(i)] = first;
        w.count[size_t(i)] = int(taps.size());
        w.offset[size_t(i)] = int(w.weights.size());
        for (double t : taps)
            w.weights.push_back(float(sum != 0.0 ? t / sum : 0.0));
    }
    w.weights4.reserve(w.weights.size() * 4);
    for (float v : w.weights)
        w.weights4.insert(w.weights4.end(), 4, v);
    return w;
}

// Photos of one camera share their sizes, so the taps of an axis are made
// once per thread and size pair instead of once per picture.
std::shared_ptr<const TAxisWeights> CachedWeights(int src, int dst)
{
    constexpr size_t kKept = 16;
    struct TKept {
        int Src;
        int Dst;
        std::shared_ptr<const TAxisWeights> Weights;
    };
    thread_local std::vector<TKept> kept;
    for (const TKept &k : kept) {
        if (k.Src == src && k.Dst == dst)
            return k.Weights;
    }
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.push_back({src, dst, std::make_shared<const TAxisWeights>(BuildWeights(src, dst))});
    return kept.back().Weights;
}

// Averages kx x ky blocks (partial blocks at the right and bottom edges
// average what they have). Shrinking a large picture this way first keeps
// the Lanczos taps per pixel bounded; the Lanczos pass after it still does
// the final, larger part of the reduction.
QImage BoxShrink(const QImage &src, int kx, int ky)
{
    const int sw = src.width(), sh = src.height();
    const int dw = (sw + kx - 1) / kx, dh = (sh + ky - 1) / ky;
    QImage out(dw, dh, src.format());
    if (out.isNull())
        return {};
    std::vector<quint32> sums(size_t(dw) * 4);
    for (int oy = 0; oy < dh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = oy * ky, y1 = std::min(sh, y0 + ky);
        for (int y = y0; y < y1; ++y) {
            const uchar *p = src.constScanLine(y);
            quint32 *sum = sums.data();
            for (int x0 = 0; x0 < sw; x0 += kx, sum += 4) {
                for (int x = x0, x1 = std::min(sw, x0 + kx); x < x1; ++x, p += 4) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                }
            }
        }
        uchar *o = out.scanLine(oy);
        for (int ox = 0; ox < dw; ++ox) {
            const quint32 count = quint32((std::min(sw, (ox + 1) * kx) - ox * kx) * (y1 - y0));
            for (int c = 0; c < 4; ++c)
                o[ox * 4 + c] = uchar((sums[size_t(ox) * 4 + c] + count / 2) / count);
        }
    }
    return out;
}

// Factor of the box shrink before Lanczos: none up to a reduction of 6.
int PreShrink(int src, int dst)
{
    const int ratio = src / dst;
    return ratio >= 6 ? ratio / 3 : 1;
}

int Clamp255(float v)
{
    // Rounds half up; a library call per channel would cost more than the filter.
    return v <= 0.0f ? 0 : (v >= 255.0f ? 255 : int(v + 0.5f));
}

} // namespace

QSize ThumbSizeFor(int width, int height, int side)
{
    if (width <= 0 || height <= 0 || side <= 0)
        return {};
    if (height < width)
        return {side, std::max(1, int(qint64(side) * height / width))};
    return {std::max(1, int(qint64(side) * width / height)), side};
}

QImage ResampleLanczos3(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const bool alpha = image.hasAlphaChannel();
    QImage src = image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const int kx = PreShrink(src.width(), size.width()), ky = PreShrink(src.height(), size.height());
    if (kx > 1 || ky > 1)
        src = BoxShrink(src, kx, ky);
    if (src.isNull())
        return {};
    const int sw = src.width(), sh = src.height();
    const int dw = size.width(), dh = size.height();
    const std::shared_ptr<const TAxisWeights> weightsX = CachedWeights(sw, dw);
    const std::shared_ptr<const TAxisWeights> weightsY = CachedWeights(sh, dh);
    const TAxisWeights &wx = *weightsX;
    const TAxisWeights &wy = *weightsY;

    // Horizontal pass into floats (one rounding only, after the second pass).
    // Each source row is turned into floats once, not once per tap; the four
    // channels of a pixel then go through the taps side by side.
    std::vector<float> mid(size_t(dw) * sh * 4);
    std::vector<float> row(size_t(sw) * 4);
    for (int y = 0; y < sh; ++y) {
        const uchar *line = src.constScanLine(y);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = float(line[i]);
        float *out = mid.data() + size_t(y) * dw * 4;
        for (int x = 0; x < dw; ++x, out += 4) {
            const float *p = row.data() + size_t(wx.first[size_t(x)]) * 4;
            const int taps = wx.count[size_t(x)];
#ifdef __SSE2__
            // Two sums, so that one addition need not wait for the last.
            const float *w4 = wx.weights4.data() + size_t(wx.offset[size_t(x)]) * 4;
            __m128 c0 = _mm_setzero_ps();
            __m128 c1 = _mm_setzero_ps();
            int k = 0;
            for (; k + 1 < taps; k += 2, p += 8, w4 += 8) {
                c0 = _mm_add_ps(c0, _mm_mul_ps(_mm_loadu_ps(w4), _mm_loadu_ps(p)));
                c1 = _mm_add_ps(c1, _mm_mul_ps(_mm_loadu_ps(w4 + 4), _mm_loadu_ps(p + 4)));
            }
            if (k < taps)
                c0 = _mm_add_ps(c0, _mm_mul_ps(_mm_loadu_ps(w4), _mm_loadu_ps(p)));
            _mm_storeu_ps(out, _mm_add_ps(c0, c1));
#else
            const float *w = wx.weights.data() + wx.offset[size_t(x)];
            float c[4] = {0, 0, 0, 0};
            for (int k = 0; k < taps; ++k, p += 4) {
                for (int ch = 0; ch < 4; ++ch)
                    c[ch] += w[k] * p[ch];
            }
            for (int ch = 0; ch < 4; ++ch)
                out[ch] = c[ch];
#endif
        }
    }

    QImage result(dw, dh, src.format());
    if (result.isNull())
        return {};
    std::vector<float> acc(size_t(dw) * 4);
    const size_t stride = size_t(dw) * 4;
    for (int y = 0; y < dh; ++y) {
        const float *w = wy.weights.data() + wy.offset[size_t(y)];
        const float *first = mid.data() + size_t(wy.first[size_t(y)]) * stride;
        const int taps = wy.count[size_t(y)];
#ifdef __SSE2__
        // Pixels through all taps, kept in registers; four at a time, so
        // that the sums do not wait for each other.
        size_t i = 0;
        for (; i + 16 <= stride; i += 16) {
            __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
            const float *p = first + i;
            for (int k = 0; k < taps; ++k, p += stride) {
                const __m128 wk = _mm_set1_ps(w[k]);
                a0 = _mm_add_ps(a0, _mm_mul_ps(wk, _mm_loadu_ps(p)));
                a1 = _mm_add_ps(a1, _mm_mul_ps(wk, _mm_loadu_ps(p + 4)));
                a2 = _mm_add_ps(a2, _mm_mul_ps(wk, _mm_loadu_ps(p + 8)));
                a3 = _mm_add_ps(a3, _mm_mul_ps(wk, _mm_loadu_ps(p + 12)));
            }
            _mm_storeu_ps(acc.data() + i, a0);
            _mm_storeu_ps(acc.data() + i + 4, a1);
            _mm_storeu_ps(acc.data() + i + 8, a2);
            _mm_storeu_ps(acc.data() + i + 12, a3);
        }
        for (; i < stride; i += 4) {
            __m128 a = _mm_setzero_ps();
            const float *p = first + i;
            for (int k = 0; k < taps; ++k, p += stride)
                a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p)));
            _mm_storeu_ps(acc.data() + i, a);
        }
#else
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < taps; ++k) {
            const float *line = first + size_t(k) * stride;
            for (size_t i = 0; i < stride; ++i)
                acc[i] += w[k] * line[i];
        }
#endif
        uchar *out = result.scanLine(y);
        for (int x = 0; x < dw; ++x) {
            const float *a = acc.data() + size_t(x) * 4;
            // Byte order of a 32-bit pixel in memory: B, G, R, A on little
            // endian; the filter does not care which channel is which.
            const int c3 = alpha ? Clamp255(a[3]) : 255;
            for (int c = 0; c < 3; ++c) {
                const int v = Clamp255(a[c]);
                out[x * 4 + c] = uchar(alpha ? std::min(v, c3) : v);
            }
            out[x * 4 + 3] = uchar(c3);
        }
    }
    return result;
}
