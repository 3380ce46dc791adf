// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "thumbs/ThumbList.h"
#include "util/ProtectedFolders.h"

class IPrompter;
class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QSplitter;
class QStackedWidget;
class QSlider;
class QTimer;
class TDownloadQueue;
class TFileMoveJob;
struct TFileResult;
class TFolderTree;
class TFrViewer;
class TRunControl;
class TSettings;
class TSettingsStore;
class TThumbListView;

// The frame's commands that the Gallery page carries out; the frame owns them
// (menus and side bar show them), the page enables them.
struct TGalleryActions {
    QAction *CreateFolder = nullptr;
    QAction *Delete = nullptr;
    QAction *Rename = nullptr;
};

// The Gallery page "TabGallery": folder tree, thumbnail grid and viewer, and
// the file commands on them (create, delete, rename, move by drag and drop).
// The run's objects are only read: files the queue saves join the grid, and
// the folder a running download writes into is protected.
class TGalleryPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGalleryPage)

public:
    // `settings` says where downloads go; `store` is where they are kept.
    TGalleryPage(const TSettings &settings, TSettingsStore &store, TRunControl &run, TDownloadQueue &queue,
                 IPrompter &prompter, const TGalleryActions &actions, QWidget *parent = nullptr);
    ~TGalleryPage() override;

    // Opens the remembered folder `lastDir` (else the pictures or home folder);
    // folder changes before this load nothing.
    void OpenStartFolder(const QString &lastDir);
    // The folder shown: the tree's selection, else the grid's folder.
    QString GalleryFolder() const;
    // The page is the one shown: rename is offered only then.
    void SetShown(bool shown);
    // The window closes: the folder scan ends and the actions stay as they are.
    void Close();
    // Lets go of the grid's folder; its scan ends with the event loop
    // running, so this comes before any widget of the window goes.
    void CloseFolder();

    // Moves the grid's selected files into `folder`, their entries into its
    // cache, on a thread of its own; what a drop onto the tree does. One move
    // at a time: a drop while one runs is refused.
    void MoveSelectionTo(const QString &folder);
    bool Moving() const { return FMoveJob != nullptr; }
    // A drag over the folder `folder` of the tree (empty: anywhere in it) may
    // drop there: it comes from the grid, and not onto the grid's folder.
    bool AcceptsDrop(const QMimeData &mime, const QObject *source, const QString &folder) const;

    // The View menu's toggle: the viewer in the lower pane under the grid
    // instead of in place of the grid.
    QAction *ViewerInPaneAction() const { return AcViewerInPane; }
    bool ViewerInPane() const;
    // The viewer takes the grid's place (it does not in the pane arrangement).
    bool ViewerOpen() const;
    // Whether the grid's selected files are what Cut and Copy act on: the
    // grid (or the viewer standing for it) had the focus last and has
    // entries. The window's Edit menu comes here then.
    bool FilesForClipboard() const;
    void PutFilesOnClipboard(bool cut);

Q_SIGNALS:
    // A folder was opened in the grid.
    void FolderOpened(const QString &folder);
    // What the file commands may act on changed (focus, current entry, page).
    void CommandsChanged();
    // Progress of a picture load, a folder read, F5 or a move in percent;
    // negative: done. `now` asks for the bar to be painted at once.
    void Progress(int percent, bool now);

