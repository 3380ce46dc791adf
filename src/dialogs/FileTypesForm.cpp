// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FileTypesForm.h"

#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/ListEditParts.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void MakeCheckable(QListWidgetItem &item)
{
    item.setFlags(item.flags() | Qt::ItemIsUserCheckable);
    item.setCheckState(Qt::Unchecked);
}

} // namespace

TFileTypesForm::TFileTypesForm(QWidget *parent, IPrompter &prompter) : QDialog(parent), FPrompter(prompter)
{
    setObjectName(u"FileTypesForm"_s);
    setWindowTitle(u"Dateitypen"_s);

    const TListEditParts parts = MakeListEditParts(*this, u"GBFileTypes"_s, u"Unterstützte Dateitypen"_s, u"CLB"_s);
    FCLB = parts.List;
    auto *hint = new QLabel(u"Die markierten Dateitypen werden automatisch herunter geladen."_s, this);
    hint->setObjectName(u"LHint"_s);
    hint->setWordWrap(true);
    parts.Layout->insertWidget(1, hint);

    connect(parts.Add, &QPushButton::clicked, this, &TFileTypesForm::BtnAddClick);
    connect(parts.Edit, &QPushButton::clicked, this, &TFileTypesForm::BtnEditClick);
    connect(parts.Delete, &QPushButton::clicked, this, &TFileTypesForm::BtnDeleteClick);
}

TFileTypesForm::~TFileTypesForm() = default;

QString TFileTypesForm::FileTypes() const
{
    return LinesToExtList(ListLines(*FCLB));
}

void TFileTypesForm::SetFileTypes(const QString &value)
{
    FCLB->clear();
    for (const QString &line : ExtListToLines(value))
        MakeCheckable(*new QListWidgetItem(line, FCLB));
}

QString TFileTypesForm::CheckedFileTypes() const
{
    QStringList ticked;
    for (int row = 0; row < FCLB->count(); ++row) {
        if (FCLB->item(row)->checkState() == Qt::Checked)
            ticked.append(FCLB->item(row)->text());
    }
    return LinesToExtList(ticked);
}

void TFileTypesForm::SetCheckedFileTypes(const QString &value)
{
    const QStringList lines = ListLines(*FCLB);
    for (const QString &token : ExtListToLines(value)) {
        const auto found = std::find_if(lines.cbegin(), lines.cend(), [&token](const QString &line) {
            return line.compare(token, Qt::CaseInsensitive) == 0;
        });
        if (found != lines.cend())
            FCLB->item(int(found - lines.cbegin()))->setCheckState(Qt::Checked);
    }
}

void TFileTypesForm::BtnAddClick()
{
    QListWidgetItem *item =
        AddNewLine(*FCLB, FPrompter, GetText(u"Extension"_s, u"Extension"_s),
                   GetText(u"NewExtension"_s, u"Neue Extension (ohne Punkt):"_s), TEntryCase::Lower);
    if (item)
        MakeCheckable(*item);
}

void TFileTypesForm::BtnEditClick()
{
    const QString caption = GetText(u"Extension"_s, u"Extension"_s);
    EditCurrentLine(*FCLB, FPrompter, caption, caption + u':', TEntryCase::Lower);
}

void TFileTypesForm::BtnDeleteClick()
{
    DeleteCurrentLine(*FCLB);
}
