// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "gallery/ViewerLoad.h"
#include "gallery/ViewerInfo.h"
#include "gallery/ViewerZoom.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ViewerZoom, FitNeverEnlarges)
{
    EXPECT_DOUBLE_EQ(FitScale({4000, 2000}, {1000, 1000}), 0.25);
    EXPECT_DOUBLE_EQ(FitScale({2000, 4000}, {1000, 1000}), 0.25);
    EXPECT_DOUBLE_EQ(FitScale({100, 50}, {1000, 1000}), 1);
    EXPECT_DOUBLE_EQ(FitScale({}, {1000, 1000}), 1);
}

TEST(ViewerZoom, ThePointUnderThePointerStaysPut)
{
    const struct {
        QPointF offset;
        double from, to;
        QPointF anchor;
    } cases[] = {{{0, 0}, 1, 2, {100, 50}}, {{-300, 20}, 0.5, 0.25, {10, 400}}, {{7, 9}, 3, 1, {0, 0}}};
    for (const auto &c : cases) {
        const QPointF pictureBefore = (c.anchor - c.offset) / c.from;
        const QPointF offset = ZoomAround(c.offset, c.from, c.to, c.anchor);
        const QPointF pictureAfter = (c.anchor - offset) / c.to;
        EXPECT_NEAR(pictureAfter.x(), pictureBefore.x(), 1e-9);
        EXPECT_NEAR(pictureAfter.y(), pictureBefore.y(), 1e-9);
    }
}

TEST(ViewerZoom, PanKeepsNoGapAndCentresWhatIsSmaller)
{
    const QSize view(400, 300);
    const struct {
        QPointF offset;
        QSizeF shown;
        QPointF expected;
    } cases[] = {
        {{50, 50}, {800, 600}, {0, 0}},                                                    // no gap at the top left
        {{-900, -900}, {800, 600}, {-400, -300}},                                          // nor at the bottom right
        {{-100, -100}, {800, 600}, {-100, -100}}, {{-100, -100}, {200, 600}, {100, -100}}, // narrow: centred across
        {{5, 5}, {101, 100}, {149, 100}},                                                  // whole pixels
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoundPan(c.offset, c.shown, view), c.expected) << c.offset.x() << ',' << c.shown.width();
}

TEST(ViewerZoom, StepsClimbAndFallWithinBounds)
{
    EXPECT_DOUBLE_EQ(ZoomStep(1, 1), 1.25);
    EXPECT_DOUBLE_EQ(ZoomStep(1, -1), 0.75);
    EXPECT_DOUBLE_EQ(ZoomStep(0.3, 1), 1.0 / 3);
    EXPECT_DOUBLE_EQ(ZoomStep(0.3, -1), 0.25);
    EXPECT_DOUBLE_EQ(ZoomStep(1.0005, 1), 1.25) << "a fit scale near a step counts as that step";
    EXPECT_DOUBLE_EQ(ZoomStep(kMaxZoom, 1), kMaxZoom);
    EXPECT_DOUBLE_EQ(ZoomStep(kMinZoom, -1), kMinZoom);
    double scale = kMinZoom;
    for (int i = 0; i < 40; ++i) {
        const double next = ZoomStep(scale, 1);
        EXPECT_TRUE(next > scale || next == kMaxZoom);
        EXPECT_LE(next / scale, 2.0) << "no step more than doubles";
        scale = next;
    }
}

TEST(ViewerZoom, SlideshowVisitsEveryPictureOnceEndingWhereItBegan)
{
    EXPECT_EQ(SlideshowOrder(4, 1, false, 0), (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(SlideshowOrder(1, 0, true, 7), (std::vector<int>{0}));
    EXPECT_TRUE(SlideshowOrder(0, 0, true, 7).empty());
    EXPECT_EQ(SlideshowOrder(3, 9, false, 0), (std::vector<int>{0, 1, 2})) << "a current index past the end";
    std::vector<int> shuffled = SlideshowOrder(50, 10, true, 12345);
    EXPECT_EQ(shuffled.back(), 10);
    EXPECT_NE(shuffled, SlideshowOrder(50, 10, false, 0));
    EXPECT_EQ(shuffled, SlideshowOrder(50, 10, true, 12345)) << "the seed decides";
    std::sort(shuffled.begin(), shuffled.end());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(shuffled[size_t(i)], i);
}

TEST(ViewerInfo, RowsOnlyForWhatIsKnown)
{
    TViewerPicture picture;
    picture.Bytes = 2048;
    picture.FullSize = QSize(640, 480);
    picture.Details.Camera = u"Canon EOS 5D"_s;
    picture.Details.Gps = u"48.1° N, 11.5° E"_s;
    picture.Details.Caption = u"  "_s;
    const TViewerInfoRows rows = ViewerInfoRows(u"/p/a.jpg"_s, picture, u"https://example.org/a.jpg"_s);
    QStringList labels, values;
    for (const auto &[label, value] : rows) {
        labels << label;
        values << value;
    }
    EXPECT_EQ(labels, (QStringList{u"Datei"_s, u"Größe"_s, u"Abmessungen"_s, u"Kamera"_s, u"GPS"_s, u"Herkunft"_s}));
    EXPECT_EQ(values.first(), u"a.jpg"_s);
    EXPECT_EQ(values.last(), u"https://example.org/a.jpg"_s);
    EXPECT_EQ(ViewerInfoRows(u"/p/b.png"_s, TViewerPicture{}, QString()).size(), 1);
}

} // namespace
