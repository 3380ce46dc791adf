// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

// What the decoding helper (lumigrab-decode) and its caller say to each other.
// The caller hands the file on standard input and runs
//   lumigrab-decode --max-pixels N
// The answer on standard output is either a picture:
//   THeifWireHeader (magic "LGPX"), then Height rows of Stride bytes
// or a failure:
//   "LGER", a uint32 length (at most kHeifWireMaxError), that many bytes of UTF-8
// Numbers are in the machine's byte order: both ends are the same build.

inline constexpr char kHeifWirePicture[4] = {'L', 'G', 'P', 'X'};
inline constexpr char kHeifWireError[4] = {'L', 'G', 'E', 'R'};
inline constexpr std::uint32_t kHeifWireMaxError = 1024;
// Rows may be padded, but not by more than any alignment needs.
inline constexpr std::uint32_t kHeifWireMaxPadding = 64;

enum THeifWireFormat : std::uint32_t { kHeifWireRgb888 = 1, kHeifWireRgba8888 = 2 };

struct THeifWireHeader {
    char Magic[4];
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint32_t Format; // THeifWireFormat
    std::uint32_t Stride; // bytes per row, at least Width times the pixel size
};
static_assert(sizeof(THeifWireHeader) == 20);

// Exit codes besides 0 (a picture was written) that the caller tells apart
// from a crash.
inline constexpr int kHeifExitUsage = 2;
inline constexpr int kHeifExitFailed = 3;

// Largest input the helper reads, the same bound as for any picture file.
inline constexpr std::int64_t kHeifMaxInputBytes = 256LL * 1024 * 1024;

// Writes all of bytes to fd, going on after signals; false on any failure.
inline bool HeifWireWriteAll(int fd, const void *bytes, std::size_t size)
{
    const char *p = static_cast<const char *>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}
