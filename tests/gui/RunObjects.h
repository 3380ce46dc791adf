// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "download/DownloadQueue.h"
#include "download/RunControl.h"
#include "scan/UrlScan.h"

class IPrompter;

// The run's objects as main makes them: before the window, gone after it.
struct TRunObjects {
    explicit TRunObjects(IPrompter &prompter) : Run(&Scan, &Queue, &prompter) {}

    TFrUrlScan Scan;
    TDownloadQueue Queue;
    TRunControl Run;
};
