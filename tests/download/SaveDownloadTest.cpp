// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/file.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "download/ReceiveFile.h"
#include "download/SaveDownload.h"
#include "support/FifoGuard.h"
#include "support/TestFileSizeLimit.h"
#include "support/TestPictures.h"

using namespace Qt::Literals::StringLiterals;
using TOutcome = TSaveResult::TOutcome;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SaveDownloadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFolder = FDir.path() + u"/target"_s;
        ASSERT_TRUE(QDir().mkpath(FFolder));
    }

    // A finished download of `bytes` in the target folder, saved as `name`.
    TSaveResult Save(const QString &name, const QByteArray &bytes, bool ignoreDbl = false, int minW = 150,
                     int minH = 150)
    {
        TSaveResult result;
        {
            std::unique_ptr<TReceiveFile> file = TReceiveFile::Create(FFolder);
            EXPECT_TRUE(file);
            if (!file)
                return {};
            EXPECT_TRUE(file->Write(bytes.constData(), bytes.size()));
            TSaveRequest request;
            request.File = file.get();
            request.Folder = FFolder;
            request.FileName = name;
            request.IgnoreDblFilenames = ignoreDbl;
            request.ImgMinWidth = minW;
            request.ImgMinHeight = minH;
            request.NextNumbers = FNextNumbers;
            result = SaveDownload(request);
        }
        for (const QString &left : Files())
            EXPECT_FALSE(left.endsWith(u".part"_s)) << "receive file left behind";
        return result;
    }

    QString Path(const QString &name) const { return FFolder + u'/' + name; }
    QStringList Files() const { return QDir(FFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }

    QTemporaryDir FDir;
    QString FFolder;
    TNextNumbers *FNextNumbers = nullptr;
};

} // namespace

