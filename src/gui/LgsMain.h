// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QMainWindow>
#include <QPointer>

#include "app/ExcludedLinksFile.h"
#include "app/Settings.h"

class IPrompter;
class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTabWidget;
class TDownloadQueue;
class TFrUrlScan;
class TElidedLabel;
class TExclLinksForm;
class TFileTypesForm;
class TGalleryPage;
class THelpWindow;
class TInfoForm;
class TLastImageView;
class TNavBar;
class TNavBarGroup;
class TOptionsForm;
class TRunControl;
class TScanPage;
class TSelDownForm;
class TSettingsStore;

// The main window "MainForm": the frame around the Scan and Gallery pages
// (menus, actions, side bar, status bar, the dialogs that live as long as it
// does, and the close sequence). The run's objects (crawler, queue, run
// control) are made before the window and outlive it.
class TMainForm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)

public:
    static constexpr char kVersion[] = "1.20";
    static constexpr int kHelpScan = 100;
    static constexpr int kHelpGallery = 200;
    static constexpr int kHelpContents = 1;

    // Reads the settings from `store` and writes them back at close. The
    // run control works on `scan` and `queue` and asks through `prompter`.
    // The excluded links are kept in `exclFile` (the program's file by default).
    TMainForm(TSettingsStore &store, TRunControl &run, TFrUrlScan &scan, TDownloadQueue &queue, IPrompter &prompter,
              QWidget *parent = nullptr, std::optional<TExcludedLinksFile> exclFile = {});
    ~TMainForm() override;

    int HelpContext() const { return FHelpContext; }
    // The close has begun (settings are saved, the run is stopped).
    bool Closing() const { return FClosing; }

    // A later start of the program asked for this window.
    void ShowFromOtherInstance();

Q_SIGNALS:
    // The close has run to its end: the program may quit.
    void Finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void AcScanViewExecute();
    void AcGalleryViewExecute();
    void PageControlChange();
    void AcEditCutExecute();
    void AcEditCopyExecute();
    void AcEditPasteExecute();
    void MenFileExitClick();
    void MenHelpHelpClick();
    void MenHelpContentClick();
    void MenHelpIndexClick();
    void MenHelpWebClick();
    void MenHelpVersionCheckClick();
    void MenHelpAboutClick();
    void NavItemSelDownPathClick();
    void NavItemScanOptionsClick();
    void NavItemFileTypesClick();
    void NavItemExcludedLinksClick();
    void NavItemBatchClick();
    void FrUrlScanProgress(int links, int images, int goLinks, int goImages);
    void UpdateFilesPanel(int loaded, int of);
    void UpdateEditActions();
    void ShowProgress(int percent, bool now);
    void UpdateDownloadTarget();

private:
    void FormCreate();
    void BuildActions();
    void BuildMenu();
    void BuildSideBar();
    void BuildStatusBar();
    void CreateDialogs();
    void ConnectCore();
    QLineEdit *FocusedEdit() const;
    void ShowHelp(int context);
    void SaveAtClose();

    TSettingsStore &FStore;
    TRunControl &FRun;
    TFrUrlScan &FScan;
    TDownloadQueue &FQueue;
    IPrompter &FPrompter;
    TExcludedLinksFile FExclFile;
    TSettings FSettings{FStore}; // read once; the run follows its changes

    bool FClosing = false;
    bool FCloseDone = false;
    int FHelpContext = kHelpScan;

    QAction *AcCreateFolder = nullptr;
    QAction *AcEditCut = nullptr;
    QAction *AcEditCopy = nullptr;
    QAction *AcEditPaste = nullptr;
    QAction *AcDelete = nullptr;
    QAction *AcRename = nullptr;
    QAction *AcScanView = nullptr;
    QAction *AcGalleryView = nullptr;
    QActionGroup *FViewGroup = nullptr;
    QAction *MenFileExit = nullptr;
    QAction *MenHelpHelp = nullptr;
    QAction *MenHelpContent = nullptr;
    QAction *MenHelpIndex = nullptr;
    QAction *MenHelpWeb = nullptr;
    QAction *MenHelpVersionCheck = nullptr;
    QAction *MenHelpAbout = nullptr;

    TNavBar *FNavBar = nullptr;
    TNavBarGroup *NavBarGroup2 = nullptr;
    TNavBarGroup *NavBarGroup3 = nullptr;
    TLastImageView *LastImg = nullptr;
    QTabWidget *PageControl = nullptr;
    TGalleryPage *TabGallery = nullptr;
    TScanPage *TabScan = nullptr;
    TElidedLabel *FPanel0 = nullptr;
    QLabel *FPanel1 = nullptr;
    QLabel *FPanel2 = nullptr;
    QLabel *FPanel3 = nullptr;
    QProgressBar *ProgressBar = nullptr;

    TOptionsForm *FOptionsForm = nullptr;
    TFileTypesForm *FFileTypesForm = nullptr;
    TExclLinksForm *FExclLinksForm = nullptr;
    TInfoForm *FInfoForm = nullptr;
    TSelDownForm *FSelDownForm = nullptr;
    THelpWindow *FHelpWindow = nullptr;
    QPointer<QLineEdit> FWatchedEdit;
};
