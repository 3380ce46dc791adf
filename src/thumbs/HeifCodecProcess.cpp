// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/HeifCodecProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "lang/Babylon.h"
#include "thumbs/HeifCodecWire.h"
#include "thumbs/ThumbsLog.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TClock = std::chrono::steady_clock;

constexpr char16_t kHelperName[] = u"lumigrab-decode";
constexpr char kHelperEnvironment[] = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
// Far above any side the decoder accepts (HeifCodecPixels.cpp), and small
// enough for the row arithmetic.
constexpr quint32 kMaxSide = 65535;

class TFd final
{
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

// The running helper. It leads a process group of its own, so that killing
// the group also ends anything it may have started; killed and reaped on
// every way out, so no zombie stays behind.
class TChild final
{
public:
    TChild() = default;
    ~TChild() { Reap(); }
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;

    pid_t Pid = -1;
    TFd PidFd;

    // Kills what is left and collects the exit status; false when someone
    // else reaped it already.
    bool Reap()
    {
        if (Pid <= 0)
            return FHaveStatus;
        // The group cannot be reused before the leader is reaped.
        ::kill(-Pid, SIGKILL);
        pid_t r;
        do
            r = ::waitpid(Pid, &FStatus, 0);
        while (r < 0 && errno == EINTR);
        FHaveStatus = r == Pid;
        Pid = -1;
        PidFd.Reset();
        return FHaveStatus;
    }
    bool ExitedWith(int code) const { return FHaveStatus && WIFEXITED(FStatus) && WEXITSTATUS(FStatus) == code; }
    bool Crashed() const { return FHaveStatus && WIFSIGNALED(FStatus); }
    int Signal() const { return WIFSIGNALED(FStatus) ? WTERMSIG(FStatus) : 0; }

private:
    int FStatus = 0;
    bool FHaveStatus = false;
};

enum class TRead { Ok, Eof, TimedOut, Error };

// Waits for `fd` to be readable until `deadline`.
TRead WaitReadable(int fd, TClock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0)
            return TRead::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::min<qint64>(left, 60'000)));
        if (r > 0)
            return TRead::Ok;
        if (r < 0 && errno != EINTR)
            return TRead::Error;
    }
}

TRead ReadExact(int fd, void *to, size_t size, TClock::time_point deadline)
{
    char *p = static_cast<char *>(to);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n > 0) {
            p += n;
            size -= size_t(n);
            continue;
        }
        if (n == 0)
            return TRead::Eof;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return TRead::Error;
        if (const TRead w = WaitReadable(fd, deadline); w != TRead::Ok)
            return w;
    }
    return TRead::Ok;
}