TEST(SaveDownloadNames, FileNameFromDocument)
{
    const struct {
        QByteArray document;
        QString expected;
    } cases[] = {
        {"photo.jpg", u"photo.jpg"_s},
        {"a%2Fb.jpg", u"a%2Fb.jpg"_s},  // never decoded
        {"caf\xe9.jpg", u"café.jpg"_s}, // Windows-1252 bytes
        {"caf\xc3\xa9.jpg", u"café.jpg"_s},
        {"", u"download"_s},
        {".", u"download"_s},
        {"..", u"download"_s},
        {"a/b", u"download"_s},
        {QByteArray("a\0b", 3), u"download"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadFileName(c.document), c.expected) << c.document.toStdString();
}

TEST(SaveDownloadNames, NumberedName)
{
    EXPECT_EQ(NumberedFileName(u"photo.jpg"_s, 1), u"photo(1).jpg"_s);
    EXPECT_EQ(NumberedFileName(u"image"_s, 2), u"image(2)"_s);
    EXPECT_EQ(NumberedFileName(u"archive.tar.gz"_s, 12), u"archive.tar(12).gz"_s);
    EXPECT_EQ(NumberedFileName(u".hidden"_s, 1), u"(1).hidden"_s);
}

TEST(SaveDownloadNames, TargetFolder)
{
    EXPECT_EQ(DownloadTargetFolder(u"/dl"_s, u"/gallery"_s), u"/dl"_s);
    EXPECT_EQ(DownloadTargetFolder(QString(), u"/gallery"_s), u"/gallery"_s);
}

TEST_F(SaveDownloadTest, NewFileIsSavedAndMeasured)
{
    const QByteArray png = Png(150, 150);
    const TSaveResult r = Save(u"photo.png"_s, png);
    EXPECT_EQ(r.Outcome, TOutcome::Saved);
    EXPECT_TRUE(r.Measured);
    EXPECT_EQ(r.SavedAs, Path(u"photo.png"_s));
    EXPECT_EQ(ReadAll(r.SavedAs), png);
    EXPECT_EQ(Files(), QStringList{u"photo.png"_s});
}

TEST_F(SaveDownloadTest, ExistingNameNumberingAndSkipping)
{
    const QByteArray first = Png(200, 200, qRgb(1, 2, 3));
    const QByteArray second = Png(400, 300, qRgb(4, 5, 6));
    ASSERT_NE(first.size(), second.size());
    ASSERT_EQ(Save(u"photo.png"_s, first).Outcome, TOutcome::Saved);

    // Same content again: nothing written.
    EXPECT_EQ(Save(u"photo.png"_s, first).Outcome, TOutcome::Skipped);
    // Different content: the first free number; numbered files are never compared by size.
    EXPECT_EQ(Save(u"photo.png"_s, second).SavedAs, Path(u"photo(1).png"_s));
    EXPECT_EQ(Save(u"photo.png"_s, second).SavedAs, Path(u"photo(2).png"_s));
    // Ignore mode: any existing name is skipped, whatever its size.
    EXPECT_EQ(Save(u"photo.png"_s, second, /*ignoreDbl=*/true).Outcome, TOutcome::Skipped);
    // No extension: the number goes at the end.
    ASSERT_EQ(Save(u"image"_s, "one").Outcome, TOutcome::Saved);
    EXPECT_EQ(Save(u"image"_s, "two!").SavedAs, Path(u"image(1)"_s));

    EXPECT_EQ(ReadAll(Path(u"photo.png"_s)), first);
    EXPECT_EQ(ReadAll(Path(u"photo(2).png"_s)), second);
    EXPECT_EQ(Files(), (QStringList{u"image"_s, u"image(1)"_s, u"photo(1).png"_s, u"photo(2).png"_s, u"photo.png"_s}));
}

TEST_F(SaveDownloadTest, PictureSizeRules)
{
    const struct {
        const char *name;
        QByteArray bytes;
        int minW, minH;
        TOutcome outcome;
        bool measured;
    } cases[] = {
        {"big.png", Png(150, 150), 150, 150, TOutcome::Saved, true},
        {"narrow.png", Png(149, 300), 150, 150, TOutcome::TooSmall, false},
        {"flat.PNG", Png(300, 149), 150, 150, TOutcome::TooSmall, false}, // extension case ignored
        {"nocheck.png", Png(10, 10), 0, 150, TOutcome::Saved, false},     // 0 switches the check off
        {"broken.jpg", "<html>not a picture</html>", 150, 150, TOutcome::Saved, false},
        {"song.mp3", Png(10, 10), 150, 150, TOutcome::Saved, false}, // not a picture type
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const TSaveResult r = Save(name, c.bytes, false, c.minW, c.minH);
        EXPECT_EQ(r.Outcome, c.outcome) << c.name;
        EXPECT_EQ(r.Measured, c.measured) << c.name;
        EXPECT_EQ(QFile::exists(Path(name)), c.outcome == TOutcome::Saved) << c.name;
    }
}

TEST_F(SaveDownloadTest, NeverWritesOutsideTheFolder)
{
    // A link planted under the wanted name must not be written through.
    const QString outside = FDir.path() + u"/outside.png"_s;
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    ASSERT_TRUE(QFile::link(outside, Path(u"photo.png"_s)));
    const TSaveResult linked = Save(u"photo.png"_s, Png(160, 160));
    EXPECT_EQ(linked.SavedAs, Path(u"photo(1).png"_s));
    EXPECT_EQ(ReadAll(outside), "precious");

    // Names that would leave the folder fall back to a plain name inside it.
    const TSaveResult up = Save(DownloadFileName(".."), "x");
    EXPECT_EQ(up.SavedAs, Path(u"download"_s));
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"outside.png"_s});
}

TEST_F(SaveDownloadTest, MissingFolderFails)
{
    QString error;
    EXPECT_FALSE(TReceiveFile::Create(FFolder + u"/missing"_s, &error));
    EXPECT_FALSE(error.isEmpty());

    std::unique_ptr<TReceiveFile> file = TReceiveFile::Create(FFolder);
    ASSERT_TRUE(file);
    TSaveRequest request;
    request.File = file.get();
    request.Folder = FFolder + u"/missing"_s;
    request.FileName = u"photo.png"_s;
    EXPECT_EQ(SaveDownload(request).Outcome, TOutcome::Failed);
    EXPECT_TRUE(Files().isEmpty());
}

// Many files of one name: each searches on from the number the last one got,
// instead of testing every taken number again.
TEST_F(SaveDownloadTest, NumberingGoesOnFromTheLastNumberOfTheRun)
{
    TNextNumbers numbers;
    FNextNumbers = &numbers;
    ASSERT_EQ(Save(u"a.jpg"_s, "0").Outcome, TOutcome::Saved);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Save(u"a.jpg"_s, QByteArray(n + 1, 'x')).SavedAs, Path(u"a(%1).jpg"_s.arg(n)));
    // A gap below the last number is not searched again; a name taken behind
    // our back is still never replaced.
    ASSERT_TRUE(QFile::remove(Path(u"a(1).jpg"_s)));
    QFile taken(Path(u"a(4).jpg"_s));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_EQ(Save(u"a.jpg"_s, "yy").SavedAs, Path(u"a(5).jpg"_s));
    EXPECT_EQ(numbers.value(Path(u"a.jpg"_s)), 6);
}

