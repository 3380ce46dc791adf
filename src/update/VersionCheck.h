// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

class IPrompter;
class QObject;

// Asking the update server whether a newer version exists. The server holds a
// plain text file: line 1 the newest version, line 2 the web page to open
// when that is newer than ours; further lines are ignored.

inline constexpr int kUpdateTimeoutSeconds = 5;

enum class TUpdateCheckResult {
    UpdateAvailable, // told the user, then opened the page
    UpToDate,
    Failed,          // no usable answer; the user was warned
};

// The decision on an answer of the update server. Versions compare as bytes,
// not as numbers: "1.20" is older than "1.21" and "1.3", not than "1.100".
// Only an http(s) page address is ever offered; an update without one, or an
// empty version line, counts as a failed check.
TUpdateCheckResult EvaluateVersionFile(const QByteArray &currentVersion, int status, const QByteArray &body,
                                       QString &pageUrl);

// Fetches the version file at `updateUrl` (the English or German server, the
// caller's choice; "http://" is added to an address without a scheme) without
// a proxy, with the agent "Lumigrab v<currentVersion>". Returns at once; when
// the answer is in or the time-out has passed, the user is told the outcome
// through `prompter`, the update page is opened when there is one, and `done`
// runs with the outcome. The check ends without a word with `context`, which
// must not outlive `prompter`.
void StartUpdateCheck(const QByteArray &currentVersion, const QString &updateUrl, IPrompter &prompter,
                      QObject *context, std::function<void(TUpdateCheckResult)> done,
                      int timeoutSeconds = kUpdateTimeoutSeconds);
