// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/GalleryPage.h"

#include <utility>

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Folders.h"
#include "app/Prompter.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "download/DownloadQueue.h"
#include "download/RunControl.h"
#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
#include "thumbs/ThumbRebuildJob.h"
#include "widgets/FolderTree.h"
#include "gui/GalleryFolders.h"
#include "widgets/TranslateForm.h"
#include "lang/Babylon.h"
#include "util/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTreeWidth = 176;
constexpr int kGridHeight = 209;
constexpr int kViewerSplitterHandle = 3;

QAction *PopupItem(QMenu *menu, const QString &name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

bool IsControl(const QWidget *widget, const QAbstractScrollArea &control)
{
    return widget && (widget == &control || widget == control.viewport());
}

void SortItemClick(TThumbListView &grid, const QAction &item, TSortOrder order)
{
    // The click has flipped the check mark; the optional group lets the
    // checked item lose it, and then the order stays as it is.
    if (item.isChecked())
        grid.SetSortOrder(order);
}

} // namespace

TGalleryPage::TGalleryPage(const TSettings &settings, TSettingsStore &store, TRunControl &run, TDownloadQueue &queue,
                           IPrompter &prompter, const TGalleryActions &actions, QWidget *parent)
    : QWidget(parent), FSettings(settings), FStore(store), FRun(run), FQueue(queue), FPrompter(prompter),
      FActions(actions)
{
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"Splitter2"_s);
    SysTreeView = Named(new TFolderTree(split), u"SysTreeView"_s, 1);
    SysTreeView->setIndentation(19);
    auto *main = new QWidget(split);
    main->setObjectName(u"PGalleryMain"_s);
    // Two arrangements: the grid alone with the viewer in its place when
    // opened, or grid and viewer one above the other in a splitter.
    FStack = new QStackedWidget(main);
    FStack->setObjectName(u"GalleryStack"_s);
    FRows = new QSplitter(Qt::Vertical, FStack);
    FRows->setObjectName(u"Splitter4"_s);
    FRows->setHandleWidth(kViewerSplitterHandle);
    ThumbView = Named(new TThumbListView(FRows), u"ThumbView"_s, 1);
    ThumbView->SetDisplayOptions(doFileName | doFileSize | doFileDate | doImageSize);
    ThumbView->SetSortOrder(soFileName);
    ThumbView->SetThumbStyle(tsRaised);
    ThumbView->SetOLEDragDrop(true);
    FrViewer = new TFrViewer(FRows);
    FrViewer->setObjectName(u"FrViewer"_s);
    MarkAsFrame(*FrViewer);
    FRows->addWidget(ThumbView);
    FRows->setCollapsible(0, false);
    FViewerPage = new QWidget(FStack);
    FViewerPage->setObjectName(u"PGalleryViewer"_s);
    auto *viewerLayout = new QVBoxLayout(FViewerPage);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(FRows);
    FStack->addWidget(FViewerPage);
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FStack);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    BuildFilterBox(*row);
    BuildSizeSlider(*row);
    mainLayout->addLayout(row);

    split->addWidget(SysTreeView);
    split->addWidget(main);
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
    split->setSizes({kTreeWidth, 450});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);

    AcViewerInPane = new QAction(u"Betrachter unter dem Raster"_s, this);
    AcViewerInPane->setObjectName(u"AcViewerInPane"_s);
    AcViewerInPane->setCheckable(true);
    AcViewerInPane->setChecked(FStore.ReadBool(u"Gallery"_s, u"ViewerInPane"_s, false));
    AcViewerInPaneToggled(AcViewerInPane->isChecked());
    connect(AcViewerInPane, &QAction::toggled, this, &TGalleryPage::AcViewerInPaneToggled);

    BuildPopup();
    BuildHandoffActions();
    connect(MenPopOpen, &QAction::triggered, this, &TGalleryPage::ThumbViewDblClick);
    connect(MenPopFullscreen, &QAction::triggered, this, [this] { OpenViewer(true); });
    connect(MenPopSortName, &QAction::triggered, this, &TGalleryPage::MenPopSortNameClick);
    connect(MenPopSortDate, &QAction::triggered, this, &TGalleryPage::MenPopSortDateClick);
    connect(MenPopSortFileSize, &QAction::triggered, this, &TGalleryPage::MenPopSortFileSizeClick);
    connect(MenPopSortTaken, &QAction::triggered, this,
            [this] { SortItemClick(*ThumbView, *MenPopSortTaken, soDateTaken); });
    connect(MenPopSortType, &QAction::triggered, this,
            [this] { SortItemClick(*ThumbView, *MenPopSortType, soFileType); });
    connect(MenPopSource, &QAction::triggered, this, &TGalleryPage::MenPopSourceClick);
    connect(ThumbView, &TThumbListView::OnPopup, this, &TGalleryPage::PopupThumbsPopup);

    connect(SysTreeView, &TFolderTree::CurrentPathChanged, this, &TGalleryPage::SysTreeViewChange);
    connect(SysTreeView, &QAbstractItemView::clicked, this, &TGalleryPage::SysTreeViewClick);
    connect(SysTreeView, &TFolderTree::Editing, this, &TGalleryPage::SysTreeViewEditing);
    connect(SysTreeView, &TFolderTree::RenameRequested, this, &TGalleryPage::SysTreeViewRename);
    connect(SysTreeView, &TFolderTree::EditingEnded, this, &TGalleryPage::SysTreeViewEditingEnded);
    connect(ThumbView, &TThumbListView::OnDelKeyPressed, this, &TGalleryPage::ThumbViewDelKeyPressed);
    connect(FActions.CreateFolder, &QAction::triggered, this, &TGalleryPage::AcCreateFolderExecute);
    connect(FActions.Delete, &QAction::triggered, this, &TGalleryPage::AcDeleteExecute);
    connect(FActions.Rename, &QAction::triggered, this, &TGalleryPage::AcRenameExecute);
    connect(ThumbView, &TThumbListView::OnThumbChange, this, &TGalleryPage::ThumbViewThumbChange);
    connect(ThumbView, &TThumbListView::OnDblClick, this, &TGalleryPage::ThumbViewDblClick);
    FrViewer->SetOnImageNeeded([this](int index, QString &fileName) { ViewerImageNeeded(index, fileName); });
    connect(FrViewer, &TFrViewer::LoadStarted, this, [this] { Q_EMIT Progress(0, false); });
    connect(FrViewer, &TFrViewer::LoadProgress, this, [this](int percent) { Q_EMIT Progress(percent, false); });
    connect(FrViewer, &TFrViewer::LoadFinished, this, [this] { Q_EMIT Progress(-1, false); });
    FrViewer->SetOnItemCount([this] { return ThumbView->Count(); });
    FrViewer->SetOnImageOrigin([this](int index) {
        const TThumb *thumb = ThumbView->ThumbAt(index);
        return thumb ? thumb->Origin : QString();
    });
    FrViewer->SetSlideshowOptions(FStore.ReadInt(u"Gallery"_s, u"SlideshowSeconds"_s, FrViewer->SlideshowSeconds()),
                                  FStore.ReadBool(u"Gallery"_s, u"SlideshowShuffle"_s, false));
    connect(FrViewer, &TFrViewer::SlideshowOptionsChanged, this, [this](int seconds, bool shuffle) {
        FStore.WriteInt(u"Gallery"_s, u"SlideshowSeconds"_s, seconds);
        FStore.WriteBool(u"Gallery"_s, u"SlideshowShuffle"_s, shuffle);
    });
    connect(FrViewer, &TFrViewer::LeaveRequested, this, &TGalleryPage::FrViewerLeaveRequested);
    connect(FrViewer, &TFrViewer::FileChanged, this, &TGalleryPage::FrViewerFileChanged);
    connect(FrViewer, &TFrViewer::RotateFailed, this, [this](const QString &fileName, const QString &reason) {
        ShowError(GetText(u"Error"_s, u"Fehler"_s),
                  FillPlaceholders(GetText(u"RotateFailed"_s, u"\"%s\" kann nicht gedreht werden: %s"_s), u"%s",
                                   {QFileInfo(fileName).fileName(), reason}));
    });
    // A folder read for the first time and F5 over several entries take a while.
    connect(ThumbView, &TThumbListView::OnProgress, this,
            [this](int percent) { Q_EMIT Progress(percent >= 100 ? -1 : percent, false); });
    connect(ThumbView, &TThumbListView::OnRebuildProgress, this,
            [this](int done, int total) { Q_EMIT Progress(total > 0 ? done * 100 / total : 0, false); });
    connect(ThumbView, &TThumbListView::OnRebuildFinished, this, [this] { Q_EMIT Progress(-1, false); });

    // What the delete and rename actions may act on follows the focus, the
    // grid's current entry and the page.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { FocusChanged(now); });
    connect(ThumbView, &TThumbListView::OnThumbChange, this, &TGalleryPage::UpdateGalleryActions);
    connect(ThumbView, &TThumbListView::OnListChange, this, &TGalleryPage::ThumbViewListChange);
    connect(SysTreeView, &TFolderTree::CurrentPathChanged, this, &TGalleryPage::UpdateGalleryActions);
    connect(&FQueue, &TDownloadQueue::OnLoadFile, this, &TGalleryPage::QueueLoadFile);
    SysTreeView->SetDropHandlers(
        [this](const QMimeData &mime, const QObject *source, const QString &folder) {
            return AcceptsDrop(mime, source, folder);
        },
        [this](const QString &folder) { MoveSelectionTo(folder); });
}

