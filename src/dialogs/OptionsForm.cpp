// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/OptionsForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dialogs/DialogButtons.h"

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename TWidget> TWidget *Make(QWidget &parent, const QString &name, const QString &text)
{
    auto *widget = new TWidget(text, &parent);
    widget->setObjectName(name);
    return widget;
}

QSpinBox *MakeSpin(QWidget &parent, const QString &name, int minimum, int maximum)
{
    auto *spin = new QSpinBox(&parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

} // namespace

TOptionsForm::TOptionsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"OptionsForm"_s);
    setWindowTitle(u"Optionen"_s);

    auto *parameter = Make<QGroupBox>(*this, u"GBParameter"_s, u"Scan-Einstellungen"_s);
    FRBLbL = Make<QRadioButton>(*parameter, u"RBLbL"_s, u"Zuerst alle Links einer Seite"_s);
    FRBRecursive = Make<QRadioButton>(*parameter, u"RBRecursive"_s, u"Links \"in die Tiefe\" verfolgen"_s);
    auto *depthLabel = Make<QLabel>(*parameter, u"LScanDepth"_s, u"Scan-Tiefe:"_s);
    FEScanDepth = MakeSpin(*parameter, u"EScanDepth"_s, 0, kMaxDepth);
    FEScanDepth->setValue(3);
    depthLabel->setBuddy(FEScanDepth);
    auto *depthUnit = Make<QLabel>(*parameter, u"LScanDepthUnit"_s, u"Ebenen"_s);
    FChkLinksToOthers = Make<QCheckBox>(*parameter, u"ChkLinksToOthers"_s, u"Links auf andere Web-Sites verfolgen"_s);
    FChkPasswords = Make<QCheckBox>(*parameter, u"ChkPasswords"_s, u"Ggf. nach Benutzernamen und Password fragen"_s);
    auto *depthRow = new QHBoxLayout;
    depthRow->addWidget(depthLabel);
    depthRow->addWidget(FEScanDepth);
    depthRow->addWidget(depthUnit);
    depthRow->addStretch(1);
    auto *parameterLayout = new QVBoxLayout(parameter);
    parameterLayout->addWidget(FRBLbL);
    parameterLayout->addWidget(FRBRecursive);
    parameterLayout->addLayout(depthRow);
    parameterLayout->addWidget(FChkLinksToOthers);
    parameterLayout->addWidget(FChkPasswords);

    auto *minSize = Make<QGroupBox>(*this, u"GBMinSize"_s, u"Mindestbildgröße"_s);
    auto *widthLabel = Make<QLabel>(*minSize, u"LMinWidth"_s, u"Breite:"_s);
    FEMinWidth = MakeSpin(*minSize, u"EMinWidth"_s, 1, kMaxSide);
    FEMinWidth->setValue(100);
    widthLabel->setBuddy(FEMinWidth);
    auto *heightLabel = Make<QLabel>(*minSize, u"LMinHeight"_s, u"Höhe:"_s);
    FEMinHeight = MakeSpin(*minSize, u"EMinHeight"_s, 1, kMaxSide);
    FEMinHeight->setValue(100);
    heightLabel->setBuddy(FEMinHeight);
    auto *pixelUnit = Make<QLabel>(*minSize, u"LPixel"_s, u"Pixel"_s);
    auto *minSizeLayout = new QHBoxLayout(minSize);
    minSizeLayout->addWidget(widthLabel);
    minSizeLayout->addWidget(FEMinWidth);
    minSizeLayout->addSpacing(minSizeLayout->spacing() * 2);
    minSizeLayout->addWidget(heightLabel);
    minSizeLayout->addWidget(FEMinHeight);
    minSizeLayout->addWidget(pixelUnit);
    minSizeLayout->addStretch(1);

    auto *doubles = Make<QGroupBox>(*this, u"GBDoubles"_s, u"Verhalten bei bereits existierenden Dateien"_s);
    FRBEnum = Make<QRadioButton>(*doubles, u"RBEnum"_s, u"Dateien mit gleichem Namen durchnummerieren"_s);
    FRBIgnore = Make<QRadioButton>(*doubles, u"RBIgnore"_s, u"Doppelte Dateien ignorieren"_s);
    auto *doublesLayout = new QVBoxLayout(doubles);
    doublesLayout->addWidget(FRBEnum);
    doublesLayout->addWidget(FRBIgnore);

    auto *network = Make<QGroupBox>(*this, u"GBNetwork"_s, u"Netzwerk"_s);
    FChkRobots = Make<QCheckBox>(*network, u"ChkRobots"_s, u"robots.txt der Web-Sites beachten"_s);
    FEPerHost = MakeSpin(*network, u"EPerHost"_s, 1, TDownloadLimits::kMaxPerHost);
    FEWait = new QDoubleSpinBox(network);
    FEWait->setObjectName(u"EWait"_s);
    FEWait->setRange(0, TDownloadLimits::kMaxWaitSeconds);
    FEWait->setDecimals(1);
    FEWait->setSingleStep(0.5);
    FEWait->setAlignment(Qt::AlignRight);
    FChkRandomWait = Make<QCheckBox>(*network, u"ChkRandomWait"_s, u"Wartezeit zufällig variieren"_s);
    FERetries = MakeSpin(*network, u"ERetries"_s, 0, TDownloadLimits::kMaxRetries);
    FERetryAfterCap = MakeSpin(*network, u"ERetryAfterCap"_s, 0, TDownloadLimits::kMaxCapSeconds);
    FECookieFile = new QLineEdit(network);
    FECookieFile->setObjectName(u"ECookieFile"_s);
    FBtnCookieFile = Make<QPushButton>(*network, u"BtnCookieFile"_s, u"Durchsuchen..."_s);
    connect(FBtnCookieFile, &QPushButton::clicked, this, &TOptionsForm::BtnCookieFileClick);
    FEUserAgent = new QLineEdit(network);
    FEUserAgent->setObjectName(u"EUserAgent"_s);
    FEUserAgent->setPlaceholderText(u"(Standard)"_s);
    FChkArchive = Make<QCheckBox>(*network, u"ChkArchive"_s,
                                  u"Download-Archiv führen: bereits geladene Adressen überspringen"_s);
    FChkRefresh = Make<QCheckBox>(*network, u"ChkRefresh"_s,
                                  u"Bereits geladene Dateien beim Server auf Änderungen prüfen"_s);
    FEPartMaxAge = MakeSpin(*network, u"EPartMaxAge"_s, -1, 3650);
    const auto label = [network](const QString &name, const QString &text, QWidget *buddy) {
        auto *widget = Make<QLabel>(*network, name, text);
        widget->setBuddy(buddy);
        return widget;
    };
    auto *cookieRow = new QHBoxLayout;
    cookieRow->addWidget(FECookieFile, 1);
    cookieRow->addWidget(FBtnCookieFile);
    auto *networkLayout = new QFormLayout(network);
    networkLayout->addRow(FChkRobots);
    networkLayout->addRow(label(u"LPerHost"_s, u"Verbindungen je Server:"_s, FEPerHost), FEPerHost);
    networkLayout->addRow(label(u"LWait"_s, u"Wartezeit je Server (Sekunden):"_s, FEWait), FEWait);
    networkLayout->addRow(FChkRandomWait);
    networkLayout->addRow(label(u"LRetries"_s, u"Wiederholungen nach Fehlern:"_s, FERetries), FERetries);
    networkLayout->addRow(label(u"LRetryAfterCap"_s, u"Längste Pause auf Wunsch des Servers (Sekunden):"_s,
                                FERetryAfterCap),
                          FERetryAfterCap);
    networkLayout->addRow(label(u"LCookieFile"_s, u"Cookie-Datei:"_s, FECookieFile), cookieRow);
    networkLayout->addRow(label(u"LUserAgent"_s, u"User-Agent:"_s, FEUserAgent), FEUserAgent);
    networkLayout->addRow(FChkArchive);
    networkLayout->addRow(FChkRefresh);
    networkLayout->addRow(label(u"LPartMaxAge"_s, u"Teile abgebrochener Downloads aufheben (Tage, -1: immer):"_s, FEPartMaxAge),
                          FEPartMaxAge);

    const TOkCancelButtons buttons = MakeOkCancelButtons(*this, u"BtnOK"_s, u"OK"_s, u"BtnCancel"_s, u"Abbrechen"_s);
    connect(buttons.Box, &QDialogButtonBox::accepted, this, [this] {
        // A number still being typed counts, however OK was reached.
        for (QAbstractSpinBox *spin :
             std::initializer_list<QAbstractSpinBox *>{FEScanDepth, FEMinWidth, FEMinHeight, FEPerHost, FEWait,
                                                       FERetries, FERetryAfterCap, FEPartMaxAge})
            spin->interpretText();
        accept();
    });

    // Two columns: one would be taller than a small screen.
    auto *scanColumn = new QVBoxLayout;
    scanColumn->addWidget(parameter);
    scanColumn->addWidget(minSize);
    scanColumn->addWidget(doubles);
    scanColumn->addStretch(1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(scanColumn);
    columns->addWidget(network, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons.Box);
    FixDialogSize(*this);

    Fill(TScanOptions{});
    FillNetwork(TNetworkOptions{});
}

