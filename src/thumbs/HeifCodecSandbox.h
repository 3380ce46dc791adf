// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system calls the decoding helper gives up before it decodes: no
// program started, no process made, no network, no file written, created,
// renamed or removed, no signal to another process. Everything else stays
// allowed, so the decoders' own threads and memory work as always; an
// attempt fails with EPERM (ENOSYS where glibc then falls back to a call
// that can be checked). Irreversible for the calling process.
bool InstallHeifDecodeFilter();
