// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "thumbs/ThumbList.h"
#include "util/ProtectedFolders.h"

class IPrompter;
class QAction;
class QMenu;
class QMimeData;
class QSlider;
class QVBoxLayout;
class TDownloadQueue;
class TFolderTree;
class TFrViewer;
class TRunControl;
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
    TGalleryPage(TSettingsStore &store, TRunControl &run, TDownloadQueue &queue, IPrompter &prompter,
                 const TGalleryActions &actions, QWidget *parent = nullptr);
    ~TGalleryPage() override;

    // Opens the remembered folder `lastDir` (else the pictures or home folder);
    // folder changes before this load nothing.
    void OpenStartFolder(const QString &lastDir);
    // The folder shown: the tree's selection, else the grid's folder.
    QString GalleryFolder() const;
    // Where downloads go (empty: the gallery's folder); files saved there join the grid.
    void SetDownloadDir(const QString &dir) { FDownloadDir = dir; }
    // The page is the one shown: rename is offered only then.
    void SetShown(bool shown);
    // The window closes: the folder scan ends and the actions stay as they are.
    void Close();
    // Lets go of the grid's folder; its scan ends with the event loop
    // running, so this comes before any widget of the window goes.
    void CloseFolder();

    // Moves the grid's selected files into `folder`, their entries into its
    // cache; what a drop onto the tree does.
    void MoveSelectionTo(const QString &folder);
    // A drag over the folder `folder` of the tree (empty: anywhere in it) may
    // drop there: it comes from the grid, and not onto the grid's folder.
    bool AcceptsDrop(const QMimeData &mime, const QObject *source, const QString &folder) const;

Q_SIGNALS:
    // A folder was opened in the grid.
    void FolderOpened(const QString &folder);
    // Progress of a picture load or a move in percent; negative: done. `now`
    // asks for the bar to be painted at once (the move runs without the event loop).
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

private:
    void BuildPopup();
    void BuildSizeSlider(QVBoxLayout &layout);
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
    QString FDownloadDir;
    bool FTreeClickLoaded = false;
    bool FShowFirstAfterScan = false;

    TFolderTree *SysTreeView = nullptr;
    TThumbListView *ThumbView = nullptr;
    QSlider *SlThumbSize = nullptr;
    TFrViewer *FrViewer = nullptr;
    QMenu *PopupThumbs = nullptr;
    QAction *MenPopFullscreen = nullptr;
    QMenu *MenPopSort = nullptr;
    QAction *MenPopSortName = nullptr;
    QAction *MenPopSortDate = nullptr;
    QAction *MenPopSortFileSize = nullptr;
    QAction *MenPopSource = nullptr;
};
