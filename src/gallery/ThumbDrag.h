// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QStringList>

class QMimeData;

// Dragging thumbnails, without a window: what a drag carries and how a
// custom-order drop renumbers the entries.

// Full paths of the dragged files, one per line, for this program's own
// drop targets (the gallery's folder tree).
inline constexpr char kThumbDragMimeType[] = "application/x-lumigrab-thumbs";

// The data of a drag of `paths`; with `forOtherPrograms` also as a URI list,
// so that file managers and other programs can take copies.
std::unique_ptr<QMimeData> ThumbDragData(const QStringList &paths, bool forOtherPrograms);
// The paths of one of our drags; empty for any other data.
QStringList ThumbDragPaths(const QMimeData &data);

// A custom-order drop in front of display index `drop` changes something:
// dropping the current entry on its own cell or on the next one does not.
bool CustomDropAllowed(int drop, int current);

// The custom positions after the selected entries move as one block in
// front of `drop` (0..n), keeping their order among themselves and the
// others keeping theirs. `selected` is by display position in custom order;
// the result holds each display position's new position.
std::vector<int> MovedOrder(const std::vector<bool> &selected, int drop);

// Files put on the clipboard the way desktop file managers read them: a URI
// list, and GNOME's and KDE's marks of copy or cut.
std::unique_ptr<QMimeData> FileClipboardData(const QStringList &paths, bool cut);
