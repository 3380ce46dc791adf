// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/InfoForm.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Prompter.h"
#include "dialogs/DialogButtons.h"
#include "widgets/Pictures.h"

using namespace Qt::Literals::StringLiterals;

TInfoForm::TInfoForm(QWidget *parent, IPrompter &prompter, const QString &webSiteUrl)
    : QDialog(parent), FPrompter(prompter), FWebSiteUrl(webSiteUrl)
{
    setObjectName(u"InfoForm"_s);
    setWindowTitle(u"Info"_s);

    auto *panel = new QFrame(this);
    panel->setObjectName(u"Panel"_s);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    FImage = new QToolButton(panel);
    FImage->setObjectName(u"Image"_s);
    FImage->setAutoRaise(true);
    FImage->setCursor(Qt::PointingHandCursor);
    FImage->setFocusPolicy(Qt::StrongFocus);
    FImage->setAccessibleName(u"Web-Site öffnen"_s);
    FImage->setToolTip(u"Web-Site öffnen"_s);
    const QPixmap picture = AboutPicture(devicePixelRatioF());
    if (picture.isNull()) {
        // Without the built-in picture, the product's name stands in for it.
        FImage->setText(u"Lumigrab"_s);
        FImage->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QFont nameFont = FImage->font();
        nameFont.setBold(true);
        nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
        FImage->setFont(nameFont);
    } else {
        SetPicture(picture);
    }
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(FImage, 0, Qt::AlignCenter);

    FLVersion = new QLabel(this);
    FLVersion->setObjectName(u"LVersion"_s);
    FLVersion->setAlignment(Qt::AlignCenter);
    auto *notice = new QLabel(u"Copyright © Tallowin\nFreie Software unter der GNU GPL, Version 3 oder neuer"_s, this);
    notice->setObjectName(u"LNotice"_s);
    notice->setAlignment(Qt::AlignCenter);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = MakeButton(*buttons, u"BtnOK"_s, u"OK"_s);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(FImage, &QToolButton::clicked, this, &TInfoForm::ImageClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(FLVersion);
    layout->addWidget(notice);
    layout->addWidget(buttons);
    FixDialogSize(*this);
}

TInfoForm::~TInfoForm() = default;

void TInfoForm::SetPicture(const QPixmap &picture)
{
    FImage->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FImage->setIcon(QIcon(picture));
    FImage->setIconSize(picture.deviceIndependentSize().toSize());
}

void TInfoForm::showEvent(QShowEvent *event)
{
    FLVersion->setText(u"Version "_s + kVersion);
    // The language file translates the hint; a screen reader reads the same words.
    FImage->setAccessibleName(FImage->toolTip());
    QDialog::showEvent(event);
}

void TInfoForm::ImageClick()
{
    if (!FWebSiteUrl.isEmpty())
        FPrompter.OpenUrl(FWebSiteUrl);
}