// Waits until the helper has exited (not reaped yet) or the deadline passed.
bool WaitExit(const TChild &child, TClock::time_point deadline)
{
    if (child.PidFd.Get() < 0) {
        // No process descriptor (an old kernel): an exit still on its way is
        // lost to the kill that follows; the answer was complete anyway.
        siginfo_t info{};
        return ::waitid(P_PID, id_t(child.Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.Pid;
    }
    return WaitReadable(child.PidFd.Get(), deadline) == TRead::Ok;
}

QImage Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

QImage Fail(QString *error, const char *text)
{
    return Fail(error, QString::fromLatin1(text));
}

// Starts the helper with `input` as its standard input and the write end of
// `output` as its standard output; nothing else of ours is inherited, the
// environment is ours alone and the signals are at their defaults.
int Spawn(const QString &program, qint64 maxPixels, int input, int output, pid_t &pid)
{
    const QByteArray path = QFile::encodeName(program);
    const QByteArray pixels = QByteArray::number(maxPixels);
    char *argv[] = {const_cast<char *>(path.constData()), const_cast<char *>("--max-pixels"),
                    const_cast<char *>(pixels.constData()), nullptr};
    // Nothing of ours but one allocator setting: a fresh process touches
    // every page of the decoder's buffers once, and large pages make that
    // about twice as cheap (a 12-megapixel AVIF: 44,000 page faults -> 3,500).
    char *envp[] = {const_cast<char *>(kHelperEnvironment), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             short(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    const int result = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// Why an answer ended early or did not add up: the helper's fate tells
// more than the bytes. A helper that closed its output is given until the
// deadline to exit, one that talks nonsense is ended at once.
QImage Broken(TChild &child, TRead how, TClock::time_point deadline, QString *error)
{
    if (how == TRead::Eof && !WaitExit(child, deadline))
        how = TRead::TimedOut;
    child.Reap();
    if (how == TRead::TimedOut)
        return Fail(error, kErrHeifTimedOut);
    if (how == TRead::Eof && child.Crashed()) {
        qCInfo(lcThumbs) << "decoder helper ended by signal" << child.Signal();
        return Fail(error, kErrHeifCrashed);
    }
    return Fail(error, kErrHeifBadAnswer);
}

// The answer's failure text: what the helper could not decode, in its words.
QImage ReadFailure(int fd, TChild &child, TClock::time_point deadline, QString *error)
{
    quint32 size = 0;
    TRead r = ReadExact(fd, &size, sizeof size, deadline);
    if (r == TRead::Ok && size > kHeifWireMaxError)
        r = TRead::Error;
    QByteArray text;
    if (r == TRead::Ok) {
        text.resize(qsizetype(size));
        r = ReadExact(fd, text.data(), size, deadline);
    }
    if (r != TRead::Ok)
        return Broken(child, r, deadline, error);
    if (!WaitExit(child, deadline))
        return Broken(child, TRead::TimedOut, deadline, error);
    child.Reap();
    if (!child.ExitedWith(kHeifExitFailed))
        return Fail(error, child.Crashed() ? kErrHeifCrashed : kErrHeifBadAnswer);
    QString reason = QString::fromUtf8(text).trimmed();
    for (QChar &c : reason)
        if (c.unicode() < 0x20)
            c = u' ';
    return Fail(error, reason.isEmpty() ? u"damaged HEIF file"_s : reason);
}

} // namespace

QString FindHeifHelper()
{
    QStringList candidates;
    const QString self = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    if (!self.isEmpty())
        candidates.append(QFileInfo(self).absolutePath() + u'/' + kHelperName);
    candidates.append(QStringLiteral(LUMIGRAB_LIBEXECDIR) + u'/' + kHelperName);
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

const THeifHelper &DefaultHeifHelper()
{
    static const THeifHelper helper{FindHeifHelper()};
    return helper;
}

QImage DecodeHeifInHelper(const QByteArray &data, QString *error, qint64 maxPixels, const THeifHelper &helper)
{
    const auto deadline = TClock::now() + std::chrono::milliseconds(helper.TimeoutMs);
    if (helper.Program.isEmpty())
        return Fail(error, kErrHeifNoHelper);

    // The input as a file in memory: the helper reads it at its own pace and
    // no writer has to keep up with a reader.
    TFd input(::memfd_create("lumigrab-decode-input", MFD_CLOEXEC));
    if (input.Get() < 0 || !HeifWireWriteAll(input.Get(), data.constData(), size_t(data.size())) ||
        ::lseek(input.Get(), 0, SEEK_SET) != 0)
        return Fail(error, kErrHeifNotStarted);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return Fail(error, kErrHeifNotStarted);
    TFd readEnd(ends[0]);
    TFd writeEnd(ends[1]);
    // Fewer wake-ups for a large picture; the default size works as well.
    ::fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);

    TChild child;
    const int spawned = Spawn(helper.Program, maxPixels, input.Get(), writeEnd.Get(), child.Pid);
    if (spawned != 0) {
        child.Pid = -1;
        qCInfo(lcThumbs) << "cannot start" << helper.Program << std::strerror(spawned);
        return Fail(error, spawned == ENOENT || spawned == EACCES ? kErrHeifNoHelper : kErrHeifNotStarted);
    }
    child.PidFd.Reset(int(::syscall(SYS_pidfd_open, child.Pid, 0)));
    input.Reset();
    writeEnd.Reset();
    const int fd = readEnd.Get();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const auto broken = [&](TRead how) { return Broken(child, how, deadline, error); };

    THeifWireHeader header{};
    if (const TRead r = ReadExact(fd, header.Magic, sizeof header.Magic, deadline); r != TRead::Ok)
        return broken(r);
    if (std::memcmp(header.Magic, kHeifWireError, sizeof header.Magic) == 0)
        return ReadFailure(fd, child, deadline, error);
    if (std::memcmp(header.Magic, kHeifWirePicture, sizeof header.Magic) != 0)
        return broken(TRead::Error);
    if (const TRead r = ReadExact(fd, &header.Width, sizeof header - sizeof header.Magic, deadline); r != TRead::Ok)
        return broken(r);

    // Checked before anything is allocated: the helper may lie.
    const bool alpha = header.Format == kHeifWireRgba8888;
    if (!alpha && header.Format != kHeifWireRgb888)
        return broken(TRead::Error);
    if (header.Width == 0 || header.Height == 0)
        return broken(TRead::Error);
    if (header.Width > kMaxSide || header.Height > kMaxSide || qint64(header.Width) * header.Height > maxPixels) {
        child.Reap();
        return Fail(error, kErrPictureTooLarge);
    }
    const quint32 row = header.Width * (alpha ? 4 : 3); // below 2^18 by the checks above
    if (header.Stride < row || header.Stride - row > kHeifWireMaxPadding)
        return broken(TRead::Error);

    QImage image(int(header.Width), int(header.Height), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull()) {
        child.Reap();
        return Fail(error, u"out of memory"_s);
    }
    if (qsizetype(header.Stride) == image.bytesPerLine()) {
        if (const TRead r = ReadExact(fd, image.bits(), size_t(image.sizeInBytes()), deadline); r != TRead::Ok)
            return broken(r);
    } else {
        char padding[kHeifWireMaxPadding];
        for (int y = 0; y < image.height(); ++y) {
            TRead r = ReadExact(fd, image.scanLine(y), row, deadline);
            if (r == TRead::Ok)
                r = ReadExact(fd, padding, header.Stride - row, deadline);
            if (r != TRead::Ok)
                return broken(r);
        }
    }
    const bool exited = WaitExit(child, deadline);
    if (!exited && child.PidFd.Get() >= 0)
        return broken(TRead::TimedOut);
    child.Reap();
    // Not seen to exit without a process descriptor: the answer is complete,
    // the exit may still have been on its way when the helper was killed.
    if (child.ExitedWith(0) || !exited)
        return image;
    return Fail(error, child.Crashed() ? kErrHeifCrashed : kErrHeifBadAnswer);
}

QString DecodeErrorText(const QString &error)
{
    static constexpr struct {
        const char *Error;
        const char16_t *Key;
        const char16_t *German;
    } kTexts[] = {
        {kErrHeifNoHelper, u"DecodeNoHelper", u"Dekodierprogramm nicht gefunden"},
        {kErrHeifNotStarted, u"DecodeNotStarted", u"Dekodierprogramm ließ sich nicht starten"},
        {kErrHeifCrashed, u"DecodeCrashed", u"Dekodierprogramm abgestürzt"},
        {kErrHeifTimedOut, u"DecodeTimedOut", u"Dekodieren dauerte zu lange"},
        {kErrHeifBadAnswer, u"DecodeBadAnswer", u"Dekodierprogramm lieferte eine beschädigte Antwort"},
        {kErrPictureTooLarge, u"DecodeTooLarge", u"Bild zu groß"},
    };
    for (const auto &text : kTexts)
        if (error == QLatin1StringView(text.Error))
            return GetText(QString::fromUtf16(text.Key), QString::fromUtf16(text.German));
    return error;
}
