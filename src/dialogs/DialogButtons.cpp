// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>

TOkCancelButtons MakeOkCancelButtons(QDialog &dialog, const QString &okName, const QString &okText,
                                     const QString &cancelName, const QString &cancelText)
{
    auto *box = new QDialogButtonBox(&dialog);
    QPushButton *ok = MakeButton(*box, okName, okText);
    QPushButton *cancel = MakeButton(*box, cancelName, cancelText);
    box->addButton(ok, QDialogButtonBox::AcceptRole);
    box->addButton(cancel, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return {box, ok, cancel};
}

QPushButton *MakeButton(QWidget &parent, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, &parent);
    button->setObjectName(name);
    return button;
}

void FixDialogSize(QDialog &dialog)
{
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    dialog.setSizeGripEnabled(false);
}
