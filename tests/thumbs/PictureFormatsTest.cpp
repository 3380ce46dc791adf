// SPDX-License-Identifier: GPL-3.0-or-later
// Today's formats: each decodes to the expected size with its colours in
// place, and hostile files (declared giants, entity bombs, references to
// other files, truncation) fail quickly or render harmlessly.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "thumbs/HeifCodec.h"
#include "thumbs/JxlCodec.h"
#include "thumbs/SvgRender.h"
#include "thumbs/TgaDecoder.h"
#include "thumbs/ThumbCreate.h"

#include "../support/FifoGuard.h"
#include "PictureFixtures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A true-colour TGA: plain 24-bit rows from the top, or run-length encoded
// 32-bit rows from the bottom (one run per row: the pictures have long runs).
QByteArray Tga(const QImage &source, bool rle)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QByteArray b(18, '\0');
    b[2] = rle ? 10 : 2;
    Fixtures::PutU16(b, 12, image.width());
    Fixtures::PutU16(b, 14, image.height());
    b[16] = rle ? 32 : 24;
    b[17] = rle ? 8 : 0x20;
    for (int row = 0; row < image.height(); ++row) {
        const int y = rle ? image.height() - 1 - row : row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (rle) {
                int run = 1;
                while (x + run < image.width() && run < 128 && image.pixel(x + run, y) == p)
                    ++run;
                b.append(char(0x80 | (run - 1)));
                x += run - 1;
            }
            b.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
            if (rle)
                b.append(char(255));
        }
    }
    return b;
}

QByteArray QuadrantSvg(const char *width, const char *height)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + width +
           "\" height=\"" + height +
           "\" viewBox=\"0 0 64 48\">"
           "<rect width=\"32\" height=\"24\" fill=\"#f00\"/><rect x=\"32\" width=\"32\" height=\"24\" fill=\"#0f0\"/>"
           "<rect y=\"24\" width=\"32\" height=\"24\" fill=\"#00f\"/>"
           "<rect x=\"32\" y=\"24\" width=\"32\" height=\"24\" fill=\"#fff\"/></svg>";
}

struct TFormatCase {
    const char *Name;
    std::function<QByteArray(const QImage &)> Make;
    int Tolerance; // lossy codecs move colours a little
};

const TFormatCase kFormats[] = {
    {"a.webp", [](const QImage &i) { return Fixtures::Encode(i, "webp", 100); }, 40},
    {"a.avif", [](const QImage &i) { return EncodeHeif(i, true); }, 60},
    {"a.heic", [](const QImage &i) { return EncodeHeif(i, false); }, 60},
    {"a.jxl", [](const QImage &i) { return EncodeJxl(i); }, 0},
    {"a.svg", [](const QImage &) { return QuadrantSvg("64", "48"); }, 0},
    {"a.tga", [](const QImage &i) { return Tga(i, false); }, 0},
    {"rle.tga", [](const QImage &i) { return Tga(i, true); }, 0},
};

TThumbRequest Request(int side = kThumbSize)
{
    TThumbRequest r;
    r.ReadMeta = TThumbRequest::Meta::None;
    r.Side = side;
    return r;
}

void ExpectQuadrants(const QImage &image, int tolerance, const char *name)
{
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(Fixtures::Near(image.pixel(w / 4, h / 4), qRgb(255, 0, 0), tolerance)) << name;
    EXPECT_TRUE(Fixtures::Near(image.pixel(3 * w / 4, h / 4), qRgb(0, 255, 0), tolerance)) << name;
    EXPECT_TRUE(Fixtures::Near(image.pixel(w / 4, 3 * h / 4), qRgb(0, 0, 255), tolerance)) << name;
    EXPECT_TRUE(Fixtures::Near(image.pixel(3 * w / 4, 3 * h / 4), qRgb(255, 255, 255), tolerance)) << name;
}

// The 32-bit big-endian field after the first `box` tag, as libheif writes it.
void PatchIspe(QByteArray &heif, quint32 width, quint32 height)
{
    const qsizetype at = heif.indexOf("ispe");
    ASSERT_GT(at, 0);
    const auto put = [&heif](qsizetype i, quint32 v) {
        for (int k = 0; k < 4; ++k)
            heif[i + k] = char(v >> (24 - 8 * k));
    };
    put(at + 8, width); // after the tag: version and flags, then width, height
    put(at + 12, height);
}

} // namespace

