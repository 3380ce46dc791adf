// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;
class TDownloadListView;
class TDownloadQueue;
class TElidedLabel;
class TFrUrlScan;
class TRunControl;
class TUrlScanFrame;

// The Scan page "TabScan": the address box with Start, Stop and
// "Auto-Downloads beenden", the page tree and the download list. It binds
// its controls to the run control and shows the run's state.
class TScanPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScanPage)

public:
    TScanPage(TRunControl &run, TFrUrlScan &scan, TDownloadQueue &queue, QWidget *parent = nullptr);
    ~TScanPage() override;

    // The address box's drop-down list.
    void SetUrlHistory(const QStringList &history);
    // The address is what a user types first.
    void FocusAddress();
    TUrlScanFrame &PageTree() const { return *FrUrlScan; }
    // Shows where the files go: `folder`, and whether that is the gallery's
    // folder because no target is set.
    void SetDownloadTarget(const QString &folder, bool galleryFolder);

Q_SIGNALS:
    // The user asks to choose another download target.
    void TargetChangeRequested();

private Q_SLOTS:
    void BtnStartClick();
    void BtnStopClick();
    void BtnStopAutoClick();
    void RunControlsChanged();

private:
    TRunControl &FRun;

    QComboBox *CBURL = nullptr;
    QPushButton *BtnStart = nullptr;
    QPushButton *BtnStop = nullptr;
    QPushButton *BtnStopAuto = nullptr;
    TElidedLabel *FTargetPath = nullptr;
    TUrlScanFrame *FrUrlScan = nullptr;
    TDownloadListView *VTList = nullptr;
};
