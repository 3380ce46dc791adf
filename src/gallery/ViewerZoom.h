// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QPointF>
#include <QSize>
#include <QSizeF>

// The viewer's zoom and pan as plain arithmetic, in device pixels. A scale
// maps the picture's own pixels to view pixels; an offset is where the
// picture's top-left corner lies in the view.

// The scale that fits `picture` into `view` without enlarging it.
double FitScale(QSize picture, QSize view);

// The offset that keeps the picture point under `anchor` (a view point)
// under it when the scale changes from `oldScale` to `newScale`.
QPointF ZoomAround(QPointF offset, double oldScale, double newScale, QPointF anchor);

// The nearest allowed offset for a picture shown at `shown` size: centred
// along an axis where it is smaller than the view, otherwise no gap at
// either edge.
QPointF BoundPan(QPointF offset, QSizeF shown, QSize view);

// The next step of the zoom ladder above (`direction` > 0) or below the
// scale, within kMinZoom..kMaxZoom.
inline constexpr double kMinZoom = 1.0 / 32;
inline constexpr double kMaxZoom = 32;
double ZoomStep(double scale, int direction);

// The order a slideshow visits `count` pictures starting after `current`:
// the following ones and then those before; shuffled (by `seed`) all but
// `current`, which comes last so a full round ends where it began.
std::vector<int> SlideshowOrder(int count, int current, bool shuffle, unsigned seed);