void TGalleryPage::BuildSizeSlider(QHBoxLayout &row)
{
    // The thumbnail size, remembered; the grid's Ctrl+wheel and Ctrl+plus/
    // minus move the slider along.
    SlThumbSize = Named(new QSlider(Qt::Horizontal, this), u"SlThumbSize"_s);
    SlThumbSize->setRange(kThumbBox, kMaxThumbBox);
    SlThumbSize->setSingleStep(16);
    SlThumbSize->setPageStep(64);
    // Never squeezed to a bare handle when the filter box shares the row.
    SlThumbSize->setMinimumWidth(100);
    SlThumbSize->setMaximumWidth(200);
    SlThumbSize->setToolTip(u"Miniaturgröße (Strg+Mausrad)"_s);
    // The label names the slider for screen readers too, in the window's language.
    auto *label = Named(new QLabel(u"&Größe:"_s, this), u"LThumbSize"_s);
    label->setBuddy(SlThumbSize);
    row.addStretch(1);
    row.addWidget(label);
    row.addWidget(SlThumbSize);
    const int box = ClampThumbBox(FStore.ReadInt(u"Gallery"_s, u"ThumbSize"_s, kThumbBox));
    ThumbView->SetThumbBox(box);
    SlThumbSize->setValue(box);
    connect(SlThumbSize, &QSlider::valueChanged, ThumbView, &TThumbListView::SetThumbBox);
    connect(ThumbView, &TThumbListView::OnThumbBoxChanged, this, [this](int size) {
        SlThumbSize->setValue(size);
        FStore.WriteInt(u"Gallery"_s, u"ThumbSize"_s, size);
    });
}