private Q_SLOTS:
    void SysTreeViewChange();
    void SysTreeViewClick();
    void ThumbViewThumbChange();
    void ThumbViewDblClick();
    void ThumbViewDelKeyPressed();
    void ThumbViewListChange(TThumbNotifyType notifyType);
    void PopupThumbsPopup(const QPoint &at);
    void MenPopSortNameClick();
    void MenPopSortDateClick();
    void MenPopSortFileSizeClick();
    void MenPopSourceClick();
    void AcCreateFolderExecute();
    void AcDeleteExecute();
    void AcRenameExecute();
    void SysTreeViewEditing();
    void SysTreeViewRename(const QString &folder, const QString &newName);
    void SysTreeViewEditingEnded();
    void QueueLoadFile(const QString &fileName, const QString &source);
    void UpdateGalleryActions();
    void AcViewerInPaneToggled(bool inPane);
    void FrViewerLeaveRequested();
    void FrViewerFileChanged(int index, const QString &fileName);
    void AcCopyFilesExecute();
    void AcCutFilesExecute();
    void MenPopOpenWithAboutToShow();
    void MenPopOpenDefaultClick();
    void MenPopShowInFolderClick();
    void FocusChanged(QWidget *now);
    void EdFilterEdited();
    void ApplyFilter();
    void UpdateFilterCount();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The page's view the file commands act on.
    enum class TCommandView { None, Tree, Grid };

    void BuildPopup();
    void MoveJobFileMoved(int index, const TFileResult &result);
    void MoveJobFinished();
    void BuildSizeSlider(QHBoxLayout &row);
    void BuildFilterBox(QHBoxLayout &row);
    // Empties the box and shows every entry at once.
    void ClearFilter();
    // A key pressed in the filter box that it leaves to the page: true when handled.
    bool FilterKey(int key);
    // True when a folder was opened.
    bool LoadGalleryFolder();
    void ViewerImageNeeded(int index, QString &fileName);
    void DeleteThumbs();
    void DeleteFolder();
    void RenameThumbs();
    TProtectedFolders OwnFolders() const;
    bool TreeFocused() const;
    bool GridFocused() const;
    void ShowError(const QString &caption, const QString &text);
    void BuildHandoffActions();
    void OpenViewer(bool fullScreen);
    void CloseViewer();
    void OpenWith(const struct TDesktopEntry &app, const QString &path);
    QString CurrentPath() const;

    const TSettings &FSettings;
    TSettingsStore &FStore;
    TRunControl &FRun;
    TDownloadQueue &FQueue;
    IPrompter &FPrompter;
    TGalleryActions FActions;

    bool FReady = false;
    bool FShown = false;
    bool FClosing = false;
    // The folder the gallery opens at start, until the first folder change
    // after start replaces it by a marker.
    QString LastDir;
    bool FTreeClickLoaded = false;
    TCommandView FCommandView = TCommandView::None;
    bool FShowFirstAfterScan = false;

    // The move under way: its entries' copies in the job's order, and what came of them.
    struct TMoveState {
        QString Source;
        QString Target;
        std::vector<std::unique_ptr<TThumb>> Thumbs;
        std::vector<int> Moved;
        QStringList Copied;
        QStringList Failed;
        bool Removed = false;
    };
    TFileMoveJob *FMoveJob = nullptr;
    TMoveState FMove;

    TFolderTree *SysTreeView = nullptr;
    TThumbListView *ThumbView = nullptr;
    QSlider *SlThumbSize = nullptr;
    QLineEdit *EdFilter = nullptr;
    QLabel *LFilterCount = nullptr;
    QTimer *FFilterTimer = nullptr;
    QAction *AcFilter = nullptr;
    TFrViewer *FrViewer = nullptr;
    QStackedWidget *FStack = nullptr;
    QSplitter *FRows = nullptr;
    QWidget *FViewerPage = nullptr;
    QAction *AcViewerInPane = nullptr;
    QAction *AcCopyFiles = nullptr;
    QAction *AcCutFiles = nullptr;
    QAction *MenPopOpen = nullptr;
    QMenu *MenPopOpenWith = nullptr;
    QAction *MenPopOpenDefault = nullptr;
    QAction *MenPopShowInFolder = nullptr;
    QMenu *PopupThumbs = nullptr;
    QAction *MenPopFullscreen = nullptr;
    QMenu *MenPopSort = nullptr;
    QAction *MenPopSortName = nullptr;
    QAction *MenPopSortDate = nullptr;
    QAction *MenPopSortFileSize = nullptr;
    QAction *MenPopSortTaken = nullptr;
    QAction *MenPopSortType = nullptr;
    QAction *MenPopSource = nullptr;
};