TOptionsForm::~TOptionsForm() = default;

void TOptionsForm::Fill(const TScanOptions &options)
{
    (options.RecursiveScan ? FRBRecursive : FRBLbL)->setChecked(true);
    FEScanDepth->setValue(options.ScanDepth);
    FEMinWidth->setValue(options.ImgMinWidth);
    FEMinHeight->setValue(options.ImgMinHeight);
    FChkLinksToOthers->setChecked(options.AllowLinksToOthers);
    FChkPasswords->setChecked(options.AskForPasswords);
    (options.IgnoreDblFilenames ? FRBIgnore : FRBEnum)->setChecked(true);
}

TScanOptions TOptionsForm::Read() const
{
    TScanOptions options;
    options.RecursiveScan = !FRBLbL->isChecked();
    options.ScanDepth = FEScanDepth->value();
    options.ImgMinWidth = FEMinWidth->value();
    options.ImgMinHeight = FEMinHeight->value();
    options.AllowLinksToOthers = FChkLinksToOthers->isChecked();
    options.AskForPasswords = FChkPasswords->isChecked();
    options.IgnoreDblFilenames = FRBIgnore->isChecked();
    return options;
}

bool TOptionsForm::Edit(TScanOptions &options)
{
    Fill(options);
    if (FRBLbL->isChecked())
        FRBLbL->setFocus();
    else
        FRBRecursive->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    options = Read();
    return true;
}

