// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gallery/ThumbGridKeys.h"
#include "gallery/ThumbSelection.h"

namespace {

// Marks kept in two flag vectors sized at construction. Reads outside 0..count-1 return false,
// writes go through at() and throw std::out_of_range there, and every MarkChanged call is appended
// to Repainted.
class TFakeMarks final : public IThumbMarks
{
public:
    explicit TFakeMarks(int count) : FSelected(count), FChecked(count) {}

    int Count() const override { return int(FSelected.size()); }
    bool Selected(int i) const override { return Exists(i) && FSelected[i]; }
    void SetSelectedMark(int i, bool s) override { FSelected.at(i) = s; }
    bool Checked(int i) const override { return Exists(i) && FChecked[i]; }
    void SetCheckedMark(int i, bool c) override { FChecked.at(i) = c; }
    void MarkChanged(int i) override { Repainted.push_back(i); }

    // "x.x.." for entries 0, 2 selected.
    std::string Pattern() const
    {
        std::string s;
        for (bool b : FSelected)
            s += b ? 'x' : '.';
        return s;
    }
    // Overwrites the selected flags from 'x' and '.' by position; entries past the pattern keep
    // their flags, and the checked flags are untouched.
    void Set(const std::string &pattern)
    {
        for (size_t i = 0; i < pattern.size(); ++i)
            FSelected[i] = pattern[i] == 'x';
    }

    // Indices in the order MarkChanged reported them, duplicates kept.
    std::vector<int> Repainted;

private:
    std::vector<bool> FSelected;
    std::vector<bool> FChecked;
};

// Short names for the modifier values used in the case tables.
constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;

// With 4 columns Down adds 4 and Up subtracts 4, staying put when the result leaves the list: Down
// from 5 gives 9, but from 6 it would be 10, so Stay. With no current entry (-1), Right and Down
// start at 0, Up stays, and End on an empty list gives -1.
TEST(GridKey, Table)
{
    // 10 entries in rows of 4: 0 1 2 3 / 4 5 6 7 / 8 9.
    using A = TGridKeyAction;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int current;
        int count;
        TGridKey result;
    } cases[] = {
        {Qt::Key_Right, kNone, 5, 10, {A::Move, 6}},
        {Qt::Key_Right, kNone, 9, 10, {A::Stay}},
        {Qt::Key_Left, kNone, 4, 10, {A::Move, 3}},
        {Qt::Key_Left, kNone, 0, 10, {A::Stay}},
        {Qt::Key_Down, kNone, 5, 10, {A::Move, 9}},
        {Qt::Key_Down, kNone, 6, 10, {A::Stay}}, // no cell below
        {Qt::Key_Down, kNone, 9, 10, {A::Stay}},
        {Qt::Key_Up, kNone, 5, 10, {A::Move, 1}},
        {Qt::Key_Up, kNone, 3, 10, {A::Stay}},
        {Qt::Key_Home, kNone, 7, 10, {A::Move, 0}},
        {Qt::Key_End, kNone, 2, 10, {A::Move, 9}},
        {Qt::Key_End, kNone, -1, 0, {A::Move, -1}},
        {Qt::Key_Right, kNone, -1, 10, {A::Move, 0}},
        {Qt::Key_Down, kNone, -1, 10, {A::Move, 0}},
        {Qt::Key_Down, kNone, -1, 0, {A::Stay}},
        {Qt::Key_Up, kNone, -1, 10, {A::Stay}},
        {Qt::Key_Left, kNone, 12, 10, {A::Move, 11}}, // a stale index moves on from where it is
        {Qt::Key_Return, kNone, 2, 10, {A::DoubleClick}},
        {Qt::Key_Enter, kNone, 2, 10, {A::DoubleClick}},
        {Qt::Key_Delete, kNone, 2, 10, {A::Delete}},
        {Qt::Key_A, kCtrl, 2, 10, {A::SelectAll}},
        {Qt::Key_A, kNone, 2, 10, {A::None}},
        {Qt::Key_F5, kNone, 2, 10, {A::Rebuild}},
        {Qt::Key_PageDown, kNone, 2, 10, {A::None}},
    };
    for (const Case &c : cases) {
        const TGridKey got = GridKey(c.key, c.modifiers, c.current, c.count, 4);
        // The key prints in hex, then std::dec restores decimal for the indices.
        EXPECT_EQ(got, c.result) << "key " << std::hex << c.key << std::dec << " at " << c.current << " got "
                                 << int(got.Action) << "/" << got.Index;
    }
}

