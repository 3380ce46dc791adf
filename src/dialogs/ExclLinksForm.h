// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

class IPrompter;
class QListWidget;

// The excluded link texts, one a line, in the order they were added. There is
// no Cancel: the caller reads the lines back however the dialog was closed.
class TExclLinksForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TExclLinksForm)

public:
    // The prompter asks for new and changed entries; it must outlive the form.
    TExclLinksForm(QWidget *parent, IPrompter &prompter);
    ~TExclLinksForm() override;

    QStringList Links() const;
    void SetLinks(const QStringList &links);

private:
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();

    IPrompter &FPrompter;
    QListWidget *FLBLinks;
};