void TOptionsForm::FillNetwork(const TNetworkOptions &options)
{
    FNetwork = options;
    FChkRobots->setChecked(options.Robots);
    FEPerHost->setValue(options.PerHost);
    FEWait->setValue(options.WaitSeconds);
    FChkRandomWait->setChecked(options.RandomWait);
    FERetries->setValue(options.Retries);
    FERetryAfterCap->setValue(options.RetryAfterCap);
    FECookieFile->setText(options.CookieFile);
    FEUserAgent->setText(options.UserAgent);
    FChkArchive->setChecked(options.UseArchive);
    FChkRefresh->setChecked(options.Refresh);
    FEPartMaxAge->setValue(qBound(-1, options.PartMaxAgeDays, 3650));
}

TNetworkOptions TOptionsForm::ReadNetwork() const
{
    TNetworkOptions options = FNetwork;
    options.Robots = FChkRobots->isChecked();
    options.PerHost = FEPerHost->value();
    options.WaitSeconds = FEWait->value();
    options.RandomWait = FChkRandomWait->isChecked();
    options.Retries = FERetries->value();
    options.RetryAfterCap = FERetryAfterCap->value();
    options.CookieFile = FECookieFile->text().trimmed();
    // A header value cannot hold a line break.
    options.UserAgent = FEUserAgent->text().trimmed().remove(u'\r').remove(u'\n');
    options.UseArchive = FChkArchive->isChecked();
    options.Refresh = FChkRefresh->isChecked();
    options.PartMaxAgeDays = FEPartMaxAge->value();
    return options;
}

void TOptionsForm::BtnCookieFileClick()
{
    const QString file = QFileDialog::getOpenFileName(this, u"Cookie-Datei"_s, FECookieFile->text(),
                                                      u"cookies.txt (*.txt);;*"_s);
    if (!file.isEmpty())
        FECookieFile->setText(file);
}
