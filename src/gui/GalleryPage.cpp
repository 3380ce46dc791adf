// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/GalleryPage.h"

#include <utility>

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Folders.h"
#include "app/Prompter.h"
#include "app/SettingsStore.h"
#include "download/DownloadQueue.h"
#include "download/RunControl.h"
#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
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

// The window's focus is on the control (a scroll area or its viewport); it
// stays there while another program is active.
bool HasFocus(const QWidget &window, const QAbstractScrollArea &control)
{
    const QWidget *focus = window.focusWidget();
    return focus && (focus == &control || focus == control.viewport());
}

void SortItemClick(TThumbListView &grid, const QAction &item, TSortOrder order)
{
    // The click has flipped the check mark; the optional group lets the
    // checked item lose it, and then the order stays as it is.
    if (item.isChecked())
        grid.SetSortOrder(order);
}

} // namespace

TGalleryPage::TGalleryPage(TSettingsStore &store, TRunControl &run, TDownloadQueue &queue, IPrompter &prompter,
                           const TGalleryActions &actions, QWidget *parent)
    : QWidget(parent), FStore(store), FRun(run), FQueue(queue), FPrompter(prompter), FActions(actions)
{
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"Splitter2"_s);
    SysTreeView = Named(new TFolderTree(split), u"SysTreeView"_s, 1);
    SysTreeView->setIndentation(19);
    auto *main = new QWidget(split);
    main->setObjectName(u"PGalleryMain"_s);
    auto *rows = new QSplitter(Qt::Vertical, main);
    rows->setObjectName(u"Splitter4"_s);
    rows->setHandleWidth(kViewerSplitterHandle);
    ThumbView = Named(new TThumbListView(rows), u"ThumbView"_s, 1);
    ThumbView->SetDisplayOptions(doFileName | doFileSize | doFileDate | doImageSize);
    ThumbView->SetSortOrder(soFileName);
    ThumbView->SetThumbStyle(tsRaised);
    FrViewer = new TFrViewer(rows);
    FrViewer->setObjectName(u"FrViewer"_s);
    MarkAsFrame(*FrViewer);
    rows->addWidget(ThumbView);
    rows->addWidget(FrViewer);
    rows->setStretchFactor(1, 1);
    rows->setCollapsible(0, false);
    rows->setSizes({kGridHeight, 300});
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(rows);
    BuildSizeSlider(*mainLayout);

    split->addWidget(SysTreeView);
    split->addWidget(main);
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
    split->setSizes({kTreeWidth, 450});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);

    BuildPopup();
    connect(MenPopFullscreen, &QAction::triggered, this, &TGalleryPage::ThumbViewDblClick);
    connect(MenPopSortName, &QAction::triggered, this, &TGalleryPage::MenPopSortNameClick);
    connect(MenPopSortDate, &QAction::triggered, this, &TGalleryPage::MenPopSortDateClick);
    connect(MenPopSortFileSize, &QAction::triggered, this, &TGalleryPage::MenPopSortFileSizeClick);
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

    // What the delete and rename actions may act on follows the focus, the
    // grid's current entry and the page.
    connect(qApp, &QApplication::focusChanged, this, &TGalleryPage::UpdateGalleryActions);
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

void TGalleryPage::BuildSizeSlider(QVBoxLayout &layout)
{
    // The thumbnail size, remembered; the grid's Ctrl+wheel and Ctrl+plus/
    // minus move the slider along.
    SlThumbSize = Named(new QSlider(Qt::Horizontal, this), u"SlThumbSize"_s);
    SlThumbSize->setRange(kThumbBox, kMaxThumbBox);
    SlThumbSize->setSingleStep(16);
    SlThumbSize->setPageStep(64);
    SlThumbSize->setMaximumWidth(200);
    SlThumbSize->setAccessibleName(u"Miniaturgröße"_s);
    SlThumbSize->setToolTip(u"Miniaturgröße (Strg+Mausrad)"_s);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(SlThumbSize);
    layout.addLayout(row);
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
    MenPopFullscreen = PopupItem(PopupThumbs, u"MenPopFullscreen"_s, u"&Vollbildmodus"_s);
    QFont bold = MenPopFullscreen->font();
    bold.setBold(true);
    MenPopFullscreen->setFont(bold);
    PopupThumbs->setDefaultAction(MenPopFullscreen);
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
    auto *sortGroup = new QActionGroup(MenPopSort);
    sortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *item : {MenPopSortName, MenPopSortDate, MenPopSortFileSize}) {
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
    ThumbView->OpenFolder(folder);
    Q_EMIT FolderOpened(folder);
    // The viewer follows the folder: its first entry, or nothing until the
    // scan has found one (never the previous folder's picture).
    if (ThumbView->Count() > 0)
        FrViewer->SetItemIndex(0);
    else
        FrViewer->ClearImage();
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
    if (ThumbView->CurrentIndex() < 0 && FrViewer->FileName().isEmpty())
        FrViewer->SetItemIndex(0);
}

void TGalleryPage::ThumbViewThumbChange()
{
    if (FReady)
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
        FrViewer->SetItemIndex(ThumbView->CurrentIndex());
        FrViewer->ToggleFullScreen();
        return;
    }
    FPrompter.OpenUrl(QUrl::fromLocalFile(ThumbView->Folder() + thumb->FileName).toString(QUrl::FullyEncoded));
}

void TGalleryPage::PopupThumbsPopup(const QPoint &at)
{
    const TThumb *thumb = ThumbView->CurrentThumb();
    for (QAction *item : {MenPopFullscreen, MenPopSort->menuAction(), MenPopSource})
        item->setEnabled(thumb != nullptr);
    UpdateGalleryActions();
    MenPopSource->setEnabled(thumb && !IsBlank(thumb->Origin.toUtf8()));
    PopupThumbs->popup(at, MenPopFullscreen);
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

bool TGalleryPage::TreeFocused() const
{
    return HasFocus(*this, *SysTreeView);
}

bool TGalleryPage::GridFocused() const
{
    return HasFocus(*this, *ThumbView);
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
}

void TGalleryPage::QueueLoadFile(const QString &fileName, const QString &source)
{
    // Files join the grid when it shows the download folder (the gallery's
    // own folder when none is set), whichever way either path is spelt; and
    // only files that lie in that folder.
    const QString grid = ThumbView->Folder();
    if (grid.isEmpty() || !ThumbView->List())
        return;
    const QString target = FDownloadDir.isEmpty() ? GalleryFolder() : FDownloadDir;
    if (!SameFolder(grid, target) || !SameFolder(grid, QFileInfo(fileName).absolutePath()))
        return;
    ThumbView->QueueFile(fileName, source);
}
