// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

#include "download/DownloadQueue.h"

// The picture of a download state (none for a file only listed).
QIcon StateIcon(TDownloadState state);
