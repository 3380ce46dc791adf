// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SelDownForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "dialogs/DialogButtons.h"
#include "widgets/FolderTree.h"
#include "widgets/FormPositions.h"

using namespace Qt::Literals::StringLiterals;

TSelDownForm::TSelDownForm(QWidget *parent, TSettingsStore &store) : QDialog(parent), FStore(store)
{
    setObjectName(u"SelDownForm"_s);
    setWindowTitle(u"Download-Verzeichnis festlegen..."_s);

    auto *prompt = new QLabel(u"Bitte wählen Sie das Zielverzeichnis für die Downloads:"_s, this);
    prompt->setObjectName(u"LPrompt"_s);
    prompt->setWordWrap(true);
    FSysTree = new TFolderTree(this);
    FSysTree->setObjectName(u"SysTree"_s);
    prompt->setBuddy(FSysTree);
    // Item views do not take their name from a buddy label.
    FSysTree->setAccessibleName(prompt->text());
    FChkUseGalleryPath = new QCheckBox(u"Immer den eingestellten Galerie-Pfad verwenden"_s, this);
    FChkUseGalleryPath->setObjectName(u"ChkUseGalleryPath"_s);
    const TOkCancelButtons buttons = MakeOkCancelButtons(*this, u"BtnOK"_s, u"OK"_s, u"BtnCancel"_s, u"Abbrechen"_s);
    FBtnOK = buttons.Ok;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(FSysTree, 1);
    layout->addWidget(FChkUseGalleryPath);
    layout->addWidget(buttons.Box);
    resize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 28);

    connect(buttons.Box, &QDialogButtonBox::accepted, this, &TSelDownForm::BtnOKClick);
    connect(FChkUseGalleryPath, &QCheckBox::toggled, this, &TSelDownForm::UpdateOkButton);
    connect(FSysTree, &TFolderTree::CurrentPathChanged, this, &TSelDownForm::UpdateOkButton);

    RestoreFormPositions(*this, FStore);
}

TSelDownForm::~TSelDownForm() = default;

void TSelDownForm::SetGalleryPath(const QString &path)
{
    FGalleryPath = path;
}

void TSelDownForm::SetDownloadDir(const QString &dir)
{
    FDownloadDir = dir;
}

void TSelDownForm::showEvent(QShowEvent *event)
{
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    const bool useGallery = FDownloadDir.isEmpty();
    FChkUseGalleryPath->setChecked(useGallery);
    FSysTree->SetPath(useGallery ? FGalleryPath : FDownloadDir);
    UpdateOkButton();
    FSysTree->setFocus();
    QDialog::showEvent(event);
}

void TSelDownForm::UpdateOkButton()
{
    // Without a folder and without the gallery's, there is nothing to save into.
    FBtnOK->setEnabled(FChkUseGalleryPath->isChecked() || !FSysTree->CurrentPath().isEmpty());
}

void TSelDownForm::BtnOKClick()
{
    if (!FBtnOK->isEnabled())
        return;
    FDownloadDir = FChkUseGalleryPath->isChecked() ? QString() : FSysTree->CurrentPath();
    accept();
}

void TSelDownForm::done(int result)
{
    SaveFormPositions(*this, FStore);
    QDialog::done(result);
}
