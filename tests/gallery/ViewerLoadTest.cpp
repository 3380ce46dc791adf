// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "support/Sandbox.h"
#include "gallery/ViewerLoad.h"
#include "thumbs/J2kDecoder.h"
#include "thumbs/PictureFixtures.h"

using namespace Qt::Literals::StringLiterals;
using namespace Fixtures;

namespace {

const TViewerStep kGoOn = [](int) { return true; };

using ViewerLoad = TSandbox;

} // namespace

TEST(ViewerFit, HundredPercentOnlyWhenItFitsBothWays)
{
    struct {
        QSize picture, view, shown;
        bool scaled;
    } const cases[] = {
        {{100, 50}, {400, 300}, {100, 50}, false},  {{400, 300}, {400, 300}, {400, 300}, false}, // exactly the view
        {{401, 300}, {400, 300}, {400, 299}, true},                                              // one pixel too wide
        {{800, 300}, {400, 300}, {400, 150}, true}, {{300, 900}, {400, 300}, {100, 300}, true},
        {{10000, 1}, {400, 300}, {400, 1}, true}, // never thinner than a pixel
        {{100, 50}, {0, 0}, {1, 1}, true},        // a view not laid out yet
    };
    for (const auto &c : cases) {
        const TViewerFit fit = FitForView(c.picture, c.view);
        EXPECT_EQ(fit.Size, c.shown) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(fit.Scaled, c.scaled) << c.picture.width() << "x" << c.picture.height();
    }
    EXPECT_TRUE(FitForView({}, {400, 300}).Size.isEmpty());
    EXPECT_EQ(CentreInView({100, 51}, {400, 300}), QRect(150, 124, 100, 51));
    EXPECT_EQ(CentreInView({400, 300}, {400, 300}), QRect(0, 0, 400, 300));
}

TEST_F(ViewerLoad, ReadsEveryKindTheThumbnailsRead)
{
    const QImage q = Quadrants(64, 48);
    struct {
        QString name;
        QByteArray data;
    } const cases[] = {
        {u"a.png"_s, Encode(q, "PNG")},  {u"a.bmp"_s, Encode(q, "BMP")},
        {u"a.tif"_s, Encode(q, "TIFF")}, {u"a.jpg"_s, Encode(q, "JPEG")},
        {u"a.j2k"_s, EncodeJ2k(q)},      {u"png-named.jpg"_s, Encode(q, "PNG")}, // the content decides
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const TViewerPicture p = LoadViewerPicture(Put(c.name, c.data), {800, 600}, kGoOn);
        ASSERT_TRUE(p.Error.isEmpty()) << qPrintable(p.Error);
        EXPECT_EQ(p.FullSize, q.size());
        EXPECT_EQ(p.Image.size(), q.size());
        EXPECT_TRUE(Near(p.Image.pixel(5, 5), qRgb(255, 0, 0)));
        EXPECT_TRUE(Near(p.Image.pixel(58, 42), qRgb(255, 255, 255)));
    }
}

TEST_F(ViewerLoad, WhatCannotBeShownSaysWhy)
{
    const QByteArray jpeg = Encode(Quadrants(64, 48), "JPEG");
    const QString fifo = FDir.filePath(u"fifo.jpg"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString cases[] = {
        Put(u"text.jpg"_s, "just some text, no picture"),
        Put(u"empty.png"_s, {}),
        Put(u"cut.jpg"_s, jpeg.left(20)),
        FDir.filePath(u"missing.png"_s),
        FDir.path(), // a folder
        fifo,        // would block a reader for ever
        Put(u"song.mp3"_s, "ID3\3\0\0\0\0\0\0"),
    };
    for (const QString &path : cases) {
        const TViewerPicture p = LoadViewerPicture(path, {800, 600}, kGoOn);
        EXPECT_FALSE(p.Error.isEmpty()) << qPrintable(path);
        EXPECT_TRUE(p.Image.isNull()) << qPrintable(path);
    }
}

TEST_F(ViewerLoad, StopsWhenTheStepSaysSo)
{
    const QString path = Put(u"a.png"_s, Encode(Quadrants(64, 48), "PNG"));
    std::vector<int> steps;
    const TViewerPicture p = LoadViewerPicture(path, {}, [&](int percent) {
        steps.push_back(percent);
        return false;
    });
    EXPECT_TRUE(p.Image.isNull());
    EXPECT_FALSE(p.Error.isEmpty());
    EXPECT_EQ(steps.size(), 1u);

    steps.clear();
    LoadViewerPicture(path, {}, [&](int percent) {
        steps.push_back(percent);
        return true;
    });
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 80);
}

// A large JPEG is decoded only as large as the screen needs, then filtered
// down to the view; the picture keeps its own size for the 100 % rule.
TEST_F(ViewerLoad, LargeJpegDecodedForTheScreenRenderedForTheView)
{
    const QString path = Put(u"big.jpg"_s, Encode(Quadrants(1600, 1200), "JPEG"));
    const TViewerPicture p = LoadViewerPicture(path, {400, 300}, kGoOn);
    ASSERT_TRUE(p.Error.isEmpty());
    EXPECT_EQ(p.FullSize, QSize(1600, 1200));
    EXPECT_EQ(p.Image.size(), QSize(400, 300));
    EXPECT_EQ(LoadViewerPicture(path, {}, kGoOn).Image.size(), QSize(1600, 1200)) << "no room: full size";

    const QImage shown = RenderForView(p, {200, 200});
    EXPECT_EQ(shown.size(), QSize(200, 150));
    EXPECT_TRUE(Near(shown.pixel(10, 10), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(shown.pixel(190, 10), qRgb(0, 255, 0)));
    EXPECT_TRUE(Near(shown.pixel(10, 140), qRgb(0, 0, 255)));
    EXPECT_EQ(RenderForView(p, {0, 0}).size(), p.Image.size()) << "no view yet: nothing to filter";

    const TViewerPicture small = LoadViewerPicture(Put(u"s.png"_s, Encode(Quadrants(64, 48), "PNG")), {}, kGoOn);
    EXPECT_EQ(RenderForView(small, {200, 200}).cacheKey(), small.Image.cacheKey()) << "100 %: the picture itself";
}

// Every EXIF orientation, at full and at reduced scale, shows what Qt's own
// reader shows for the file.
TEST_F(ViewerLoad, JpegTurnedUprightLikeQtReader)
{
    const QByteArray plain = Encode(Quadrants(640, 320), "JPEG");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = WithExifOrientation(plain, orientation);
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(true);
        const QImage expected = reader.read();
        ASSERT_FALSE(expected.isNull());
        const QString path = Put(u"o.jpg"_s, jpeg);
        for (const QSize room : {QSize(), QSize(60, 60)}) { // full size, then 1/4
            const TViewerPicture p = LoadViewerPicture(path, room, kGoOn);
            ASSERT_TRUE(p.Error.isEmpty());
            EXPECT_EQ(p.FullSize, expected.size());
            const QImage got = p.Image.scaled(expected.size());
            for (const QPoint at : {QPoint(10, 10), QPoint(got.width() - 10, 10), QPoint(10, got.height() - 10),
                                    QPoint(got.width() - 10, got.height() - 10)})
                EXPECT_TRUE(Near(got.pixel(at), expected.pixel(at))) << at.x() << "," << at.y();
        }
    }
}
