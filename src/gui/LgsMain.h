// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QMainWindow>
#include <QPointer>

#include "app/ExcludedLinksFile.h"
#include "app/Settings.h"
#include "download/DownloadQueue.h"
#include "scan/UrlScan.h"
#include "thumbs/ThumbList.h"
#include "util/ProtectedFolders.h"

class IPrompter;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class TDownloadListView;
class TElidedLabel;
class TExclLinksForm;
class TFileTypesForm;
class TFolderTree;
class TFrViewer;
class THelpWindow;
class TInfoForm;
class TLastImageView;
class TNavBar;
class TNavBarGroup;
class TOptionsForm;
class TPasswordForm;
class TRunControl;
class TSelDownForm;
class TSettingsStore;
class TThumbListView;
class TUrlScanFrame;

// The main window "MainForm": the side bar, the Scan and Gallery pages, the
// status bar, and the six dialogs that live as long as it does. Its handlers
// keep the design's names and hand the work to the core: the crawler, the
// download queue and the run control.
class TMainForm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)

public:
    static constexpr char kVersion[] = "1.20";
    static constexpr int kHelpScan = 100;
    static constexpr int kHelpGallery = 200;
    static constexpr int kHelpContents = 1;

    // Reads the settings from `store` and writes them back at close. Without
    // a prompter the window asks its questions with dialogs of its own.
    // The excluded links are kept in `exclFile` (the program's file by default).
    explicit TMainForm(TSettingsStore &store, IPrompter *prompter = nullptr, QWidget *parent = nullptr,
                       std::optional<TExcludedLinksFile> exclFile = {});
    ~TMainForm() override;

    bool Ready() const { return ready; }
    int HelpContext() const { return FHelpContext; }
    TFrUrlScan &UrlScan() { return FScan; }
    TDownloadQueue &Queue() { return FQueue; }
    TRunControl &Run() { return *FRun; }
    IPrompter &Prompter() { return *FPrompter; }
    // The close has begun (settings are saved, the run is stopped).
    bool Closing() const { return FClosing; }

    // A later start of the program asked for this window.
    void ShowFromOtherInstance();

    // Handlers, shared by menus, side bar, buttons and tests.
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
    void BtnStartClick();
    void BtnStopClick();
    void BtnStopAutoClick();
    void FrUrlScanProgress(int links, int images, int goLinks, int goImages);
    void UpdateFilesPanel(int loaded, int of);
    void FrUrlScanLoadFile(const QString &fileName, const QString &source);

    // Gallery page.
    void SysTreeViewChange();
    void SysTreeViewClick();
    void LoadGalleryFolder();
    void ThumbViewThumbChange();
    void ViewerImageNeeded(int index, QString &fileName);
    void ThumbViewDblClick();
    void PopupThumbsPopup();
    void MenPopSortNameClick();
    void MenPopSortDateClick();
    void MenPopSortFileSizeClick();
    void MenPopSourceClick();
    void AcDeleteUpdate();
    void AcRenameUpdate();
    // A drag over the folder `folder` of the tree (empty: anywhere in it)
    // may drop there: it comes from the grid, and not onto the grid's folder.
    bool SysTreeViewDragOver(const QMimeData &mime, const QObject *source, const QString &folder);
    // Moves the grid's selected files into `folder`, their entries into its cache.
    void SysTreeViewDragDrop(const QString &folder);
    void AcCreateFolderExecute();
    void AcDeleteExecute();
    void AcRenameExecute();
    void ThumbViewDelKeyPressed();
    void SysTreeViewEditing();
    void RenameThumbs();

Q_SIGNALS:
    // The close has run to its end: the program may quit.
    void Finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void BuildActions();
    void BuildMenu();
    void BuildSideBar();
    void BuildScanPage(QWidget *page);
    void BuildGalleryPage(QWidget *page);
    void BuildStatusBar();
    void CreateDialogs();
    void ConnectCore();
    void RunControlsChanged();
    QLineEdit *FocusedEdit() const;
    void UpdateEditActions();
    void SetUrlHistory(const QStringList &history);
    void ShowHelp(int context);
    void SaveAtClose();
    QString GalleryFolder() const;
    void OpenStartFolder();
    void GalleryFormClose();
    void GalleryFormDestroy();
    void UpdateGalleryActions();
    void ThumbViewListChange(TThumbNotifyType notifyType);
    void ConnectGalleryMove();
    void DeleteThumbs();
    void DeleteFolder();
    void SysTreeViewRename(const QString &folder, const QString &newName);
    void SysTreeViewEditingEnded();
    TProtectedFolders OwnFolders() const;
    bool TreeFocused() const;
    bool GridFocused() const;
    void ShowError(const QString &caption, const QString &text);

    TSettingsStore &FStore;
    TExcludedLinksFile FExclFile;
    TSettings FSettings{FStore}; // read once; the run follows its changes
    std::unique_ptr<IPrompter> FOwnPrompter;
    IPrompter *FPrompter = nullptr;
    TFrUrlScan FScan;
    TDownloadQueue FQueue;
    std::unique_ptr<TRunControl> FRun;

    bool ready = false;
    // The folder the gallery opens at start, until the first folder change
    // after start replaces it by a marker.
    QString LastDir;
    bool FTreeClickLoaded = false;
    bool FShowFirstAfterScan = false;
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
    QWidget *TabGallery = nullptr;
    QWidget *TabScan = nullptr;
    QComboBox *CBURL = nullptr;
    QPushButton *BtnStart = nullptr;
    QPushButton *BtnStop = nullptr;
    QPushButton *BtnStopAuto = nullptr;
    TUrlScanFrame *FrUrlScan = nullptr;
    TDownloadListView *VTList = nullptr;
    TFolderTree *SysTreeView = nullptr;
    TThumbListView *ThumbView = nullptr;
    TFrViewer *FrViewer = nullptr;
    QMenu *PopupThumbs = nullptr;
    QAction *MenPopFullscreen = nullptr;
    QMenu *MenPopSort = nullptr;
    QAction *MenPopSortName = nullptr;
    QAction *MenPopSortDate = nullptr;
    QAction *MenPopSortFileSize = nullptr;
    QAction *MenPopSource = nullptr;
    TElidedLabel *FPanel0 = nullptr;
    QLabel *FPanel1 = nullptr;
    QLabel *FPanel2 = nullptr;
    QLabel *FPanel3 = nullptr;
    QProgressBar *ProgressBar = nullptr;

    TPasswordForm *FPasswordForm = nullptr;
    TOptionsForm *FOptionsForm = nullptr;
    TFileTypesForm *FFileTypesForm = nullptr;
    TExclLinksForm *FExclLinksForm = nullptr;
    TInfoForm *FInfoForm = nullptr;
    TSelDownForm *FSelDownForm = nullptr;
    THelpWindow *FHelpWindow = nullptr;
    QPointer<QLineEdit> FWatchedEdit;
};
