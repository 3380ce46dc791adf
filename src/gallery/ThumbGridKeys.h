// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qt>

// What a key pressed in the thumbnail grid does.
enum class TGridKeyAction {
    None,        // not the grid's key: the scroll area may use it
    Move,        // the current index becomes Index
    Stay,        // a movement key that cannot move from here
    DoubleClick, // Enter: as a double-click on the current entry
    Delete,      // the Delete key is reported
    SelectAll,   // Ctrl+A
    Rebuild,     // F5: thumbnails made again from the files
};

struct TGridKey {
    TGridKeyAction Action = TGridKeyAction::None;
    int Index = -1; // for Move
    bool operator==(const TGridKey &) const = default;
};

// The grid's key table for `count` entries in rows of `columns`.
TGridKey GridKey(int key, Qt::KeyboardModifiers modifiers, int current, int count, int columns);
