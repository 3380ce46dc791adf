// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/OptionsForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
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

    const TOkCancelButtons buttons = MakeOkCancelButtons(*this, u"BtnOK"_s, u"OK"_s, u"BtnCancel"_s, u"Abbrechen"_s);
    connect(buttons.Box, &QDialogButtonBox::accepted, this, [this] {
        // A number still being typed counts, however OK was reached.
        for (QSpinBox *spin : {FEScanDepth, FEMinWidth, FEMinHeight})
            spin->interpretText();
        accept();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(parameter);
    layout->addWidget(minSize);
    layout->addWidget(doubles);
    layout->addWidget(buttons.Box);
    FixDialogSize(*this);

    Fill(TScanOptions{});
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
