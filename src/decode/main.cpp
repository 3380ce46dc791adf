// SPDX-License-Identifier: GPL-3.0-or-later
// lumigrab-decode: decodes one AVIF/HEIC picture from standard input in a
// process of its own, so that a decoder fault on a hostile file ends this
// short-lived process and not the gallery. The answer's layout is in
// thumbs/HeifCodecWire.h. No Qt here: a picture costs a process start, and
// the fewer libraries to load, the cheaper that is.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "thumbs/HeifCodecPixels.h"
#include "thumbs/HeifCodecSandbox.h"
#include "thumbs/HeifCodecWire.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMIGRAB_DECODE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIGRAB_DECODE_ASAN 1
#endif
#endif
#ifdef LUMIGRAB_DECODE_ASAN
// The caller passes no ASAN_OPTIONS; a test build must still abort on a
// fault and not report the libraries' lasting allocations as leaks.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:abort_on_error=1";
}
#endif

namespace {

// CPU seconds for one picture: far beyond what a real file needs, the
// caller's wall-clock limit is usually shorter.
constexpr rlim_t kCpuSeconds = 30;
// Libraries, stacks and the input's copy besides the pixels; each pixel may
// be held as 16-bit planes, the interleaved result and the copy handed on.
constexpr rlim_t kBaseAddressSpace = 512ULL << 20;
constexpr rlim_t kBytesPerPixel = 20;

bool SetLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    return ::setrlimit(resource, &limit) == 0;
}

bool Harden(std::int64_t maxPixels)
{
    ::close_range(3, ~0U, 0);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // Gone with the thread that waits for it, whatever happens there.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // Each decoder thread would otherwise reserve an arena of its own, which
    // the address-space limit counts in full.
    ::mallopt(M_ARENA_MAX, 2);
    bool ok = SetLimit(RLIMIT_CORE, 0, 0) && SetLimit(RLIMIT_FSIZE, 0, 0) && SetLimit(RLIMIT_NOFILE, 16, 16) &&
              SetLimit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1);
#ifndef LUMIGRAB_DECODE_ASAN
    // AddressSanitizer reserves terabytes of shadow memory: no limit there.
    const rlim_t space = kBaseAddressSpace + rlim_t(kHeifMaxInputBytes) + rlim_t(maxPixels) * kBytesPerPixel;
    ok = ok && SetLimit(RLIMIT_AS, space, space);
#else
    (void)maxPixels;
#endif
    return ok;
}

int Fail(std::string_view text)
{
    const std::uint32_t size = std::uint32_t(std::min<size_t>(text.size(), kHeifWireMaxError));
    HeifWireWriteAll(STDOUT_FILENO, kHeifWireError, sizeof kHeifWireError);
    HeifWireWriteAll(STDOUT_FILENO, &size, sizeof size);
    HeifWireWriteAll(STDOUT_FILENO, text.data(), size);
    return kHeifExitFailed;
}

bool ReadInput(std::string &data)
{
    struct stat st;
    // A regular file (the caller's memory file) tells its size: one allocation.
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kHeifMaxInputBytes)
        data.reserve(size_t(st.st_size) + 1);
    constexpr size_t kChunk = 1 << 16;
    for (;;) {
        if (data.size() > size_t(kHeifMaxInputBytes))
            return false;
        const size_t at = data.size();
        data.resize(std::max(at + kChunk, data.capacity()));
        const ssize_t n = ::read(STDIN_FILENO, data.data() + at, data.size() - at);
        if (n < 0 && errno == EINTR) {
            data.resize(at);
            continue;
        }
        if (n < 0)
            return false;
        data.resize(at + size_t(n));
        if (n == 0)
            return true;
    }
}

bool ParseMaxPixels(int argc, char **argv, std::int64_t &maxPixels)
{
    if (argc != 3 || std::string_view(argv[1]) != "--max-pixels")
        return false;
    const std::string_view text(argv[2]);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), maxPixels);
    return ec == std::errc() && end == text.data() + text.size() && maxPixels > 0 && maxPixels <= (1LL << 32);
}

} // namespace

int main(int argc, char **argv)
{
    std::int64_t maxPixels = 0;
    if (!ParseMaxPixels(argc, argv, maxPixels)) {
        static constexpr char kUsage[] = "usage: lumigrab-decode --max-pixels N <picture >answer\n";
        (void)!::write(STDERR_FILENO, kUsage, sizeof kUsage - 1);
        return kHeifExitUsage;
    }
    if (!Harden(maxPixels))
        return Fail("decoder limits could not be set");
    std::string data;
    if (!ReadInput(data))
        return Fail("file too large");
    // From here on the bytes are hostile: whatever runs with them can still
    // think, but not act outside this process.
    if (!InstallHeifDecodeFilter())
        return Fail("decoder limits could not be set");

    const THeifPixels pixels = DecodeHeifPixels(data.data(), data.size(), maxPixels);
    if (!pixels.Error.empty())
        return Fail(pixels.Error);
    THeifWireHeader header{};
    std::memcpy(header.Magic, kHeifWirePicture, sizeof header.Magic);
    header.Width = std::uint32_t(pixels.Width);
    header.Height = std::uint32_t(pixels.Height);
    header.Format = pixels.Alpha ? kHeifWireRgba8888 : kHeifWireRgb888;
    // The rows as libheif holds them when their padding is small, else packed.
    const size_t row = size_t(pixels.Width) * (pixels.Alpha ? 4 : 3);
    const bool asHeld = size_t(pixels.Stride) - row <= kHeifWireMaxPadding;
    header.Stride = std::uint32_t(asHeld ? size_t(pixels.Stride) : row);
    if (!HeifWireWriteAll(STDOUT_FILENO, &header, sizeof header))
        return 1;
    if (asHeld)
        return HeifWireWriteAll(STDOUT_FILENO, pixels.Plane, size_t(pixels.Stride) * size_t(pixels.Height)) ? 0 : 1;
    for (int y = 0; y < pixels.Height; ++y)
        if (!HeifWireWriteAll(STDOUT_FILENO, pixels.Plane + size_t(y) * size_t(pixels.Stride), row))
            return 1;
    return 0;
}
