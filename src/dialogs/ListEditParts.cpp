// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ListEditParts.h"

#include <algorithm>

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/DialogButtons.h"

using namespace Qt::Literals::StringLiterals;

TListEditParts MakeListEditParts(QDialog &dialog, const QString &groupName, const QString &groupTitle,
                                 const QString &listName)
{
    TListEditParts parts{};
    parts.Group = new QGroupBox(groupTitle, &dialog);
    parts.Group->setObjectName(groupName);
    parts.List = new QListWidget(parts.Group);
    parts.List->setObjectName(listName);
    parts.List->setAccessibleName(groupTitle);
    parts.List->setSelectionMode(QAbstractItemView::SingleSelection);
    parts.Add = MakeButton(*parts.Group, u"BtnAdd"_s, u"Hinzufügen..."_s);
    parts.Edit = MakeButton(*parts.Group, u"BtnEdit"_s, u"Ändern..."_s);
    parts.Delete = MakeButton(*parts.Group, u"BtnDelete"_s, u"Löschen"_s);
    parts.Close = MakeButton(dialog, u"BtnClose"_s, u"Schließen"_s);
    for (QPushButton *button : {parts.Add, parts.Edit, parts.Delete, parts.Close})
        button->setAutoDefault(false);

    auto *deleteKey = new QAction(parts.List);
    deleteKey->setShortcut(QKeySequence::Delete);
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    parts.List->addAction(deleteKey);
    QObject::connect(deleteKey, &QAction::triggered, parts.Delete, &QPushButton::click);
    QObject::connect(parts.List, &QListWidget::itemDoubleClicked, parts.Edit, &QPushButton::click);
    QObject::connect(parts.Close, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(parts.Add);
    buttons->addWidget(parts.Edit);
    buttons->addWidget(parts.Delete);
    buttons->addStretch(1);
    auto *groupLayout = new QHBoxLayout(parts.Group);
    groupLayout->addWidget(parts.List, 1);
    groupLayout->addLayout(buttons);

    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(parts.Close);
    parts.Layout = new QVBoxLayout(&dialog);
    parts.Layout->addWidget(parts.Group, 1);
    parts.Layout->addLayout(closeRow);
    return parts;
}

QStringList ListLines(const QListWidget &list)
{
    QStringList lines;
    lines.reserve(list.count());
    for (int row = 0; row < list.count(); ++row)
        lines.append(list.item(row)->text());
    return lines;
}

void DeleteCurrentLine(QListWidget &list)
{
    const int row = list.currentRow();
    if (row < 0 || !list.item(row)->isSelected())
        return;
    delete list.takeItem(row);
    // The next line is selected, so that Delete can be pressed again.
    if (list.count() > 0)
        list.setCurrentRow(std::min(row, list.count() - 1));
}

QListWidgetItem *AddNewLine(QListWidget &list, IPrompter &prompter, const QString &caption, const QString &prompt,
                            TEntryCase letterCase)
{
    QString value;
    if (!AskListEntry(prompter, caption, prompt, value, ListLines(list), -1, letterCase))
        return nullptr;
    auto *item = new QListWidgetItem(value, &list);
    list.setCurrentItem(item);
    return item;
}

bool EditCurrentLine(QListWidget &list, IPrompter &prompter, const QString &caption, const QString &prompt,
                     TEntryCase letterCase)
{
    QListWidgetItem *item = list.currentItem();
    if (!item || !item->isSelected())
        return false;
    QString value = item->text();
    if (!AskListEntry(prompter, caption, prompt, value, ListLines(list), list.row(item), letterCase))
        return false;
    item->setText(value);
    return true;
}