void TGalleryPage::BuildPopup()
{
    PopupThumbs = new QMenu(this);
    PopupThumbs->setObjectName(u"PopupThumbs"_s);
    MenPopOpen = PopupItem(PopupThumbs, u"MenPopOpen"_s, u"&Anzeigen"_s);
    QFont bold = MenPopOpen->font();
    bold.setBold(true);
    MenPopOpen->setFont(bold);
    PopupThumbs->setDefaultAction(MenPopOpen);
    MenPopFullscreen = PopupItem(PopupThumbs, u"MenPopFullscreen"_s, u"&Vollbildmodus"_s);
    PopupThumbs->addSeparator()->setObjectName(u"N1"_s);
    // The rename and delete items are the actions themselves.
    PopupThumbs->addAction(FActions.Rename);
    PopupThumbs->addAction(FActions.Delete);
    PopupThumbs->addSeparator()->setObjectName(u"N2"_s);
    MenPopSort = PopupThumbs->addMenu(u"&Sortierung"_s);
    MenPopSort->menuAction()->setObjectName(u"MenPopSort"_s);
    MenPopSortName = PopupItem(MenPopSort, u"MenPopSortName"_s, u"&Name"_s);
    MenPopSortDate = PopupItem(MenPopSort, u"MenPopSortDate"_s, u"&Datum"_s);
    MenPopSortFileSize = PopupItem(MenPopSort, u"MenPopSortFileSize"_s, u"&Dateigröße"_s);
    MenPopSortTaken = PopupItem(MenPopSort, u"MenPopSortTaken"_s, u"&Aufnahmedatum"_s);
    MenPopSortType = PopupItem(MenPopSort, u"MenPopSortType"_s, u"&Typ"_s);
    auto *sortGroup = new QActionGroup(MenPopSort);
    sortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *item : {MenPopSortName, MenPopSortDate, MenPopSortFileSize, MenPopSortTaken, MenPopSortType}) {
        item->setCheckable(true);
        sortGroup->addAction(item);
    }
    MenPopSortName->setChecked(true);
    PopupThumbs->addSeparator()->setObjectName(u"N3"_s);
    MenPopSource = PopupItem(PopupThumbs, u"MenPopSource"_s, u"&Herkunft"_s);

}

