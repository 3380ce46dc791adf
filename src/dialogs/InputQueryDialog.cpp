// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/InputQueryDialog.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "dialogs/DialogButtons.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Width of the prompt and the edit: 164 quarters of the average character.
constexpr int kFieldQuarterChars = 164;

} // namespace

bool InputQueryDialog(QWidget *parent, const QString &caption, const QString &prompt, QString &value)
{
    // On the heap: the parent may be destroyed while the dialog runs.
    auto *dialogPtr = new QDialog(parent);
    const QPointer<QDialog> alive(dialogPtr);
    const auto cleanup = qScopeGuard([&alive] { delete alive.data(); });
    QDialog &dialog = *dialogPtr;
    dialog.setObjectName(u"InputQueryDialog"_s);
    dialog.setWindowTitle(caption);

    auto *label = new QLabel(prompt, &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto *edit = new QLineEdit(&dialog);
    label->setBuddy(edit);
    edit->setAccessibleName(prompt);
    const int fieldWidth = dialog.fontMetrics().averageCharWidth() * kFieldQuarterChars / 4;
    label->setFixedWidth(fieldWidth);
    edit->setMinimumWidth(fieldWidth);

    // The limit holds for typing only: a longer text passed in is shown whole,
    // and once shortened it cannot grow again past its new length.
    edit->setMaxLength(std::max<int>(kInputQueryMaxTyped, int(value.size())));
    edit->setText(value);
    edit->selectAll();
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        edit->setMaxLength(std::max<int>(kInputQueryMaxTyped, int(text.size())));
    });

    const TOkCancelButtons buttons = MakeOkCancelButtons(dialog, u"BtnOK"_s, GetText(u"BtnOK"_s, u"OK"_s),
                                                         u"BtnCancel"_s, GetText(u"BtnCancel"_s, u"Abbrechen"_s));
    QObject::connect(buttons.Box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addSpacing(layout->spacing());
    layout->addWidget(buttons.Box);
    FixDialogSize(dialog);
    edit->setFocus();

    if (dialog.exec() != QDialog::Accepted || !alive)
        return false;
    value = edit->text();
    return true;
}
