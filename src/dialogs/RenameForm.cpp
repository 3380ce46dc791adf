// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/RenameForm.h"

#include <QEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/Prompter.h"
#include "dialogs/DialogButtons.h"
#include "util/FileOps.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPlaceholder = u"%n"_s;
const QString kDefaultPattern = u"Image %n"_s;

bool IsNumber(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

TRenameForm::TRenameForm(QWidget *parent, IPrompter &prompter) : QDialog(parent), FPrompter(prompter)
{
    setObjectName(u"RenameForm"_s);
    setWindowTitle(u"Serie umbenennen"_s);

    FLblRenInfo = new QLabel(u"Es sollen 0 Dateien umbenannt werden..."_s, this);
    FLblRenInfo->setObjectName(u"LblRenInfo"_s);
    auto *newName = new QLabel(u"Muster für neue Namen:"_s, this);
    newName->setObjectName(u"LblNewName"_s);
    FNamePattern = new QLineEdit(kDefaultPattern, this);
    FNamePattern->setObjectName(u"NamePattern"_s);
    FNamePattern->setMaxLength(200);
    newName->setBuddy(FNamePattern);
    auto *help = new QLabel(u"Bitte geben Sie im Namensmuster keine Datei-Extension an. Die Original-Extension "
                            u"wird beibehalten. %n wird durch den fortlaufenden Zähler ersetzt."_s,
                            this);
    help->setObjectName(u"LblHelp"_s);
    help->setWordWrap(true);
    auto *startLabel = new QLabel(u"Nummerierung beginnen bei:"_s, this);
    startLabel->setObjectName(u"LbLStartNumber"_s);
    FStartNumber = new QLineEdit(u"001"_s, this);
    FStartNumber->setObjectName(u"StartNumber"_s);
    FStartNumber->setToolTip(u"Die Anzahl der Stellen wird übernommen."_s);
    FStartNumber->setMaxLength(kMaxStartDigits);
    FStartNumber->setMaximumWidth(FStartNumber->fontMetrics().horizontalAdvance(u"0000000000"_s) + 12);
    startLabel->setBuddy(FStartNumber);
    for (QWidget *field : {static_cast<QWidget *>(FNamePattern), static_cast<QWidget *>(FStartNumber)})
        field->installEventFilter(this);

    const TOkCancelButtons buttons =
        MakeOkCancelButtons(*this, u"RenameBtn"_s, u"Umbenennen"_s, u"AbortBtn"_s, u"Abbrechen"_s);
    connect(buttons.Ok, &QPushButton::clicked, this, &TRenameForm::RenameBtnClick);

    auto *grid = new QGridLayout;
    grid->addWidget(newName, 0, 0);
    grid->addWidget(FNamePattern, 0, 1);
    grid->addWidget(help, 1, 0, 1, 2);
    grid->addWidget(startLabel, 2, 0);
    grid->addWidget(FStartNumber, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FLblRenInfo);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(buttons.Box);
    help->setMinimumWidth(300);
    FixDialogSize(*this);
}

TRenameForm::~TRenameForm() = default;

void TRenameForm::SetFiles(const QString &folder, const QStringList &names, TRenamed renamed)
{
    FFolder = folder;
    while (FFolder.size() > 1 && FFolder.endsWith(u'/'))
        FFolder.chop(1);
    FNames = names;
    FRenamed = std::move(renamed);
}

void TRenameForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TRenameForm::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a field checks it, as long as the dialog is still open: a
    // cancelled dialog has nothing to complain about.
    if (event->type() == QEvent::FocusOut && isVisible()) {
        if (watched == FNamePattern)
            NamePatternExit();
        else if (watched == FStartNumber && !StartNumberExit())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TRenameForm::FormActivate()
{
    const auto count = FNames.size();
    FLblRenInfo->setText(u"Es sollen %d Dateien umbenannt werden..."_s.replace(u"%d"_s, QString::number(count)));
    FNamePattern->setText(kDefaultPattern);
    // Typing replaces the word and keeps the placeholder.
    FNamePattern->setSelection(0, 6);
    FNamePattern->setFocus();
}

bool TRenameForm::NamePatternExit()
{
    if (FNamePattern->text().contains(kPlaceholder))
        return true;
    FPrompter.Message(u"Umbenennen"_s,
                      u"Der Platzhalter für die Nummerierung wurde entfernt.\n"
                      u"\"%n\" wird angefügt."_s,
                      IPrompter::Icon::Warning, IPrompter::Buttons::Ok);
    FNamePattern->setText(FNamePattern->text() + kPlaceholder);
    return false;
}

bool TRenameForm::StartNumberExit()
{
    if (IsNumber(FStartNumber->text()))
        return true;
    Error(u"Dieses Feld muß eine Zahl enthalten!"_s);
    FStartNumber->setFocus();
    FStartNumber->selectAll();
    return false;
}

void TRenameForm::Error(const QString &text)
{
    FPrompter.Message(u"Umbenennen"_s, text, IPrompter::Icon::Error, IPrompter::Buttons::Ok);
}

void TRenameForm::RenameBtnClick()
{
    // Enter in the pattern field skips its exit check; a pattern without the
    // counter would give every file the same name.
    if (!NamePatternExit() || !StartNumberExit())
        return;
    if (FNames.isEmpty()) {
        accept();
        return;
    }
    const TSeriesResult result = SeriesRename(FFolder, FNames, FNamePattern->text(), FStartNumber->text());
    if (result.Status == TFileStatus::BadName) {
        Error(u"Das Muster darf kein \"/\" enthalten und nicht mit \".\" beginnen."_s);
        FNamePattern->setFocus();
        return;
    }
    if (FRenamed) {
        for (const TRenamedFile &renamed : result.Renamed)
            FRenamed(renamed.Index, renamed.NewName);
    }
    if (result.Status == TFileStatus::Failed) {
        // One pass: a file name with "%2" in it stays as it is.
        Error(u"\"%1\" konnte nicht umbenannt werden:\n%2\n\n%3 Datei(en) wurden umbenannt."_s.arg(
            result.FailedName, result.Error, QString::number(result.Renamed.size())));
    }
    accept();
}
