// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "CliRun.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray ReadWhole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ThumbsCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        QImage image(300, 150, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(FDir.filePath(u"photo.jpg"_s), "JPG"));
        QFile sound(FDir.filePath(u"caf\u00e9.mp3"_s));
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        sound.write("ID3");
        QFile text(FDir.filePath(u"readme.txt"_s));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    }
    QString Cache() const { return FDir.filePath(u"Thumbs.Lib"_s); }

    QTemporaryDir FDir;
};

TEST_F(ThumbsCommand, ScansThenDumpsTheCache)
{
    const TCliRun thumbs = RunCli({u"thumbs"_s, FDir.path()});
    ASSERT_EQ(thumbs.ExitCode, 0) << thumbs.Err.toStdString();
    const QJsonArray entries = QJsonDocument::fromJson(thumbs.Out).array();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0][u"fileName"_s].toString(), u"caf\u00e9.mp3"_s);
    EXPECT_EQ(entries[0][u"kind"_s].toInt(), 2);
    EXPECT_TRUE(entries[0][u"noPicture"_s].toBool());
    EXPECT_EQ(entries[1][u"fileName"_s].toString(), u"photo.jpg"_s);
    EXPECT_EQ(entries[1][u"picWidth"_s].toInt(), 300);
    EXPECT_EQ(entries[1][u"picHeight"_s].toInt(), 150);
    EXPECT_TRUE(entries[1][u"caption"_s].isArray());

    const QByteArray before = ReadWhole(Cache());
    const TCliRun cache = RunCli({u"cache"_s, FDir.path()});
    ASSERT_EQ(cache.ExitCode, 0) << cache.Err.toStdString();
    EXPECT_EQ(ReadWhole(Cache()), before);
    const QJsonObject dump = QJsonDocument::fromJson(cache.Out).object();
    EXPECT_EQ(dump[u"recordCount"_s].toInt(), 2);
    EXPECT_EQ(dump[u"deletedCount"_s].toInt(), 0);
    const QJsonArray records = dump[u"records"_s].toArray();
    ASSERT_EQ(records.size(), 2);
    for (const QJsonValue &r : records) {
        EXPECT_EQ(r[u"version"_s].toInt(), 105);
        if (r[u"fileName"_s].toString() == u"photo.jpg"_s) {
            EXPECT_EQ(r[u"thumbWidth"_s].toInt(), 80);
            EXPECT_EQ(r[u"thumbHeight"_s].toInt(), 40);
            EXPECT_GT(r[u"pictureLength"_s].toInt(), 12);
        } else {
            EXPECT_EQ(r[u"pictureLength"_s].toInt(), 0);
        }
    }

    // The second run finds everything in the cache and lists the same.
    const QString report = FDir.filePath(u"report.json"_s);
    const TCliRun again = RunCli({u"thumbs"_s, FDir.path(), u"--report"_s, report});
    ASSERT_EQ(again.ExitCode, 0);
    EXPECT_TRUE(again.Out.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(ReadWhole(report)).array(), entries);
}

TEST_F(ThumbsCommand, CacheErrors)
{
    EXPECT_EQ(RunCli({u"cache"_s}).ExitCode, 2);
    EXPECT_EQ(RunCli({u"cache"_s, FDir.path(), FDir.path()}).ExitCode, 2);
    EXPECT_EQ(RunCli({u"thumbs"_s}).ExitCode, 2);
    EXPECT_EQ(RunCli({u"cache"_s, FDir.path()}).ExitCode, 1); // no cache yet

    QFile bad(Cache());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(900, '\x7f'));
    bad.close();
    const TCliRun damaged = RunCli({u"cache"_s, FDir.path()});
    EXPECT_EQ(damaged.ExitCode, 1);
    EXPECT_TRUE(damaged.Err.contains("damaged")) << damaged.Err.toStdString();

    // An empty cache is shown, not deleted.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(QByteArray(808, '\0'));
    bad.close();
    const TCliRun empty = RunCli({u"cache"_s, FDir.path()});
    EXPECT_EQ(empty.ExitCode, 0);
    EXPECT_EQ(QJsonDocument::fromJson(empty.Out).object()[u"records"_s].toArray().size(), 0);
    EXPECT_EQ(ReadWhole(Cache()), QByteArray(808, '\0'));
}

} // namespace