TEST(PictureFormatsTest, EachFormatDecodesThroughTheThumbnailRoad)
{
    const QImage source = Fixtures::Quadrants(64, 48);
    for (const TFormatCase &c : kFormats) {
        const QByteArray bytes = c.Make(source);
        ASSERT_FALSE(bytes.isEmpty()) << c.Name;
        const QString name = QString::fromLatin1(c.Name);
        EXPECT_TRUE(IsPictureFile(name)) << c.Name;
        EXPECT_EQ(CheckPictureFormat(name, bytes), FormatForExtension(name)) << c.Name;

        for (const int side : {kThumbSize, 256}) {
            const TPictureThumb thumb = LoadPictureThumbFromData(bytes, name, Request(side));
            ASSERT_TRUE(thumb.Ok) << c.Name << ' ' << thumb.Error.toStdString();
            EXPECT_EQ(thumb.PicWidth, 64) << c.Name;
            EXPECT_EQ(thumb.PicHeight, 48) << c.Name;
            EXPECT_EQ(thumb.Image.size(), QSize(side, side * 3 / 4)) << c.Name;
            ExpectQuadrants(thumb.Image, c.Tolerance + 40, c.Name);
        }

        // Cut anywhere, the file fails with a reason or decodes what is
        // there; never a crash or a hang (the sanitizers watch).
        for (const qsizetype cut : {qsizetype(12), bytes.size() / 2, bytes.size() - 1}) {
            const TPictureThumb thumb = LoadPictureThumbFromData(bytes.first(cut), name, Request());
            EXPECT_TRUE(thumb.Ok || !thumb.Error.isEmpty()) << c.Name << " cut at " << cut;
        }
    }
}

TEST(PictureFormatsTest, DeclaredGiantsAreRefusedBeforeDecoding)
{
    const QImage small = Fixtures::Quadrants(16, 16);
    for (const bool avif : {true, false}) {
        QByteArray bytes = EncodeHeif(small, avif);
        ASSERT_FALSE(bytes.isEmpty());
        PatchIspe(bytes, 100'000, 100'000);
        QElapsedTimer timer;
        timer.start();
        const TPictureThumb thumb = LoadPictureThumbFromData(bytes, avif ? u"a.avif"_s : u"a.heic"_s, Request());
        EXPECT_FALSE(thumb.Ok);
        EXPECT_FALSE(thumb.Error.isEmpty());
        EXPECT_LT(timer.elapsed(), 5000);
    }

    // A lossless WebP header (VP8L) declaring 16384 x 16384, the format's
    // largest, above the pixel bound.
    QByteArray webp("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F", 21);
    const quint32 bits = (16384 - 1) | quint32(16384 - 1) << 14;
    for (int k = 0; k < 4; ++k)
        webp.append(char(bits >> (8 * k)));
    webp.append(QByteArray(64, '\0'));
    const TPictureThumb thumb = LoadPictureThumbFromData(webp, u"a.webp"_s, Request());
    EXPECT_FALSE(thumb.Ok);

    // A TGA header near the pixel bound followed by a few bytes: refused
    // before a picture of that size is allocated and filled.
    for (const bool rle : {false, true}) {
        QByteArray tga = Tga(small, rle);
        Fixtures::PutU16(tga, 12, 2816);
        Fixtures::PutU16(tga, 14, 22528);
        tga.truncate(18 + 12);
        QString error;
        EXPECT_TRUE(DecodeTga(tga, &error, 64'000'000).isNull()) << rle;
        EXPECT_EQ(error, u"truncated TGA file"_s);
    }

    // A vector picture has no pixels to bomb with: it is drawn at the size
    // asked for, whatever it declares.
    const TPictureThumb svg = LoadPictureThumbFromData(QuadrantSvg("100000", "75000"), u"a.svg"_s, Request());
    ASSERT_TRUE(svg.Ok) << svg.Error.toStdString();
    EXPECT_EQ(svg.Image.size(), QSize(80, 60));
    EXPECT_EQ(svg.PicWidth, 100'000);
    QSize natural;
    const QImage full = RenderSvg(QuadrantSvg("100000", "75000"), 0, &natural);
    EXPECT_LE(std::max(full.width(), full.height()), 4096);
}

TEST(PictureFormatsTest, HostileSvgDocuments)
{
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; ++c)
        laughs +=
            QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&").append(char(c - 1)).append(';').repeated(10) + "\">";
    laughs += "]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>&k;</text></svg>";
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_TRUE(RenderSvg(laughs, 80, nullptr, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_LT(timer.elapsed(), 5000);

    // References to other files are never opened: a FIFO would block the
    // reader, a red picture beside it would show.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeFifo(dir.filePath(u"fifo.png"_s)));
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath(u"red.png"_s)));
    const QByteArray refs = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                            " width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\" fill=\"#fff\"/>"
                            "<image width=\"8\" height=\"8\" xlink:href=\"" +
                            QFile::encodeName(dir.filePath(u"red.png"_s)) +
                            "\"/><image width=\"8\" height=\"8\" href=\"file://" +
                            QFile::encodeName(dir.filePath(u"fifo.png"_s)) + "\"/></svg>";
    QImage rendered;
    EXPECT_TRUE(EndsWithoutBlockingOn(dir.filePath(u"fifo.png"_s), [&] { rendered = RenderSvg(refs, 8); }));
    ASSERT_FALSE(rendered.isNull());
    EXPECT_TRUE(Fixtures::Near(rendered.pixel(4, 4), qRgb(255, 255, 255), 0));

    // Not well-formed: refused with the reader's reason.
    EXPECT_TRUE(RenderSvg("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", 80, nullptr, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}
