// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>

class IPrompter;
class QLabel;
class QLineEdit;

// "Serie umbenennen": gives every file of a list a name built from one pattern
// and a running, zero-padded number, keeping its extension. Made for one use:
// the caller hands over the names, shows it and drops it; each file renamed
// is reported through the callback, so the caller's entries follow.
class TRenameForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRenameForm)

public:
    static constexpr int kMaxStartDigits = 9;

    // The prompter reports wrong input and failures; it must outlive the form.
    TRenameForm(QWidget *parent, IPrompter &prompter);
    ~TRenameForm() override;

    // `index` is the position in `names` of a file now called `newName`.
    using TRenamed = std::function<void(int index, const QString &newName)>;

    // The files of `folder`, in the order they are numbered.
    void SetFiles(const QString &folder, const QStringList &names, TRenamed renamed);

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
    QString FFolder;
    QStringList FNames;
    TRenamed FRenamed;
    QLabel *FLblRenInfo;
    QLineEdit *FNamePattern;
    QLineEdit *FStartNumber;
};
