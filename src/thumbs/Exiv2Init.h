// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Prepares exiv2 once per process: its XMP parser must be set up before
// threads use it, and its messages stay off the terminal. Every reader of
// metadata calls this first.
void InitExiv2();
