// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Gallery page: folder tree, thumbnail grid and viewer.
#include <utility>

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Folders.h"
#include "app/Prompter.h"
#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
#include "gui/ElidedLabel.h"
#include "gui/FolderTree.h"
#include "gui/GalleryFolders.h"
#include "gui/LgsMain.h"
#include "gui/TranslateForm.h"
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

void TMainForm::BuildGalleryPage(QWidget *page)
{
    auto *split = new QSplitter(Qt::Horizontal, page);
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

    split->addWidget(SysTreeView);
    split->addWidget(main);
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
    split->setSizes({kTreeWidth, 450});
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(split);

    PopupThumbs = new QMenu(this);
    PopupThumbs->setObjectName(u"PopupThumbs"_s);
    MenPopFullscreen = PopupItem(PopupThumbs, u"MenPopFullscreen"_s, u"&Vollbildmodus"_s);
    QFont bold = MenPopFullscreen->font();
    bold.setBold(true);
    MenPopFullscreen->setFont(bold);
    PopupThumbs->setDefaultAction(MenPopFullscreen);
    PopupThumbs->addSeparator()->setObjectName(u"N1"_s);
    // The rename and delete items are the actions themselves.
    PopupThumbs->addAction(AcRename);
    PopupThumbs->addAction(AcDelete);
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

    connect(MenPopFullscreen, &QAction::triggered, this, &TMainForm::ThumbViewDblClick);
    connect(MenPopSortName, &QAction::triggered, this, &TMainForm::MenPopSortNameClick);
    connect(MenPopSortDate, &QAction::triggered, this, &TMainForm::MenPopSortDateClick);
    connect(MenPopSortFileSize, &QAction::triggered, this, &TMainForm::MenPopSortFileSizeClick);
    connect(MenPopSource, &QAction::triggered, this, &TMainForm::MenPopSourceClick);
    connect(ThumbView, &TThumbListView::OnPopup, this, [this](const QPoint &at) {
        PopupThumbsPopup();
        PopupThumbs->popup(at, MenPopFullscreen);
    });

    connect(SysTreeView, &TFolderTree::CurrentPathChanged, this, &TMainForm::SysTreeViewChange);
    connect(SysTreeView, &QAbstractItemView::clicked, this, &TMainForm::SysTreeViewClick);
    connect(SysTreeView, &TFolderTree::Editing, this, &TMainForm::SysTreeViewEditing);
    connect(SysTreeView, &TFolderTree::RenameRequested, this, &TMainForm::SysTreeViewRename);
    connect(SysTreeView, &TFolderTree::EditingEnded, this, &TMainForm::SysTreeViewEditingEnded);
    connect(ThumbView, &TThumbListView::OnDelKeyPressed, this, &TMainForm::ThumbViewDelKeyPressed);
    connect(AcCreateFolder, &QAction::triggered, this, &TMainForm::AcCreateFolderExecute);
    connect(AcDelete, &QAction::triggered, this, &TMainForm::AcDeleteExecute);
    connect(AcRename, &QAction::triggered, this, &TMainForm::AcRenameExecute);
    connect(ThumbView, &TThumbListView::OnThumbChange, this, &TMainForm::ThumbViewThumbChange);
    connect(ThumbView, &TThumbListView::OnDblClick, this, &TMainForm::ThumbViewDblClick);
    FrViewer->SetOnImageNeeded([this](int index, QString &fileName) { ViewerImageNeeded(index, fileName); });
    connect(FrViewer, &TFrViewer::LoadStarted, this, [this] {
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(0);
        ProgressBar->show();
    });
    connect(FrViewer, &TFrViewer::LoadProgress, this, [this](int percent) { ProgressBar->setValue(percent); });
    connect(FrViewer, &TFrViewer::LoadFinished, this, [this] { ProgressBar->hide(); });

    // What the delete and rename actions may act on follows the focus, the
    // grid's current entry and the page.
    connect(qApp, &QApplication::focusChanged, this, &TMainForm::UpdateGalleryActions);
    connect(ThumbView, &TThumbListView::OnThumbChange, this, &TMainForm::UpdateGalleryActions);
    connect(ThumbView, &TThumbListView::OnListChange, this, &TMainForm::ThumbViewListChange);
    connect(PageControl, &QTabWidget::currentChanged, this, &TMainForm::UpdateGalleryActions);
    connect(SysTreeView, &TFolderTree::CurrentPathChanged, this, &TMainForm::UpdateGalleryActions);
}

QString TMainForm::GalleryFolder() const
{
    if (!SysTreeView)
        return {};
    QString folder = SysTreeView->CurrentPath();
    if (folder.isEmpty() && ThumbView && !ThumbView->Folder().isEmpty())
        folder = QDir::cleanPath(ThumbView->Folder());
    return folder;
}

void TMainForm::OpenStartFolder()
{
    const QString home = QDir::homePath();
    const QString pictures = GetSpecialFolder(TSpecialFolder::Pictures);
    // The tree may not show a folder (a hidden one): then the next one is
    // tried, each time as the remembered folder for the first load.
    for (const QString &candidate : {FSettings.Values().LastDir, pictures, home}) {
        LastDir = StartFolder(candidate, pictures, home);
        if (!LastDir.isEmpty() && SysTreeView->SetPath(LastDir))
            return;
    }
    // Nothing could be selected: the user's first choice loads.
    LastDir = QString::fromUtf16(kStartFolderDone);
}

