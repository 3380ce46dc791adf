// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "thumbs/FileMoveJob.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString MakeFile(const QString &folder, const QString &name, qint64 size)
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    return path;
}

// The target on another file system when the machine has one (a copy
// then), else beside the sources (a rename).
QString TargetBase()
{
    return QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
}

} // namespace

TEST(FileMoveJob, MovesOffThisThreadWithProgressAndOutcomes)
{
    QTemporaryDir sources;
    QTemporaryDir target(TargetBase() + u"/lumigrab-move-XXXXXX"_s);
    ASSERT_TRUE(target.isValid());
    const QStringList files{MakeFile(sources.path(), u"a.jpg"_s, 3000), MakeFile(sources.path(), u"b.jpg"_s, 5000),
                            MakeFile(sources.path(), u"taken.jpg"_s, 10)};
    MakeFile(target.path(), u"taken.jpg"_s, 1);

    TFileMoveJob job(files, target.path());
    QSignalSpy moved(&job, &TFileMoveJob::FileMoved);
    QSignalSpy progress(&job, &TFileMoveJob::Progress);
    QSignalSpy finished(&job, &TFileMoveJob::Finished);
    job.Start();
    EXPECT_TRUE(job.Running());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(job.Running());

    ASSERT_EQ(moved.size(), 3);
    const TFileStatus expected[] = {TFileStatus::Done, TFileStatus::Done, TFileStatus::Exists};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(moved.at(i).at(0).toInt(), i);
        EXPECT_EQ(moved.at(i).at(1).value<TFileResult>().Status, expected[i]) << i;
    }
    EXPECT_TRUE(QFile::exists(target.filePath(u"a.jpg"_s)));
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_TRUE(QFile::exists(files[2])) << "a taken name leaves the source";
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toLongLong(), 8010);
    EXPECT_EQ(progress.last().at(1).toLongLong(), 8010);
}

TEST(FileMoveJob, CancelStopsBeforeTheNextFileAndTheJobMayGoAnyTime)
{
    QTemporaryDir sources;
    QTemporaryDir target(TargetBase() + u"/lumigrab-move-XXXXXX"_s);
    QStringList files;
    for (int i = 0; i < 200; ++i)
        files << MakeFile(sources.path(), u"f%1.bin"_s.arg(i), 20000);

    TFileMoveJob job(files, target.path());
    QSignalSpy moved(&job, &TFileMoveJob::FileMoved);
    QSignalSpy finished(&job, &TFileMoveJob::Finished);
    job.Start();
    job.Cancel();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    const int done = int(QDir(target.path()).entryList(QDir::Files).size());
    EXPECT_LT(done, 200);
    EXPECT_EQ(int(QDir(sources.path()).entryList(QDir::Files).size()), 200 - done) << "no file in two places";

    // Destroyed while it runs: returns at once, the thread ends on its own.
    auto running = std::make_unique<TFileMoveJob>(files, target.path());
    running->Start();
    running.reset();
}
