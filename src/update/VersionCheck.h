// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class IPrompter;

// Asking the update server whether a newer version exists. The server holds a
// plain text file: line 1 the newest version, line 2 the web page to open
// when that is newer than ours; further lines are ignored.

inline constexpr int kUpdateTimeoutSeconds = 5;

enum class TUpdateCheckResult {
    UpdateAvailable, // told the user, then opened the page
    UpToDate,
    Failed,          // no usable answer; the user was warned
};

// GET `url` (with "http://" added when it does not start with "http") without
// a proxy, waiting at most `timeoutSeconds` while the event loop runs.
// Returns the HTTP status (0 without an answer, 404 at the time-out) and in
// `body` the bytes received.
int FetchText(QByteArray url, const QString &userName, const QString &password, QByteArray &body,
              int timeoutSeconds, const QByteArray &agent);

// The decision on an answer of the update server. Versions compare as bytes,
// not as numbers: "1.20" is older than "1.21" and "1.3", not than "1.100".
// Only an http(s) page address is ever offered; an update without one, or an
// empty version line, counts as a failed check.
TUpdateCheckResult EvaluateVersionFile(const QByteArray &currentVersion, int status, const QByteArray &body,
                                       QString &pageUrl);

// Fetches the version file at `updateUrl` (the English or German server, the
// caller's choice) with the agent "Lumigrab v<currentVersion>", tells the user
// the outcome through `prompter` and opens the update page when there is one.
TUpdateCheckResult CheckForUpdate(const QByteArray &currentVersion, const QString &updateUrl, IPrompter &prompter,
                                  int timeoutSeconds = kUpdateTimeoutSeconds);
