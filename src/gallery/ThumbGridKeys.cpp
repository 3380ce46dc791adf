// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbGridKeys.h"

namespace {

TGridKey MoveIf(bool possible, int index)
{
    return possible ? TGridKey{TGridKeyAction::Move, index} : TGridKey{TGridKeyAction::Stay};
}

} // namespace

TGridKey GridKey(int key, Qt::KeyboardModifiers modifiers, int current, int count, int columns)
{
    // Without a current entry (after a click beside the cells) Down starts
    // at the first entry, as Right does, not at the end of the first row.
    const bool none = current < 0;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {TGridKeyAction::DoubleClick};
    case Qt::Key_End:
        return {TGridKeyAction::Move, count - 1};
    case Qt::Key_Home:
        return {TGridKeyAction::Move, 0};
    case Qt::Key_Left:
        return MoveIf(current - 1 >= 0, current - 1);
    case Qt::Key_Up:
        return MoveIf(current - columns >= 0, current - columns);
    case Qt::Key_Right:
        return MoveIf(current + 1 < count, current + 1);
    case Qt::Key_Down:
        return none ? MoveIf(count > 0, 0) : MoveIf(current + columns < count, current + columns);
    case Qt::Key_Delete:
        return {TGridKeyAction::Delete};
    case Qt::Key_A:
        return modifiers.testFlag(Qt::ControlModifier) ? TGridKey{TGridKeyAction::SelectAll} : TGridKey{};
    case Qt::Key_F5:
        return {TGridKeyAction::Rebuild};
    default:
        return {};
    }
}