QString TGalleryPage::GalleryFolder() const
{
    if (!SysTreeView)
        return {};
    QString folder = SysTreeView->CurrentPath();
    if (folder.isEmpty() && ThumbView && !ThumbView->Folder().isEmpty())
        folder = QDir::cleanPath(ThumbView->Folder());
    return folder;
}

void TGalleryPage::OpenStartFolder(const QString &lastDir)
{
    FReady = true;
    const QString home = QDir::homePath();
    const QString pictures = GetSpecialFolder(TSpecialFolder::Pictures);
    // The tree may not show a folder (a hidden one): then the next one is
    // tried, each time as the remembered folder for the first load.
    for (const QString &candidate : {lastDir, pictures, home}) {
        LastDir = StartFolder(candidate, pictures, home);
        if (!LastDir.isEmpty() && SysTreeView->SetPath(LastDir))
            return;
    }
    // Nothing could be selected: the user's first choice loads.
    LastDir = QString::fromUtf16(kStartFolderDone);
}

void TGalleryPage::Close()
{
    FClosing = true;
    // The folder scan hands its files to this thread; it must end while
    // the window still exists.
    if (TThumbList *list = ThumbView->List())
        list->FinishScan();
}

TGalleryPage::~TGalleryPage()
{
    disconnect(qApp, nullptr, this, nullptr);
    CloseFolder();
}

void TGalleryPage::CloseFolder()
{
    ThumbView->CloseFolder();
}

void TGalleryPage::SetShown(bool shown)
{
    FShown = shown;
    UpdateGalleryActions();
}

void TGalleryPage::SysTreeViewChange()
{
    // A click that selects another folder loads it here, and its click
    // event then must not load it a second time. A press makes the row
    // current before it selects it, so nothing may load yet: the click does.
    const bool loaded = LoadGalleryFolder();
    FTreeClickLoaded = loaded && QGuiApplication::mouseButtons() != Qt::NoButton;
}

void TGalleryPage::SysTreeViewClick()
{
    FReady = true;
    if (std::exchange(FTreeClickLoaded, false))
        return;
    LoadGalleryFolder();
}

bool TGalleryPage::LoadGalleryFolder()
{
    if (!FReady)
        return false;
    const QString folder = SysTreeView->CurrentPath();
    const QString done = QString::fromUtf16(kStartFolderDone);
    // The first change after start loads only the remembered folder.
    const bool load = LastDir == done || SamePathText(folder, LastDir);
    LastDir = done;
    if (!load || folder.isEmpty())
        return false;
    // Another folder has other names: a filter typed for the last one would
    // only hide pictures the user came for.
    ClearFilter();
    ThumbView->OpenFolder(folder);
    Q_EMIT FolderOpened(folder);
    // The viewer follows the folder: its first entry, or nothing until the
    // scan has found one (never the previous folder's picture).
    if (ThumbView->Count() > 0 && ViewerInPane())
        FrViewer->SetItemIndex(0);
    else
        FrViewer->ClearImage();
    CloseViewer();
    // A folder without a cache fills during its scan: its first entry is
    // shown once the scan is done, unless the user has chosen one.
    FShowFirstAfterScan = ThumbView->Count() == 0;
    return true;
}

