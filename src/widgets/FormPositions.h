// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;
class TSettingsStore;

// Window bounds kept in the settings section "Positions": the window's under
// its object name plus "_L", "_T", "_W", "_H"; a control whose integer
// property "tag" is greater than 0 under window name, "_", control name and
// the same suffixes. Sizes are always restored; a position only where the
// platform lets programs place windows and only when the window would be on
// an available screen, otherwise it is centred.
void RestoreFormPositions(QWidget &window, const TSettingsStore &store);
void SaveFormPositions(const QWidget &window, TSettingsStore &store);

// Where a window with the stored bounds goes. `position` is empty when none
// is stored or the platform does not allow placing windows; the result is
// centred on `centreArea` unless the window's top strip (where the title bar
// is grabbed) lies on one of the `screens`. The size is kept within the
// largest screen.
QRect PlaceWindow(std::optional<QPoint> position, QSize size, const QList<QRect> &screens, const QRect &centreArea);

// The tag of a widget, 0 when none is set.
int WidgetTag(const QWidget &widget);
