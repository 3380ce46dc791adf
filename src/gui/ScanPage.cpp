// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ScanPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "download/RunControl.h"
#include "gui/DownloadListView.h"
#include "gui/UrlScanFrame.h"
#include "scan/UrlScan.h"
#include "lang/Babylon.h"
#include "util/TextUtils.h"
#include "widgets/ElidedLabel.h"
#include "widgets/TranslateForm.h"

using namespace Qt::Literals::StringLiterals;

TScanPage::TScanPage(TRunControl &run, TFrUrlScan &scan, TDownloadQueue &queue, QWidget *parent)
    : QWidget(parent), FRun(run)
{
    auto *top = new QWidget(this);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = Named(new QLabel(u"Adresse:"_s, top), u"LAddress"_s);
    CBURL = Named(new QComboBox(top), u"CBURL"_s);
    CBURL->setEditable(true);
    CBURL->setInsertPolicy(QComboBox::NoInsert);
    CBURL->setMaxVisibleItems(8);
    CBURL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CBURL->setMinimumContentsLength(8);
    label->setBuddy(CBURL);
    BtnStart = Named(new QPushButton(u"Start"_s, top), u"BtnStart"_s);
    BtnStart->setDefault(true);
    BtnStop = Named(new QPushButton(u"Stop"_s, top), u"BtnStop"_s);
    BtnStopAuto = Named(new QPushButton(u"Auto-Downloads beenden"_s, top), u"BtnStopAuto"_s);
    BtnStopAuto->hide();
    row->addWidget(label);
    row->addWidget(CBURL, 1);
    row->addWidget(BtnStart);
    row->addWidget(BtnStop);
    row->addWidget(BtnStopAuto);

    // Where the files go, so that a harvest never fills a folder unnoticed.
    auto *targetRow = new QWidget(this);
    auto *targetLayout = new QHBoxLayout(targetRow);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    auto *targetLabel = Named(new QLabel(u"Download-Ziel:"_s, targetRow), u"LTarget"_s);
    FTargetPath = new TElidedLabel(targetRow);
    FTargetPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *targetButton = Named(new QPushButton(u"Ändern..."_s, targetRow), u"BtnTarget"_s);
    targetLabel->setBuddy(targetButton);
    targetLayout->addWidget(targetLabel);
    targetLayout->addWidget(FTargetPath, 1);
    targetLayout->addWidget(targetButton);
    connect(targetButton, &QPushButton::clicked, this, &TScanPage::TargetChangeRequested);

    auto *split = Named(new QSplitter(Qt::Vertical, this), u"ScanSplitter"_s);
    FrUrlScan = new TUrlScanFrame(scan, split);
    FrUrlScan->setMinimumSize(200, 120);
    VTList = new TDownloadListView(queue, split);
    VTList->setProperty("tag", 1);
    VTList->setAccessibleName(u"Downloads"_s);
    split->addWidget(FrUrlScan);
    split->addWidget(VTList);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    split->setSizes({400, 247});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(targetRow);
    layout->addWidget(split, 1);

    connect(CBURL->lineEdit(), &QLineEdit::returnPressed, this, &TScanPage::BtnStartClick);
    connect(BtnStart, &QPushButton::clicked, this, &TScanPage::BtnStartClick);
    connect(BtnStop, &QPushButton::clicked, this, &TScanPage::BtnStopClick);
    connect(BtnStopAuto, &QPushButton::clicked, this, &TScanPage::BtnStopAutoClick);
    connect(&FRun, &TRunControl::ControlsChanged, this, &TScanPage::RunControlsChanged);
    connect(&FRun, &TRunControl::UrlTextChanged, CBURL, &QComboBox::setEditText);
    connect(&FRun, &TRunControl::MRUListChanged, this, &TScanPage::SetUrlHistory);
    connect(FrUrlScan, &TUrlScanFrame::ExcludeRequested, &FRun, &TRunControl::MenPopExcludeLinkClick);
    connect(FrUrlScan, &TUrlScanFrame::OpenRequested, &FRun, &TRunControl::VTDblClick);
    RunControlsChanged();
}

TScanPage::~TScanPage() = default;

void TScanPage::SetUrlHistory(const QStringList &history)
{
    const QString text = CBURL->currentText();
    CBURL->clear();
    CBURL->addItems(history);
    CBURL->setEditText(text);
}

void TScanPage::SetDownloadTarget(const QString &folder, bool galleryFolder)
{
    FTargetPath->SetFullText(
        galleryFolder ? FillPlaceholders(GetText(u"TargetGallery"_s, u"%s (der Ordner der Galerie)"_s), u"%s", {folder})
                      : folder);
}

void TScanPage::FocusAddress()
{
    CBURL->setFocus();
}

void TScanPage::RunControlsChanged()
{
    CBURL->setEnabled(FRun.UrlBoxEnabled());
    BtnStart->setEnabled(FRun.StartEnabled());
    BtnStop->setEnabled(FRun.StopEnabled());
    BtnStopAuto->setVisible(FRun.StopAutoVisible());
    BtnStopAuto->setEnabled(FRun.StopAutoEnabled());
}

void TScanPage::BtnStartClick()
{
    if (FRun.RunActive() || !BtnStart->isEnabled())
        return;
    FRun.SetUrlText(CBURL->currentText());
    FRun.BtnStartClick();
}

void TScanPage::BtnStopClick()
{
    FRun.BtnStopClick();
}

void TScanPage::BtnStopAutoClick()
{
    FRun.BtnStopAutoClick();
}
