// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// Typing stops at this many characters; a longer value passed in is kept whole.
inline constexpr int kInputQueryMaxTyped = 255;

// A one-line text prompt, built for this one question. True when the user
// confirmed with OK; then `value` holds the text as typed (not trimmed, may be
// empty). Any other way of closing leaves `value` unchanged.
bool InputQueryDialog(QWidget *parent, const QString &caption, const QString &prompt, QString &value);
