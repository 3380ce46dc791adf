// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "scan/ScanOptions.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The scan options: crawl order and depth, links to other sites, password
// prompts, minimum picture size and what happens to files that exist already;
// and the network's: robots.txt, connections and wait per host, retries, the
// longest pause a server may ask for, a cookies file and the User-Agent; the
// download archive and how long parts of cut-off downloads are kept.
class TOptionsForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TOptionsForm)

public:
    static constexpr int kMaxDepth = 100;
    static constexpr int kMaxSide = 10000;

    explicit TOptionsForm(QWidget *parent = nullptr);
    ~TOptionsForm() override;

    // Numbers outside the controls' ranges are brought into them.
    void Fill(const TScanOptions &options);
    TScanOptions Read() const;
    // Fills the dialog from `options` and shows it; only on OK are the
    // dialog's values written back. True on OK.
    bool Edit(TScanOptions &options);
    void FillNetwork(const TNetworkOptions &options);
    // The values not shown (Crawl-delay cap) are those last filled in.
    TNetworkOptions ReadNetwork() const;

private Q_SLOTS:
    void BtnCookieFileClick();

private:
    QRadioButton *FRBLbL;
    QRadioButton *FRBRecursive;
    QSpinBox *FEScanDepth;
    QCheckBox *FChkLinksToOthers;
    QCheckBox *FChkPasswords;
    QSpinBox *FEMinWidth;
    QSpinBox *FEMinHeight;
    QRadioButton *FRBEnum;
    QRadioButton *FRBIgnore;
    QCheckBox *FChkRobots;
    QSpinBox *FEPerHost;
    QDoubleSpinBox *FEWait;
    QCheckBox *FChkRandomWait;
    QSpinBox *FERetries;
    QSpinBox *FERetryAfterCap;
    QLineEdit *FECookieFile;
    QPushButton *FBtnCookieFile;
    QLineEdit *FEUserAgent;
    QCheckBox *FChkArchive;
    QCheckBox *FChkRefresh;
    QSpinBox *FEPartMaxAge;
    TNetworkOptions FNetwork;
};
