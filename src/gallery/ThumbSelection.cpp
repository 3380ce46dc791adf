// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbSelection.h"

#include <algorithm>

// Returns early for a missing index or an unchanged mark, so the count moves only on a real
// change; it stays between 0 and Count().
void TThumbSelection::SetSelected(int index, bool selected)
{
    if (!FMarks.Exists(index) || FMarks.Selected(index) == selected)
        return;
    FMarks.SetSelectedMark(index, selected);
    if (selected && SelectedCount < FMarks.Count())
        ++SelectedCount;
    else if (!selected && SelectedCount > 0)
        --SelectedCount;
    FMarks.MarkChanged(index);
}

void TThumbSelection::SelectRange(int from, int to, bool selected)
{
    // Clamps both ends to the list: with 5 entries, from -3 to 10 visits 0..4, and from 4 to 2
    // visits nothing.
    const int last = std::min(to, FMarks.Count() - 1);
    for (int i = std::max(0, from); i <= last; ++i)
        SetSelected(i, selected);
}

void TThumbSelection::SelectAll()
{
    SelectRange(0, FMarks.Count() - 1, true);
}

void TThumbSelection::UnselectAll()
{
    // Skips the sweep when the count says nothing is selected, so it trusts the count to match the
    // marks.
    if (SelectedCount > 0)
        SelectRange(0, FMarks.Count() - 1, false);
    SelectedCount = 0;
    AnchorIndex = 0;
}

void TThumbSelection::ClearSelection()
{
    // Unlike UnselectAll, sweeps every entry whatever the count says, and keeps the anchor.
    SelectRange(0, FMarks.Count() - 1, false);
    CurrentIndex = -1;
    SelectedCount = 0;
}

TSelectionResult TThumbSelection::SelectOnly(int index)
{
    if (!FMarks.Exists(index) || index == CurrentIndex)
        return {};
    CurrentIndex = index;
    SelectSingle(index);
    // The current entry changed and the view scrolls to it.
    return {true, true};
}

void TThumbSelection::Recount()
{
    SelectedCount = 0;
    CheckedCount = 0;
    for (int i = 0, n = FMarks.Count(); i < n; ++i) {
        SelectedCount += FMarks.Selected(i) ? 1 : 0;
        CheckedCount += FMarks.Checked(i) ? 1 : 0;
    }
}

void TThumbSelection::Reset()
{
    CurrentIndex = -1;
    FDragStarted = false;
    // Recount must come first: UnselectAll skips its sweep when the count is 0, which would leave
    // marks from the new list selected.
    Recount();
    UnselectAll();
}

TSelectionResult TThumbSelection::Press(int index, Qt::KeyboardModifiers modifiers, bool onCheckBox)
{
    const int before = CurrentIndex;
    // The current index moves even to -1 or Count(), and the result compares it with the one
    // before.
    CurrentIndex = index;
    if (FMarks.Exists(index)) {
        if (modifiers.testFlag(Qt::ShiftModifier))
            SelectBetweenAnchorAndCurrent();
        else if (!modifiers.testAnyFlags(Qt::ControlModifier | Qt::AltModifier) && !FMarks.Selected(index))
            SelectSingle(index); // a selected entry keeps a multi-selection, so it can be dragged
        if (onCheckBox) {
            const bool checked = !FMarks.Checked(index);
            FMarks.SetCheckedMark(index, checked);
            // Clamped at 0 so a count out of step with the marks never goes negative.
            CheckedCount = checked ? CheckedCount + 1 : std::max(0, CheckedCount - 1);
            FMarks.MarkChanged(index);
        }
    }
    return {CurrentIndex != before, false};
}

void TThumbSelection::Release(int index, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    // The release that ends a drag only clears the flag and keeps the selection.
    if (FDragStarted) {
        FDragStarted = false;
        return;
    }
    CurrentIndex = index;
    // A release over no entry drops the selection and the current entry.
    if (!FMarks.Exists(index)) {
        ClearSelection();
        return;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        SetSelected(index, !FMarks.Selected(index));
        return;
    }
    // A plain click on one of several selected entries keeps them while the
    // button is down (for a drag) and leaves that one alone on release.
    if (!modifiers.testAnyFlags(Qt::ShiftModifier | Qt::AltModifier) && FMarks.Selected(index) && SelectedCount >= 2 &&
        button == Qt::LeftButton)
        SelectSingle(index);
}

TSelectionResult TThumbSelection::KeyMove(int index, Qt::KeyboardModifiers modifiers)
{
    const int before = CurrentIndex;
    CurrentIndex = index;
    TSelectionResult result;
    if (FMarks.Exists(index)) {
        result.MakeVisible = true;
        if (modifiers.testFlag(Qt::ShiftModifier))
            SelectBetweenAnchorAndCurrent();
        else
            SelectSingle(index);
    }
    result.CurrentChanged = CurrentIndex != before;
    return result;
}

void TThumbSelection::SelectBetweenAnchorAndCurrent()
{
    const int lo = std::min(AnchorIndex, CurrentIndex);
    const int hi = std::max(AnchorIndex, CurrentIndex);
    // Anchor 2, current 5, 8 entries: 6..7 and 0..1 are unselected, then 2..5 are selected; the
    // anchor stays at 2.
    SelectRange(hi + 1, FMarks.Count() - 1, false);
    SelectRange(0, lo - 1, false);
    SelectRange(lo, hi, true);
}

void TThumbSelection::SelectSingle(int index)
{
    UnselectAll();
    SetSelected(index, true);
    // UnselectAll zeroed the anchor, so the anchor is set only after it.
    SelectedCount = 1;
    AnchorIndex = index;
}
