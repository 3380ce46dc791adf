// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>
#include <QStringView>

// Checks and naming rules of the gallery's file commands; pure functions, no
// file system. FileOps.h carries them out.

// A new name for a file or folder in place: not empty, not "." or "..", not
// hidden (leading "."), no "/" and no NUL.
bool CheckFileName(QStringView name);

// A folder to create below a parent: "/" separates nested folders; refused
// when empty, absolute, with a "." or ".." component, or with a NUL.
bool CheckFolderName(QStringView name);

// A series pattern: holds "%n" (exact case), no "/", no NUL, and does not
// begin with ".".
bool CheckSeriesPattern(QStringView pattern);

// The start of a series' counter: the value and the minimum number of digits.
struct TSeriesStart {
    qint64 Counter = 1;
    int Width = 0;
};

// The start-number field: digits only, at most 9 of them. Empty passes and
// counts from 1 without padding. nullopt when refused.
std::optional<TSeriesStart> ParseStartNumber(QStringView text);

// The pattern with every "%n" replaced by the counter padded with zeros to
// `width`, then `extension` (with its dot). The width grows with the counter
// and stays grown, which is why it is passed by reference.
QString SeriesName(const QString &pattern, qint64 counter, int &width, const QString &extension);

// What follows the last "/" of a typed name.
QString FileNamePart(const QString &typed);

// The extension with its dot, as typed (not lower-cased); empty when none.
QString ExtensionWithDot(const QString &fileName);

// The same name apart from letter case.
bool SameNameIgnoringCase(const QString &a, const QString &b);

// What renaming one file to a typed name comes to.
enum class TRenameStep {
    Rename,      // to NewName
    Unchanged,   // the same name apart from letter case: nothing to do
    NoChangeExt, // the extension would change; OldExtension says which
    BadName,     // the name is refused by CheckFileName
};

struct TRenamePlan {
    TRenameStep Step = TRenameStep::BadName;
    QString NewName;
    QString OldExtension; // with its dot, empty when none
};

// The name a file called `oldName` gets from the text the user typed: its
// file-name part, with the old extension appended when it has none.
TRenamePlan PlanRename(const QString &oldName, const QString &typed);
