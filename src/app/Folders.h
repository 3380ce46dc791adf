// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

enum class TSpecialFolder { Documents, Pictures };

// The user's documents or pictures folder (the XDG user folders) with a
// trailing "/". When the system names no such folder the result is "/" alone,
// which callers take as "no folder".
QString GetSpecialFolder(TSpecialFolder folder);

// Appends "/" unless the path already ends with one; an empty path becomes "/".
void AddTrailingSeparator(QString &path);

// Size in bytes of the file, 0 when it cannot be opened for reading.
qint64 GetFileSizeOf(const QString &path);
