// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ExclLinksForm.h"

#include <QListWidget>
#include <QPushButton>

#include "dialogs/ListEditParts.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

TExclLinksForm::TExclLinksForm(QWidget *parent, IPrompter &prompter) : QDialog(parent), FPrompter(prompter)
{
    setObjectName(u"ExclLinksForm"_s);
    setWindowTitle(u"Ausgeschlossene Links"_s);

    const TListEditParts parts = MakeListEditParts(
        *this, u"GBExclLinks"_s, u"WWW Adressen, die nicht mehr verwendet werden sollen"_s, u"LBLinks"_s);
    FLBLinks = parts.List;
    connect(parts.Add, &QPushButton::clicked, this, &TExclLinksForm::BtnAddClick);
    connect(parts.Edit, &QPushButton::clicked, this, &TExclLinksForm::BtnEditClick);
    connect(parts.Delete, &QPushButton::clicked, this, &TExclLinksForm::BtnDeleteClick);
}

TExclLinksForm::~TExclLinksForm() = default;

QStringList TExclLinksForm::Links() const
{
    return ListLines(*FLBLinks);
}

void TExclLinksForm::SetLinks(const QStringList &links)
{
    FLBLinks->clear();
    FLBLinks->addItems(links);
}

void TExclLinksForm::BtnAddClick()
{
    AddNewLine(*FLBLinks, FPrompter, GetText(u"Link"_s, u"Link"_s),
               GetText(u"NewLink"_s, u"Neuer Link (ohne \"http://\"):"_s), TEntryCase::Keep);
}

void TExclLinksForm::BtnEditClick()
{
    EditCurrentLine(*FLBLinks, FPrompter, GetText(u"Link"_s, u"Link"_s),
                    GetText(u"IgnoreLink"_s, u"Nicht mehr verwenden:"_s), TEntryCase::Keep);
}

void TExclLinksForm::BtnDeleteClick()
{
    DeleteCurrentLine(*FLBLinks);
}
