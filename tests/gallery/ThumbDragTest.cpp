// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "gallery/ThumbDrag.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a pattern into selection marks, one per display position: 'x' is selected and any other
// character is not, so ".x..." gives false, true, false, false, false.
std::vector<bool> Marks(const std::string &pattern)
{
    std::vector<bool> marks;
    for (char c : pattern)
        marks.push_back(c == 'x');
    return marks;
}

// The cases show that a drop at the second argument's own gap or at the gap right after it is
// refused, as is the negative gap -1, while gaps 2 and 5 are allowed.
TEST(CustomOrderDrop, RefusedOnTheCurrentCellAndTheNext)
{
    EXPECT_FALSE(CustomDropAllowed(3, 3));
    EXPECT_FALSE(CustomDropAllowed(4, 3));
    EXPECT_TRUE(CustomDropAllowed(2, 3));
    EXPECT_TRUE(CustomDropAllowed(5, 3));
    EXPECT_FALSE(CustomDropAllowed(-1, 3));
}

// Each result lists the new place of every old display position. For ".x..." with drop 4, entry 1
// lands in front of old entry 4 and takes place 3, while entries 2 and 3 move up to 1 and 2.
TEST(CustomOrderDrop, SelectedEntriesMoveAsABlock)
{
    struct Case {
        std::string selected;
        int drop;
        std::vector<int> positions; // new position of each display position
    } cases[] = {
        // One entry: it takes the drop place, the ones between shift by one.
        {".x...", 4, {0, 3, 1, 2, 4}},
        {"...x.", 1, {0, 2, 3, 1, 4}},
        {"x....", 5, {4, 0, 1, 2, 3}}, // to the end
        {"....x", 0, {1, 2, 3, 4, 0}}, // to the front
        {".x...", 2, {0, 1, 2, 3, 4}}, // in front of the next entry: no change
        // Several: they keep their order and land together.
        {"x.x..", 4, {2, 0, 3, 1, 4}},
        {".x.x.", 0, {2, 0, 3, 1, 4}},
        {"x...x", 2, {1, 0, 3, 4, 2}},
        {".....", 2, {0, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        const std::vector<int> got = MovedOrder(Marks(c.selected), c.drop);
        EXPECT_EQ(got, c.positions) << c.selected << " to " << c.drop;
        // Sorted, the result must be 0 to 4 for every pattern: no two entries share a place and
        // none is lost.
        std::vector<int> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4})) << "positions stay unique";
    }
}

TEST(ThumbDragData, PrivateListAndUrisForOtherPrograms)
{
    const QStringList paths{u"/pics/a b.jpg"_s, u"/pics/ü.png"_s};
    // With the flag false the payload carries only the private path list, so a drag that leaves
    // the program offers no files.
    const auto inside = ThumbDragData(paths, false);
    EXPECT_EQ(ThumbDragPaths(*inside), paths);
    EXPECT_FALSE(inside->hasUrls()) << "other programs see nothing to take";

    const auto outside = ThumbDragData(paths, true);
    EXPECT_EQ(ThumbDragPaths(*outside), paths);
    ASSERT_EQ(outside->urls().size(), 2);
    // A space and a non-ASCII letter survive the round trip through file URLs.
    EXPECT_EQ(outside->urls().at(0), QUrl::fromLocalFile(u"/pics/a b.jpg"_s));
    EXPECT_EQ(outside->urls().at(1).toLocalFile(), u"/pics/ü.png"_s);

    // A payload with only URLs, as another program would send, has no private list, so no paths
    // are taken from it.
    QMimeData foreign;
    foreign.setUrls({QUrl::fromLocalFile(u"/x.jpg"_s)});
    EXPECT_TRUE(ThumbDragPaths(foreign).isEmpty());
}

} // namespace

namespace {

TEST(FileClipboardData, UriListAndTheFileManagersCopyOrCutMark)
{
    const QStringList paths = {u"/p/a b.jpg"_s, u"/p/ü#.png"_s};
    for (const bool cut : {false, true}) {
        const auto data = FileClipboardData(paths, cut);
        EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}));
        // Each address is percent-encoded, including the space, the non-ASCII letter and '#', and
        // every line ends in CR LF, the last one included.
        EXPECT_EQ(data->data(u"text/uri-list"_s), QByteArray("file:///p/a%20b.jpg\r\nfile:///p/%C3%BC%23.png\r\n"));
        // The first line is "copy" or "cut", followed by one address per line joined by a single
        // LF.
        EXPECT_EQ(data->data(u"x-special/gnome-copied-files"_s),
                  QByteArray(cut ? "cut" : "copy") + "\nfile:///p/a%20b.jpg\nfile:///p/%C3%BC%23.png")
            << "no line end after the last address";
        // The second mark holds "1" for a cut and "0" for a copy.
        EXPECT_EQ(data->data(u"application/x-kde-cutselection"_s), QByteArray(cut ? "1" : "0"));
        // Without the private drag type, this payload does not pass for one of the grid's own
        // drags.
        EXPECT_FALSE(data->hasFormat(QString::fromLatin1(kThumbDragMimeType))) << "not one of our own drags";
    }
}

} // namespace
