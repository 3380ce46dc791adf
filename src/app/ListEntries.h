// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class IPrompter;

// Extension lists in their stored form, ";jpg;gif;", as the lines a list
// dialog shows. One leading ";" is dropped and tokens are read up to the first
// empty one, so ";jpg;;gif;" gives only "jpg". Tokens keep their letter case.
QStringList ExtListToLines(const QString &list);
// The stored form of lines: empty without lines, else ";" + each line + ";".
QString LinesToExtList(const QStringList &lines);

// Why a typed list entry is refused. Blanks and ";" would split or end an
// extension list when it is read back; an empty entry ends it; a second copy
// of an entry (letter case ignored) adds nothing.
enum class TEntryProblem { None, Empty, Whitespace, Semicolon, Duplicate };

// Checks `entry` against the list `entries`; the line at `ownRow` (the one
// being edited, -1 for a new entry) does not count as a duplicate.
TEntryProblem CheckListEntry(const QString &entry, const QStringList &entries, qsizetype ownRow = -1);
// The message that tells the user why `entry` is refused.
QString EntryProblemText(TEntryProblem problem, const QString &entry);

enum class TEntryCase { Keep, Lower };

// Asks for a list entry until the answer passes CheckListEntry or the user
// cancels; each refusal is explained first and the refused text offered again.
// An answer equal to the line at `ownRow` is taken without checks. True with
// the (lower-cased, when asked) text in `value` on OK; `value` unchanged otherwise.
bool AskListEntry(IPrompter &prompter, const QString &caption, const QString &prompt, QString &value,
                  const QStringList &entries, qsizetype ownRow, TEntryCase letterCase);
