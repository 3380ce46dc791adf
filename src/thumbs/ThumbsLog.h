// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Failures the thumbnail library absorbs (a damaged cache, a file that
// cannot be read) are logged here; warnings and above by default.
Q_DECLARE_LOGGING_CATEGORY(lcThumbs)
