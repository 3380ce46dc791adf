// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the scan options dialog edits: the crawl order and depth, the
// minimum picture size and the duplicate rule of the downloads, and whether
// links to other sites are followed and passwords asked for.
struct TScanOptions {
    bool RecursiveScan = false; // false: level by level; true: in depth
    int ScanDepth = 3;
    int ImgMinWidth = 100;
    int ImgMinHeight = 100;
    bool AllowLinksToOthers = true;
    bool AskForPasswords = false;
    bool IgnoreDblFilenames = true;

    bool operator==(const TScanOptions &) const = default;
};
