// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class IPrompter;
class QLabel;
class QLineEdit;
class TThumbListView;

// "Serie umbenennen": gives every selected file of the grid a name built from
// one pattern and a running, zero-padded number, keeping its extension. Made
// for one use: the caller hands over the grid, shows it and drops it.
class TRenameForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRenameForm)

public:
    static constexpr int kMaxStartDigits = 9;

    // The prompter reports wrong input and failures; it must outlive the form.
    TRenameForm(QWidget *parent, IPrompter &prompter);
    ~TRenameForm() override;

    void SetThumbView(TThumbListView *view) { FThumbView = view; }

    // The handlers, also for tests.
    void FormActivate();
    // Puts "%n" back when it was removed; false when it was missing.
    bool NamePatternExit();
    // False (and the field focused) when the start number is not digits only.
    bool StartNumberExit();
    void RenameBtnClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Error(const QString &text);

    IPrompter &FPrompter;
    TThumbListView *FThumbView = nullptr;
    QLabel *FLblRenInfo;
    QLineEdit *FNamePattern;
    QLineEdit *FStartNumber;
};
