// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class IPrompter;
class QListWidget;

// The accepted file types, one extension a line; the ticked ones are
// downloaded at once. There is no Cancel: the caller reads the lists back
// however the dialog was closed.
class TFileTypesForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFileTypesForm)

public:
    // The prompter asks for new and changed entries; it must outlive the form.
    TFileTypesForm(QWidget *parent, IPrompter &prompter);
    ~TFileTypesForm() override;

    // The lines in the stored list form ";jpg;gif;". Setting FileTypes
    // replaces the lines (none ticked); setting CheckedFileTypes ticks the
    // lines it names, letter case ignored.
    QString FileTypes() const;
    void SetFileTypes(const QString &value);
    QString CheckedFileTypes() const;
    void SetCheckedFileTypes(const QString &value);

private:
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();

    IPrompter &FPrompter;
    QListWidget *FCLB;
};
