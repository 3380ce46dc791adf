// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ViewerZoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

double FitScale(QSize picture, QSize view)
{
    if (picture.isEmpty() || view.isEmpty())
        return 1;
    return std::min({1.0, double(view.width()) / picture.width(), double(view.height()) / picture.height()});
}

QPointF ZoomAround(QPointF offset, double oldScale, double newScale, QPointF anchor)
{
    if (oldScale <= 0)
        return offset;
    return anchor - (anchor - offset) * (newScale / oldScale);
}

namespace {

double BoundAxis(double offset, double shown, double view)
{
    if (shown <= view)
        return std::floor((view - shown) / 2); // whole pixels keep 100 % crisp
    return std::clamp(offset, view - shown, 0.0);
}

} // namespace

QPointF BoundPan(QPointF offset, QSizeF shown, QSize view)
{
    return {BoundAxis(offset.x(), shown.width(), view.width()), BoundAxis(offset.y(), shown.height(), view.height())};
}

double ZoomStep(double scale, int direction)
{
    // Steps of about a quarter, with the round ratios on the ladder.
    static constexpr std::array kLadder = {1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3,
                                           0.5,      2.0 / 3,  0.75,     1.0,      1.25,    1.5,     2.0,     3.0,
                                           4.0,      6.0,      8.0,      12.0,     16.0,    24.0,    32.0};
    // A scale close to a step counts as that step (fit scales are arbitrary).
    constexpr double kSame = 1.001;
    if (direction > 0) {
        for (const double step : kLadder)
            if (step > scale * kSame)
                return step;
        return kMaxZoom;
    }
    for (auto it = kLadder.rbegin(); it != kLadder.rend(); ++it)
        if (*it < scale / kSame)
            return *it;
    return kMinZoom;
}

std::vector<int> SlideshowOrder(int count, int current, bool shuffle, unsigned seed)
{
    std::vector<int> order;
    if (count <= 0)
        return order;
    current = std::clamp(current, 0, count - 1);
    order.reserve(size_t(count));
    for (int i = 1; i < count; ++i)
        order.push_back((current + i) % count);
    if (shuffle) {
        std::mt19937 random(seed);
        std::shuffle(order.begin(), order.end(), random);
    }
    order.push_back(current);
    return order;
}
