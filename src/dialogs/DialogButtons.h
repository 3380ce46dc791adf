// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

// Small pieces the dialogs share.

struct TOkCancelButtons {
    QDialogButtonBox *Box;
    QPushButton *Ok;
    QPushButton *Cancel;
};

// OK and Cancel in the platform's order. OK is the default button (Enter);
// Cancel and Esc reject the dialog. What OK does is the caller's to connect.
TOkCancelButtons MakeOkCancelButtons(QDialog &dialog, const QString &okName, const QString &okText,
                                     const QString &cancelName, const QString &cancelText);

// A push button with an object name and text.
QPushButton *MakeButton(QWidget &parent, const QString &name, const QString &text);

// Builds the dialog's layout at its natural size and forbids resizing.
void FixDialogSize(QDialog &dialog);
