// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "app/ListEntries.h"

class IPrompter;
class QListWidgetItem;

class QBoxLayout;
class QDialog;
class QGroupBox;
class QListWidget;
class QPushButton;

// What the file types and excluded links dialogs share: a list in a group
// with Add, Edit and Delete beside it, and Close below.
struct TListEditParts {
    QGroupBox *Group;
    QListWidget *List;
    QPushButton *Add;
    QPushButton *Edit;
    QPushButton *Delete;
    QPushButton *Close;
    QBoxLayout *Layout; // the dialog's; holds the group, then the Close row
};

// Builds the parts; Esc and Close end the dialog, Delete removes the current
// line, a double-click edits it.
TListEditParts MakeListEditParts(QDialog &dialog, const QString &groupName, const QString &groupTitle,
                                 const QString &listName);

QStringList ListLines(const QListWidget &list);
// Removes the current line, if there is one, without asking.
void DeleteCurrentLine(QListWidget &list);

// Asks for a new line (an entry AskListEntry accepts), appends and selects
// it. The new item, or nullptr when the user cancelled.
QListWidgetItem *AddNewLine(QListWidget &list, IPrompter &prompter, const QString &caption, const QString &prompt,
                            TEntryCase letterCase);
// Asks for the selected line's new text. False when no line is selected or
// the user cancelled.
bool EditCurrentLine(QListWidget &list, IPrompter &prompter, const QString &caption, const QString &prompt,
                     TEntryCase letterCase);