void TMainForm::GalleryFormClose()
{
    // The folder scan hands its files to this thread; it must end while
    // the window still exists.
    if (TThumbList *list = ThumbView->List())
        list->FinishScan();
}

void TMainForm::GalleryFormDestroy()
{
    disconnect(qApp, nullptr, this, nullptr);
    // Closing the list waits for its scan with the event loop running,
    // which must happen while every widget is still whole.
    if (ThumbView)
        ThumbView->CloseFolder();
}

void TMainForm::SysTreeViewChange()
{
    // A click that selects another folder loads it here; its click event
    // then must not load it a second time.
    FTreeClickLoaded = QGuiApplication::mouseButtons() != Qt::NoButton;
    LoadGalleryFolder();
}

void TMainForm::SysTreeViewClick()
{
    ready = true;
    if (std::exchange(FTreeClickLoaded, false))
        return;
    LoadGalleryFolder();
}

void TMainForm::LoadGalleryFolder()
{
    if (!ready)
        return;
    const QString folder = SysTreeView->CurrentPath();
    const QString done = QString::fromUtf16(kStartFolderDone);
    // The first change after start loads only the remembered folder.
    const bool load = LastDir == done || SamePathText(folder, LastDir);
    LastDir = done;
    if (!load || folder.isEmpty())
        return;
    ThumbView->OpenFolder(folder);
    FPanel0->SetFullText(folder);
    FrViewer->SetItemIndex(0);
    // A folder without a cache fills during its scan: its first entry is
    // shown once the scan is done, unless the user has chosen one.
    FShowFirstAfterScan = ThumbView->Count() == 0;
}

void TMainForm::ThumbViewListChange(TThumbNotifyType notifyType)
{
    UpdateGalleryActions();
    if (notifyType != tnEndDirScan || !std::exchange(FShowFirstAfterScan, false))
        return;
    if (ThumbView->CurrentIndex() < 0 && FrViewer->FileName().isEmpty())
        FrViewer->SetItemIndex(0);
}

void TMainForm::ThumbViewThumbChange()
{
    if (ready)
        FrViewer->SetItemIndex(ThumbView->CurrentIndex());
}

void TMainForm::ViewerImageNeeded(int index, QString &fileName)
{
    if (index < 0 || index >= ThumbView->Count())
        return;
    ThumbView->SelectOnly(index);
    if (const TThumb *thumb = ThumbView->ThumbAt(index))
        fileName = ThumbView->Folder() + thumb->FileName;
}

void TMainForm::ThumbViewDblClick()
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
    FPrompter->OpenUrl(QUrl::fromLocalFile(ThumbView->Folder() + thumb->FileName).toString(QUrl::FullyEncoded));
}

void TMainForm::PopupThumbsPopup()
{
    const TThumb *thumb = ThumbView->CurrentThumb();
    for (QAction *item : {MenPopFullscreen, MenPopSort->menuAction(), MenPopSource})
        item->setEnabled(thumb != nullptr);
    UpdateGalleryActions();
    MenPopSource->setEnabled(thumb && !IsBlank(thumb->Origin.toUtf8()));
}

void TMainForm::MenPopSortNameClick()
{
    SortItemClick(*ThumbView, *MenPopSortName, soFileName);
}

void TMainForm::MenPopSortDateClick()
{
    SortItemClick(*ThumbView, *MenPopSortDate, soFileDate);
}

void TMainForm::MenPopSortFileSizeClick()
{
    SortItemClick(*ThumbView, *MenPopSortFileSize, soFileSize);
}

void TMainForm::MenPopSourceClick()
{
    const TThumb *thumb = ThumbView->CurrentThumb();
    if (!thumb)
        return;
    const QString text =
        FillPlaceholders(GetText(u"FileSource"_s, u"Quelle der Datei:\\n%s"_s), u"%s", {thumb->Origin});
    FPrompter->Message(GetText(u"Source"_s, u"Herkunft"_s), text, IPrompter::Icon::Information, IPrompter::Buttons::Ok);
}

bool TMainForm::TreeFocused() const
{
    return HasFocus(*this, *SysTreeView);
}

bool TMainForm::GridFocused() const
{
    return HasFocus(*this, *ThumbView);
}

void TMainForm::AcDeleteUpdate()
{
    const bool tree = TreeFocused();
    const bool grid = GridFocused() && ThumbView->CurrentIndex() >= 0;
    // The desktop folder is not offered for deleting.
    AcDelete->setEnabled((tree || grid) && !(tree && SysTreeView->CurrentPath().endsWith(u"Desktop"_s)));
}

void TMainForm::AcRenameUpdate()
{
    const bool tree = TreeFocused();
    const bool grid = GridFocused() && ThumbView->CurrentIndex() >= 0;
    AcRename->setEnabled(PageControl->currentWidget() == TabGallery && (tree || grid));
}

void TMainForm::UpdateGalleryActions()
{
    if (FClosing || !ThumbView)
        return;
    AcDeleteUpdate();
    AcRenameUpdate();
    // New folders go below the selected one.
    AcCreateFolder->setEnabled(!SysTreeView->CurrentPath().isEmpty());
}

void TMainForm::FrUrlScanLoadFile(const QString &fileName, const QString &source)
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