void TGalleryPage::ThumbViewListChange(TThumbNotifyType notifyType)
{
    UpdateGalleryActions();
    if (notifyType != tnEndDirScan || !std::exchange(FShowFirstAfterScan, false))
        return;
    if (ViewerInPane() && ThumbView->CurrentIndex() < 0 && FrViewer->FileName().isEmpty())
        FrViewer->SetItemIndex(0);
}

void TGalleryPage::ThumbViewThumbChange()
{
    // A viewer out of sight decodes nothing.
    if (FReady && (ViewerInPane() || ViewerOpen()))
        FrViewer->SetItemIndex(ThumbView->CurrentIndex());
}

void TGalleryPage::ViewerImageNeeded(int index, QString &fileName)
{
    if (index < 0 || index >= ThumbView->Count())
        return;
    ThumbView->SelectOnly(index);
    if (const TThumb *thumb = ThumbView->ThumbAt(index))
        fileName = ThumbView->Folder() + thumb->FileName;
}

void TGalleryPage::ThumbViewDblClick()
{
    if (ThumbView->CurrentIndex() < 0)
        return;
    const TThumb *thumb = ThumbView->CurrentThumb();
    if (!thumb)
        return;
    if (thumb->Kind == fkPicture) {
        OpenViewer(false);
        return;
    }
    FPrompter.OpenUrl(QUrl::fromLocalFile(ThumbView->Folder() + thumb->FileName).toString(QUrl::FullyEncoded));
}

bool TGalleryPage::ViewerInPane() const
{
    return AcViewerInPane->isChecked();
}

bool TGalleryPage::ViewerOpen() const
{
    return FStack->currentWidget() == FViewerPage;
}

void TGalleryPage::AcViewerInPaneToggled(bool inPane)
{
    FStore.WriteBool(u"Gallery"_s, u"ViewerInPane"_s, inPane);
    const bool hadFocus = FrViewer->isAncestorOf(QApplication::focusWidget());
    if (inPane) {
        FRows->addWidget(FrViewer);
        FRows->setStretchFactor(1, 1);
        FRows->setSizes({kGridHeight, 300});
        FStack->setCurrentWidget(FRows);
        FrViewer->show();
        if (FReady)
            FrViewer->SetItemIndex(ThumbView->CurrentIndex() >= 0 ? ThumbView->CurrentIndex() : 0);
    } else {
        FViewerPage->layout()->addWidget(FrViewer);
        FStack->setCurrentWidget(FRows);
    }
    if (hadFocus)
        ThumbView->setFocus();
}

void TGalleryPage::OpenViewer(bool fullScreen)
{
    const int index = ThumbView->CurrentIndex();
    if (index < 0)
        return;
    if (!ViewerInPane()) {
        // The picture of the last visit would show until the new one is decoded.
        if (FrViewer->ItemIndex() != index)
            FrViewer->ClearImage();
        FStack->setCurrentWidget(FViewerPage);
    }
    FrViewer->SetItemIndex(index);
    if (fullScreen)
        FrViewer->ToggleFullScreen();
    else
        FrViewer->setFocus();
}

void TGalleryPage::CloseViewer()
{
    if (!ViewerOpen())
        return;
    FStack->setCurrentWidget(FRows);
    // Nothing to decode while the grid is shown.
    FrViewer->StopSlideshow();
}

void TGalleryPage::FrViewerLeaveRequested()
{
    const bool wasOpen = ViewerOpen();
    CloseViewer();
    // Back at the entry the viewer showed last; the grid scrolls only when
    // that entry is out of sight.
    if (wasOpen || ViewerInPane()) {
        if (ThumbView->CurrentIndex() >= 0)
            ThumbView->MakeVisible(ThumbView->CurrentIndex());
        ThumbView->setFocus();
    }
}

void TGalleryPage::FrViewerFileChanged(int index, const QString &fileName)
{
    Q_UNUSED(index);
    TThumbList *list = ThumbView->List();
    if (!list || !SameFolder(ThumbView->Folder(), QFileInfo(fileName).absolutePath()))
        return;
    // The thumbnail and its cache record are made again from the turned file.
    auto *job = new TThumbRebuildJob(list, {QFileInfo(fileName).fileName()}, true, this);
    connect(job, &TThumbRebuildJob::Finished, job, &QObject::deleteLater);
    job->Start();
}

