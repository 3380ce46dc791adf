// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>

class TThumb;

// The fields of a thumbnail entry that `thumbs` prints and `cache` extends.
QJsonObject ThumbEntryJson(const TThumb &t);
