// SPDX-License-Identifier: GPL-3.0-or-later
// AVIF/HEIC decoded in the helper process: a good file comes back whole, and
// a helper that crashes, hangs, lies or is missing only fails that picture,
// quickly, with a reason, and leaves no process or descriptor behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "lang/Babylon.h"
#include "thumbs/HeifCodec.h"
#include "thumbs/HeifCodecProcess.h"
#include "thumbs/HeifCodecSandbox.h"
#include "thumbs/ThumbCreate.h"

#include "PictureFixtures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

int OpenDescriptors()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// A stand-in helper: a shell script that writes its process id to `pidFile`
// (to prove it is gone afterwards) and then does `body`.
QString WriteScript(const QTemporaryDir &dir, const char *name, const QByteArray &body)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho $$ >\"" + QFile::encodeName(path) + ".pid\"\n" + body + '\n');
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

pid_t ScriptPid(const QString &script)
{
    QFile file(script + u".pid"_s);
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
}

} // namespace

TEST(HeifHelperTest, GoodFilesDecodeThroughTheHelper)
{
    const THeifHelper &helper = DefaultHeifHelper();
    ASSERT_FALSE(helper.Program.isEmpty()) << "lumigrab-decode is not beside the test program";
    const QByteArray avif = EncodeHeif(Fixtures::Quadrants(64, 48), true);
    ASSERT_FALSE(avif.isEmpty());

    // Several workers at once, as the thumbnail pool runs them.
    const int before = OpenDescriptors();
    QImage images[3];
    QString errors[3];
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < 3; ++i)
            workers.emplace_back([&, i] { images[i] = DecodeHeifInHelper(avif, &errors[i], 64'000'000); });
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(images[i].isNull()) << errors[i].toStdString();
        EXPECT_EQ(images[i].size(), QSize(64, 48));
        EXPECT_TRUE(Fixtures::Near(images[i].pixel(48, 12), qRgb(0, 255, 0), 60));
    }
    EXPECT_EQ(OpenDescriptors(), before);

    // The helper's own bound and its own failure texts come through.
    QString error;
    EXPECT_TRUE(DecodeHeifInHelper(avif, &error, 1000).isNull());
    EXPECT_EQ(error, QString::fromLatin1(kErrPictureTooLarge));
    QByteArray cut = avif.first(avif.size() / 2);
    EXPECT_TRUE(DecodeHeifInHelper(cut, &error, 64'000'000).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, QString::fromLatin1(kErrHeifCrashed));
    EXPECT_NE(error, QString::fromLatin1(kErrHeifBadAnswer));

    // The thumbnail road goes through it too.
    TThumbRequest request;
    request.ReadMeta = TThumbRequest::Meta::None;
    const TPictureThumb thumb = LoadPictureThumbFromData(avif, u"a.avif"_s, request);
    ASSERT_TRUE(thumb.Ok) << thumb.Error.toStdString();
    EXPECT_EQ(QSize(thumb.PicWidth, thumb.PicHeight), QSize(64, 48));
}