TEST_F(SaveDownloadTest, ReceiveFileLeavesNothingUntilPlaced)
{
    {
        std::unique_ptr<TReceiveFile> file = TReceiveFile::Create(FFolder);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Write("abc", 3));
        EXPECT_EQ(file->Size(), 3);
        if (file->Anonymous()) {
            EXPECT_TRUE(Files().isEmpty()) << "an unnamed file is not seen in the folder";
        }
    } // dropped unplaced, as by an aborted transfer
    EXPECT_TRUE(Files().isEmpty());

    std::unique_ptr<TReceiveFile> file = TReceiveFile::Create(FFolder);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("data", 4));
    QFile existing(Path(u"x.bin"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    EXPECT_EQ(file->Place(Path(u"x.bin"_s)), TReceiveFile::TPlace::Exists);
    EXPECT_EQ(file->Place(Path(u"y.bin"_s)), TReceiveFile::TPlace::Done);
    EXPECT_EQ(ReadAll(Path(u"x.bin"_s)), "old");
    EXPECT_EQ(ReadAll(Path(u"y.bin"_s)), "data");
}

// A disk that fills up: write() fails with the system's reason, and the
// partial file never appears under a name.
TEST_F(SaveDownloadTest, FullDiskFailsTheWrite)
{
    std::unique_ptr<TReceiveFile> file = TReceiveFile::Create(FFolder);
    ASSERT_TRUE(file);
    const QByteArray chunk(64 * 1024, 'x');
    ASSERT_TRUE(file->Write(chunk.constData(), chunk.size()));
    bool written = true;
    {
        TFileSizeLimit limit(96 * 1024);
        written = file->Write(chunk.constData(), chunk.size());
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(file->ErrorText().isEmpty());
    file.reset();
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(SaveDownloadTest, SweepRemovesOnlyOrphanedPartFiles)
{
    const auto make = [&](const QString &name) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    make(u".lumigrab-00000000000000aa.part"_s); // left by a killed run
    make(u".other.part"_s);
    make(u"photo.jpg"_s);
    // A receive file of a running transfer (named where O_TMPFILE is missing) holds a lock.
    const QString busy = Path(u".lumigrab-00000000000000bb.part"_s);
    make(u".lumigrab-00000000000000bb.part"_s);
    QFile held(busy);
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    SweepStaleReceiveFiles(FFolder);
    EXPECT_EQ(Files(), (QStringList{u".lumigrab-00000000000000bb.part"_s, u".other.part"_s, u"photo.jpg"_s}));
}

TEST_F(SaveDownloadTest, NamesTakenBySpecialFilesAreNeverOpened)
{
    ASSERT_TRUE(MakeFifo(Path(u"a.png"_s)));
    ASSERT_TRUE(QDir().mkpath(Path(u"b.png"_s)));
    for (const bool ignoreDbl : {false, true}) {
        TSaveResult result;
        EXPECT_TRUE(EndsWithoutBlockingOn(Path(u"a.png"_s), [&] { result = Save(u"a.png"_s, "x", ignoreDbl); }));
        EXPECT_EQ(result.Outcome, TOutcome::Saved);
        EXPECT_EQ(result.SavedAs, Path(ignoreDbl ? u"a(2).png"_s : u"a(1).png"_s));
        EXPECT_EQ(Save(u"b.png"_s, "", ignoreDbl).Outcome, TOutcome::Saved); // an empty folder is no empty file
    }
    QFileInfo fifo(Path(u"a.png"_s));
    EXPECT_FALSE(fifo.isFile());
}

TEST_F(SaveDownloadTest, SweepLeavesSpecialFilesAlone)
{
    const QString fifo = Path(u".lumigrab-0000000000000000.part"_s);
    ASSERT_TRUE(MakeFifo(fifo));
    ASSERT_TRUE(QDir().mkpath(Path(u".lumigrab-00000000000000cc.part"_s)));
    EXPECT_TRUE(EndsWithoutBlockingOn(fifo, [&] { SweepStaleReceiveFiles(FFolder); }));
    EXPECT_TRUE(QFileInfo::exists(fifo));
    EXPECT_TRUE(QFileInfo(Path(u".lumigrab-00000000000000cc.part"_s)).isDir());
}