// SelectedCount moves only when a mark flips: selecting 1 twice counts once, and 7 is outside the
// five entries. SelectRange(-3, 3) clamps to 0..3, giving xxxx. and a count of 4.
TEST(ThumbSelection, CountsFollowTheMarks)
{
    TFakeMarks marks(5);
    TThumbSelection sel(marks);
    sel.SetSelected(1, true);
    sel.SetSelected(1, true);
    sel.SetSelected(7, true);
    EXPECT_EQ(sel.SelectedCount, 1) << "no change, no count; out of range ignored";
    sel.SelectRange(-3, 3, true);
    EXPECT_EQ(marks.Pattern(), "xxxx.");
    EXPECT_EQ(sel.SelectedCount, 4);
    sel.SelectAll();
    EXPECT_EQ(sel.SelectedCount, 5);
    // The anchor is set first to show that UnselectAll resets it to 0.
    sel.AnchorIndex = 3;
    sel.UnselectAll();
    EXPECT_EQ(marks.Pattern(), ".....");
    EXPECT_EQ(sel.SelectedCount, 0);
    EXPECT_EQ(sel.AnchorIndex, 0);

    // Set bypasses the selection, so Recount must read the marks again before SelectedCount is 2.
    marks.Set("x..x.");
    sel.Recount();
    EXPECT_EQ(sel.SelectedCount, 2);
    // ClearSelection unmarks everything and leaves no current entry.
    sel.CurrentIndex = 3;
    sel.ClearSelection();
    EXPECT_EQ(marks.Pattern(), ".....");
    EXPECT_EQ(sel.CurrentIndex, -1);
}

// SelectOnly unmarks the rest, makes the index both current and anchor, and asks to scroll there.
// On the current index, or past the end, it reports no change of current.
TEST(ThumbSelection, SelectOnly)
{
    TFakeMarks marks(5);
    TThumbSelection sel(marks);
    marks.Set("xx...");
    sel.Recount();
    const TSelectionResult r = sel.SelectOnly(3);
    EXPECT_TRUE(r.CurrentChanged && r.MakeVisible);
    EXPECT_EQ(marks.Pattern(), "...x.");
    EXPECT_EQ(sel.AnchorIndex, 3);
    EXPECT_FALSE(sel.SelectOnly(3).CurrentChanged) << "already current";
    EXPECT_FALSE(sel.SelectOnly(5).CurrentChanged) << "out of range";
    EXPECT_EQ(sel.CurrentIndex, 3);
}