TEST(HeifHelperTest, AFaultyHelperOnlyFailsThePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 100,000 x 100,000 RGBA in the machine's (little-endian) byte order.
    const QByteArray giant = R"(printf 'LGPX\240\206\001\000\240\206\001\000\002\000\000\000\200\032\006\000')";
    const struct {
        const char *Name;
        QByteArray Body;
        const char *Error;
    } cases[] = {
        {"aborts", "kill -ABRT $$", kErrHeifCrashed},
        {"crashes-midway",
         R"(printf 'LGPX\004\000\000\000\004\000\000\000\001\000\000\000\014\000\000\000ab'; kill -SEGV $$)",
         kErrHeifCrashed},
        {"hangs", "exec sleep 30", kErrHeifTimedOut},
        {"closes-and-hangs", "exec >&-; exec sleep 30", kErrHeifTimedOut},
        {"lies-about-size", giant + "; exec sleep 30", kErrPictureTooLarge},
        {"talks-nonsense", "echo 'no picture here'; exec sleep 30", kErrHeifBadAnswer},
        {"stops-short", R"(printf 'LGPX\004\000\000\000\004\000\000\000\001\000\000\000\014\000\000\000abcde')",
         kErrHeifBadAnswer},
        {"bad-failure-length", R"(printf 'LGER\377\377\377\377'; exit 3)", kErrHeifBadAnswer},
        {"says-why", R"(printf 'LGER\011\000\000\000no pixels'; exit 3)", "no pixels"},
    };
    const QByteArray avif = EncodeHeif(Fixtures::Quadrants(16, 16), true);
    const int before = OpenDescriptors();
    for (const auto &c : cases) {
        const QString script = WriteScript(dir, c.Name, c.Body);
        THeifHelper helper{script, 1500};
        QElapsedTimer timer;
        timer.start();
        QString error;
        const QImage image = DecodeHeifInHelper(avif, &error, 64'000'000, helper);
        EXPECT_TRUE(image.isNull()) << c.Name;
        EXPECT_EQ(error, QString::fromLatin1(c.Error)) << c.Name;
        // Bounded by the time-out, whatever the helper does.
        EXPECT_LT(timer.elapsed(), 6000) << c.Name;
        // Killed and reaped: the process id is free again.
        const pid_t pid = ScriptPid(script);
        ASSERT_GT(pid, 0) << c.Name;
        EXPECT_EQ(::kill(pid, 0), -1) << c.Name;
        EXPECT_EQ(errno, ESRCH) << c.Name;
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(HeifHelperTest, TheHelperInheritsOnlyItsStandardStreams)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int open[2];
    ASSERT_EQ(::pipe(open), 0); // not close-on-exec: a careless start would hand it on
    setenv("LUMIGRAB_SECRET", "x", 1);
    const QString script =
        WriteScript(dir, "looks-around", R"(cat /proc/$$/environ >"$0.env"; ls /proc/$$/fd >"$0.fds"; exit 1)");
    QString error;
    EXPECT_TRUE(DecodeHeifInHelper("data", &error, 64'000'000, THeifHelper{script, 5000}).isNull());
    EXPECT_EQ(error, QString::fromLatin1(kErrHeifBadAnswer));
    unsetenv("LUMIGRAB_SECRET");
    ::close(open[0]);
    ::close(open[1]);

    QFile environment(script + u".env"_s);
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    // Only the allocator setting the helper is started with.
    EXPECT_EQ(environment.readAll(), QByteArray("GLIBC_TUNABLES=glibc.malloc.hugetlb=1", 38));
    QFile descriptors(script + u".fds"_s);
    ASSERT_TRUE(descriptors.open(QIODevice::ReadOnly));
    const QList<QByteArray> fds = descriptors.readAll().split('\n');
    for (const char *standard : {"0", "1", "2"})
        EXPECT_TRUE(fds.contains(standard)) << standard;
    for (const int fd : open)
        EXPECT_FALSE(fds.contains(QByteArray::number(fd))) << fd;
}

// The helper's system-call filter, tried in a child process of the test:
// threads and reading still work, acting outside the process does not.
TEST(HeifHelperTest, TheDecodeFilterLeavesOnlyThinking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray written = QFile::encodeName(dir.filePath(u"written"_s));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto refused = [](long result) { return result == -1 && errno == EPERM; };
        int step = 10;
        if (!InstallHeifDecodeFilter())
            ::_exit(step);
        const int reader = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (reader < 0)
            ::_exit(step + 1);
        ::close(reader);
        int result = 0;
        std::thread([&result] { result = 1; }).join();
        if (result != 1)
            ::_exit(step + 2);
        if (!refused(::open(written.constData(), O_WRONLY | O_CREAT, 0600)))
            ::_exit(step + 3);
        if (!refused(::socket(AF_INET, SOCK_STREAM, 0)))
            ::_exit(step + 4);
        if (!refused(::fork()))
            ::_exit(step + 5);
        char *argv[] = {const_cast<char *>("/bin/true"), nullptr};
        if (!refused(::execv("/bin/true", argv)))
            ::_exit(step + 6);
        if (!refused(::kill(::getppid(), 0)))
            ::_exit(step + 7);
        if (!refused(::unlink(written.constData()))) // ENOENT without the filter
            ::_exit(step + 8);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
    EXPECT_FALSE(QFile::exists(dir.filePath(u"written"_s)));
}

TEST(HeifHelperTest, AMissingHelperFailsWithAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray avif = EncodeHeif(Fixtures::Quadrants(16, 16), true);
    QFile notExecutable(dir.filePath(u"plain-file"_s));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    for (const QString &program : {QString(), dir.filePath(u"lumigrab-decode"_s), notExecutable.fileName()}) {
        QString error;
        EXPECT_TRUE(DecodeHeifInHelper(avif, &error, 64'000'000, THeifHelper{program}).isNull());
        EXPECT_EQ(error, QString::fromLatin1(kErrHeifNoHelper)) << program.toStdString();
    }
}

TEST(HeifHelperTest, FailureTextsFollowTheLanguage)
{
    DoneLanguage();
    EXPECT_EQ(DecodeErrorText(QString::fromLatin1(kErrHeifCrashed)), u"Dekodierprogramm abgestürzt"_s);
    EXPECT_EQ(DecodeErrorText(QString::fromLatin1(kErrPictureTooLarge)), u"Bild zu groß"_s);
    // A decoder's own words stay as they are.
    EXPECT_EQ(DecodeErrorText(u"Invalid input: No 'ftyp' box"_s), u"Invalid input: No 'ftyp' box"_s);
}