void TGalleryPage::PopupThumbsPopup(const QPoint &at)
{
    const TThumb *thumb = ThumbView->CurrentThumb();
    for (QAction *item : {MenPopOpen, MenPopFullscreen, MenPopSort->menuAction(), MenPopSource,
                          MenPopOpenWith->menuAction(), MenPopOpenDefault, MenPopShowInFolder, AcCopyFiles, AcCutFiles})
        item->setEnabled(thumb != nullptr);
    MenPopFullscreen->setEnabled(thumb && thumb->Kind == fkPicture);
    UpdateGalleryActions();
    MenPopSource->setEnabled(thumb && !IsBlank(thumb->Origin.toUtf8()));
    PopupThumbs->popup(at, MenPopOpen);
}

void TGalleryPage::MenPopSortNameClick()
{
    SortItemClick(*ThumbView, *MenPopSortName, soFileName);
}

void TGalleryPage::MenPopSortDateClick()
{
    SortItemClick(*ThumbView, *MenPopSortDate, soFileDate);
}

void TGalleryPage::MenPopSortFileSizeClick()
{
    SortItemClick(*ThumbView, *MenPopSortFileSize, soFileSize);
}

void TGalleryPage::MenPopSourceClick()
{
    const TThumb *thumb = ThumbView->CurrentThumb();
    if (!thumb)
        return;
    const QString text =
        FillPlaceholders(GetText(u"FileSource"_s, u"Quelle der Datei:\\n%s"_s), u"%s", {thumb->Origin});
    FPrompter.Message(GetText(u"Source"_s, u"Herkunft"_s), text, IPrompter::Icon::Information, IPrompter::Buttons::Ok);
}

// The commands act on the tree or the grid that had the focus last, also
// while the menu bar, the side bar or another window has it (as they do when
// reached by keyboard, Tab passing through the viewer and the page's tabs on
// its way). The viewer shows the grid's entry, so it stands for the grid.
void TGalleryPage::FocusChanged(QWidget *now)
{
    if (IsControl(now, *SysTreeView))
        FCommandView = TCommandView::Tree;
    else if (IsControl(now, *ThumbView) || (now && FrViewer->isAncestorOf(now)))
        FCommandView = TCommandView::Grid;
    UpdateGalleryActions();
}

bool TGalleryPage::TreeFocused() const
{
    return FShown && FCommandView == TCommandView::Tree;
}

bool TGalleryPage::GridFocused() const
{
    return FShown && FCommandView == TCommandView::Grid;
}

void TGalleryPage::UpdateGalleryActions()
{
    if (FClosing || !ThumbView)
        return;
    const bool tree = TreeFocused();
    const bool grid = GridFocused() && ThumbView->CurrentIndex() >= 0;
    // The desktop folder is not offered for deleting.
    FActions.Delete->setEnabled((tree || grid) && !(tree && SysTreeView->CurrentPath().endsWith(u"Desktop"_s)));
    FActions.Rename->setEnabled(FShown && (tree || grid));
    // New folders go below the selected one.
    FActions.CreateFolder->setEnabled(!SysTreeView->CurrentPath().isEmpty());
    Q_EMIT CommandsChanged();
}

bool TGalleryPage::FilesForClipboard() const
{
    // Selecting does not tell the window; a copy of nothing selected copies nothing.
    return GridFocused() && ThumbView && ThumbView->Count() > 0;
}

void TGalleryPage::QueueLoadFile(const QString &fileName, const QString &source)
{
    // Files join the grid when it shows the download folder (the gallery's
    // own folder when none is set), whichever way either path is spelt; and
    // only files that lie in that folder.
    const QString grid = ThumbView->Folder();
    if (grid.isEmpty() || !ThumbView->List())
        return;
    const QString &downloadDir = FSettings.Values().DownloadDir;
    const QString target = downloadDir.isEmpty() ? GalleryFolder() : downloadDir;
    if (!SameFolder(grid, target) || !SameFolder(grid, QFileInfo(fileName).absolutePath()))
        return;
    ThumbView->QueueFile(fileName, source);
}