// One mouse step: press and release on an index with modifiers, from a
// starting pattern, current and anchor.
TEST(ThumbSelection, MouseRules)
{
    struct Case {
        const char *name;
        std::string before;
        int current;
        int anchor;
        int index;
        Qt::KeyboardModifiers modifiers;
        bool moved; // the pointer moved with the button held: a drag began
        std::string afterPress;
        std::string afterRelease;
        int currentAfter;
        int anchorAfter;
    } cases[] = {
        {"plain click", "x.x..", 0, 0, 3, kNone, false, "...x.", "...x.", 3, 3},
        {"click on one of several keeps them until release", "x.x.x", 0, 0, 2, kNone, false, "x.x.x", "..x..", 2, 2},
        {"drag of several keeps them", "x.x.x", 0, 0, 2, kNone, true, "x.x.x", "x.x.x", 2, 0},
        {"shift: exactly the range", "x...x", 1, 1, 3, kShift, false, ".xxx.", ".xxx.", 3, 1},
        {"shift backwards", "....x", 3, 3, 0, kShift, false, "xxxx.", "xxxx.", 0, 3},
        {"ctrl toggles on", "x....", 0, 0, 2, kCtrl, false, "x....", "x.x..", 2, 0},
        {"ctrl toggles off", "x.x..", 0, 0, 2, kCtrl, false, "x.x..", "x....", 2, 0},
        {"first empty cell clears on release", "xx...", 1, 0, 5, kNone, false, "xx...", ".....", -1, 0},
        {"beside the cells clears on release", "xx...", 1, 0, -1, kNone, false, "xx...", ".....", -1, 0},
    };
    // A plain press on one of several selected entries waits for the release to reduce to it, so
    // BeginDrag keeps them all. Shift marks exactly anchor..index and keeps the anchor. Ctrl
    // toggles on release. Index 5 (the first empty cell) or -1 clears on release and leaves no
    // current entry.
    for (const Case &c : cases) {
        TFakeMarks marks(5);
        TThumbSelection sel(marks);
        marks.Set(c.before);
        sel.Recount();
        sel.CurrentIndex = c.current;
        sel.AnchorIndex = c.anchor;
        sel.Press(c.index, c.modifiers, false);
        EXPECT_EQ(marks.Pattern(), c.afterPress) << c.name;
        if (c.moved)
            sel.BeginDrag();
        sel.Release(c.index, c.modifiers, Qt::LeftButton);
        EXPECT_EQ(marks.Pattern(), c.afterRelease) << c.name;
        EXPECT_EQ(sel.CurrentIndex, c.currentAfter) << c.name;
        EXPECT_EQ(sel.AnchorIndex, c.anchorAfter) << c.name;
        EXPECT_EQ(sel.SelectedCount, int(std::count(c.afterRelease.begin(), c.afterRelease.end(), 'x'))) << c.name;
        // Release ends any drag, whether or not BeginDrag ran.
        EXPECT_FALSE(sel.DragStarted()) << c.name;
    }
}

// CurrentChanged is reported only when the index differs from the current one. With the check-box
// flag set, a press toggles the mark and CheckedCount, and index 3 of three entries changes
// nothing.
TEST(ThumbSelection, PressReportsCurrentChangesAndTogglesCheckBoxes)
{
    TFakeMarks marks(3);
    TThumbSelection sel(marks);
    EXPECT_TRUE(sel.Press(1, kNone, false).CurrentChanged);
    EXPECT_FALSE(sel.Press(1, kNone, false).CurrentChanged);
    sel.Press(1, kNone, true);
    EXPECT_TRUE(marks.Checked(1));
    EXPECT_EQ(sel.CheckedCount, 1);
    sel.Press(1, kNone, true);
    EXPECT_FALSE(marks.Checked(1));
    EXPECT_EQ(sel.CheckedCount, 0);
    sel.Press(3, kNone, true);
    EXPECT_EQ(sel.CheckedCount, 0) << "no entry, no check box";

    // A right-click selects too; only the left button reduces on release.
    marks.Set("xxx");
    sel.Recount();
    sel.Press(0, kNone, false);
    sel.Release(0, kNone, Qt::RightButton);
    EXPECT_EQ(marks.Pattern(), "xxx");
}

// Shift extends from the anchor set by the plain move to 2: Shift to 4 marks 2..4, then Shift to 0
// marks 0..2 with the anchor still 2.
TEST(ThumbSelection, KeyMoves)
{
    TFakeMarks marks(6);
    TThumbSelection sel(marks);
    sel.KeyMove(2, kNone);
    EXPECT_EQ(marks.Pattern(), "..x...");
    const TSelectionResult r = sel.KeyMove(4, kShift);
    EXPECT_TRUE(r.CurrentChanged && r.MakeVisible);
    EXPECT_EQ(marks.Pattern(), "..xxx.");
    sel.KeyMove(0, kShift);
    EXPECT_EQ(marks.Pattern(), "xxx...") << "the anchor stays at 2";
    EXPECT_EQ(sel.AnchorIndex, 2);

    // End on an empty list yields -1: current changes from 3 to -1, but there is nothing to make
    // visible.
    TFakeMarks none(0);
    TThumbSelection empty(none);
    empty.CurrentIndex = 3;
    const TSelectionResult end = empty.KeyMove(-1, kNone); // End on an empty list
    EXPECT_TRUE(end.CurrentChanged);
    EXPECT_FALSE(end.MakeVisible);
    EXPECT_EQ(empty.CurrentIndex, -1);
}

} // namespace
