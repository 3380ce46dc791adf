// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qt>

// The marks the selection works on, by display index: the entries' own
// Selected and Checked flags, so they follow the entries when the list is
// re-sorted. Out-of-range indexes read false and ignore writes.
class IThumbMarks
{
public:
    virtual ~IThumbMarks() = default;
    virtual int Count() const = 0;
    virtual bool Selected(int index) const = 0;
    virtual void SetSelectedMark(int index, bool selected) = 0;
    virtual bool Checked(int index) const = 0;
    virtual void SetCheckedMark(int index, bool checked) = 0;
    // The cell shows a changed mark.
    virtual void MarkChanged(int index) = 0;

    bool Exists(int index) const { return index >= 0 && index < Count(); }
};

// What the view does after an input.
struct TSelectionResult {
    bool CurrentChanged = false; // tell the listeners
    bool MakeVisible = false;    // scroll to the current entry
};

// The grid's selection: current entry, anchor of a range, the counts, and
// the mouse and keyboard rules that change them. Indexes are display
// indexes; the current and the anchor keep their numbers when the list
// changes, so they may point past the end.
class TThumbSelection
{
public:
    explicit TThumbSelection(IThumbMarks &marks) : FMarks(marks) {}

    int CurrentIndex = -1;
    int AnchorIndex = 0;
    int SelectedCount = 0;
    int CheckedCount = 0;

    bool IsSelected(int index) const { return FMarks.Selected(index); }
    // Sets the mark; the count follows when it changed.
    void SetSelected(int index, bool selected);
    void SelectRange(int from, int to, bool selected);
    void SelectAll();
    void UnselectAll();
    // Unselects everything; no current entry.
    void ClearSelection();
    // The entry becomes the only selected one and the current one; nothing
    // when it does not exist or is current already.
    TSelectionResult SelectOnly(int index);
    // The counts from the marks, after the list changed under them.
    void Recount();
    // A folder was opened: no current entry, no marks counted.
    void Reset();

    // A mouse button went down on `index` (IndexAt: -1 or Count() where
    // there is no entry). Any button selects, so the context menu acts on
    // what was clicked. `onCheckBox`: the point lies on the entry's check box.
    TSelectionResult Press(int index, Qt::KeyboardModifiers modifiers, bool onCheckBox);
    // The pointer moved with the left button held after a press on a
    // selected entry: a drag begins, and the release that ends it changes
    // nothing.
    void BeginDrag() { FDragStarted = true; }
    bool DragStarted() const { return FDragStarted; }
    void EndDrag() { FDragStarted = false; }
    // The button went up over `index`.
    void Release(int index, Qt::KeyboardModifiers modifiers, Qt::MouseButton button);

    // A key moved the current index to `index` (GridKey).
    TSelectionResult KeyMove(int index, Qt::KeyboardModifiers modifiers);

private:
    void SelectBetweenAnchorAndCurrent();
    void SelectSingle(int index);

    IThumbMarks &FMarks;
    bool FDragStarted = false;
};
