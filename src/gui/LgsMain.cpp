// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LgsMain.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ExcludedLinksFile.h"
#include "app/Folders.h"
#include "app/HintMessage.h"
#include "app/Prompter.h"
#include "app/SettingsStore.h"
#include "dialogs/ExclLinksForm.h"
#include "dialogs/FileTypesForm.h"
#include "dialogs/InfoForm.h"
#include "dialogs/OptionsForm.h"
#include "dialogs/SelDownForm.h"
#include "download/RunControl.h"
#include "widgets/ContextMenuKey.h"
#include "widgets/DialogFilter.h"
#include "gui/GalleryPage.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FolderTree.h"
#include "widgets/FormPositions.h"
#include "gui/HelpWindow.h"
#include "gui/LastImageView.h"
#include "widgets/NavBar.h"
#include "widgets/Pictures.h"
#include "widgets/TranslateForm.h"
#include "gui/ScanPage.h"
#include "gui/UrlScanFrame.h"
#include "scan/UrlScan.h"
#include "lang/Babylon.h"
#include "update/VersionCheck.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSideBarWidth = 169;

QAction *NewAction(QObject *parent, const QString &name, const QString &text,
                   const QKeySequence &shortcut = QKeySequence())
{
    auto *action = new QAction(text, parent);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

} // namespace

TMainForm::TMainForm(TSettingsStore &store, TRunControl &run, TFrUrlScan &scan, TDownloadQueue &queue,
                     IPrompter &prompter, QWidget *parent, std::optional<TExcludedLinksFile> exclFile)
    : QMainWindow(parent), FStore(store), FRun(run), FScan(scan), FQueue(queue), FPrompter(prompter),
      FExclFile(exclFile ? *exclFile : TExcludedLinksFile::ForProgram())
{
    FormCreate();
}

TMainForm::~TMainForm()
{
    disconnect(qApp, nullptr, this, nullptr);
    // The run outlives the window: it must not ask it for the gallery's folder.
    FRun.SetGalleryFolderProvider({});
    FRun.SetSettings(nullptr);
    TabGallery->CloseFolder();
    // The windows go first: they show the crawler's tree and the queue.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void TMainForm::FormCreate()
{
    setObjectName(u"MainForm"_s);
    setWindowTitle(u"Lumigrab"_s);
    // Room for the grid and both lists on a first start; the screen bounds it.
    QSize size(1200, 820);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);

    BuildActions();
    BuildMenu();
    new TContextMenuKey(this);
    auto *split = Named(new QSplitter(Qt::Horizontal, this), u"NavSplitter"_s);
    FNavBar = Named(new TNavBar(split), u"NavBar"_s);
    PageControl = Named(new QTabWidget(split), u"PageControl"_s);
    split->addWidget(FNavBar);
    split->addWidget(PageControl);
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
    setCentralWidget(split);
    BuildSideBar();
    const TGalleryActions galleryActions{AcCreateFolder, AcDelete, AcRename};
    TabGallery =
        Named(new TGalleryPage(FSettings, FStore, FRun, FQueue, FPrompter, galleryActions), u"TabGallery"_s, 1);
    TabScan = Named(new TScanPage(FRun, FScan, FQueue), u"TabScan"_s, 1);
    PageControl->addTab(TabGallery, u"Galerie"_s);
    if (auto *view = menuBar()->findChild<QMenu *>(u"MenView"_s)) {
        view->addSeparator();
        view->addAction(TabGallery->ViewerInPaneAction());
    }
    PageControl->addTab(TabScan, u"Scan"_s);
    BuildStatusBar();

    // Own texts first: the settings fill the address box afterwards.
    TranslateForm(*this, true);
    // Wide enough for the side bar's texts in this language, but never more
    // than two fifths of the window: on a small screen (or at a large scale
    // factor) the texts are elided instead of the window growing.
    const int side = std::clamp(FNavBar->FullWidth(), kSideBarWidth, std::max(kSideBarWidth, width() * 2 / 5));
    split->setSizes({side, width() - side});
    FPanel0->SetFullText(GetText(u"Init"_s, u"Initialisiere v"_s) + QString::fromLatin1(kVersion));

    TranslateForm(TabScan->PageTree(), true);

    FScan.SetScanListOnly(true);
    FScan.SetAgent(QByteArray("Lumigrab v") + kVersion);
    FScan.SetAutoLoadFiles(false);

    CreateDialogs();
    ConnectCore();
    FRun.SetSettings(&FSettings);
    TabScan->SetUrlHistory(FRun.MRUList());
    connect(&FSettings, &TSettings::Changed, this, &TMainForm::UpdateDownloadTarget);
    FRun.SetExcludedList(FExclFile.Load());

    AcScanViewExecute();
    TabScan->FocusAddress();

    // Centred unless positions were kept.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RestoreFormPositions(*this, FStore);

    LastImg->SetPicture(DefaultLastImage());
    TabGallery->OpenStartFolder(FSettings.Values().LastDir);
    UpdateDownloadTarget();
}

void TMainForm::BuildActions()
{
    AcCreateFolder = NewAction(this, u"AcCreateFolder"_s, u"Ordner erstellen"_s);
    AcEditCut = NewAction(this, u"AcEditCut"_s, u"&Ausschneiden"_s, QKeySequence::Cut);
    AcEditCopy = NewAction(this, u"AcEditCopy"_s, u"&Kopieren"_s, QKeySequence::Copy);
    AcEditPaste = NewAction(this, u"AcEditPaste"_s, u"&Einfügen"_s, QKeySequence::Paste);
    AcDelete = NewAction(this, u"AcDelete"_s, u"Löschen"_s);
    AcRename = NewAction(this, u"AcRename"_s, u"Umbenennen"_s);
    // The gallery's commands come with the gallery.
    connect(AcEditCut, &QAction::triggered, this, &TMainForm::AcEditCutExecute);
    connect(AcEditCopy, &QAction::triggered, this, &TMainForm::AcEditCopyExecute);
    connect(AcEditPaste, &QAction::triggered, this, &TMainForm::AcEditPasteExecute);
    connect(qApp, &QApplication::focusChanged, this, &TMainForm::UpdateEditActions);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::UpdateEditActions);
    for (QAction *action : {AcCreateFolder, AcEditCut, AcEditCopy, AcEditPaste, AcDelete, AcRename}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setEnabled(false);
    }
    // F2 renames wherever the focus is in the window, as in file managers.
    AcRename->setShortcut(QKeySequence(Qt::Key_F2));
    AcRename->setShortcutContext(Qt::WindowShortcut);
    // The pages by number, as tabs are switched in browsers and file managers.
    AcScanView = NewAction(this, u"AcScanView"_s, u"Scan"_s, QKeySequence(Qt::CTRL | Qt::Key_1));
    AcGalleryView = NewAction(this, u"AcGalleryView"_s, u"Galerie"_s, QKeySequence(Qt::CTRL | Qt::Key_2));
    FViewGroup = new QActionGroup(this);
    for (QAction *action : {AcScanView, AcGalleryView}) {
        action->setCheckable(true);
        FViewGroup->addAction(action);
    }
    connect(AcScanView, &QAction::triggered, this, &TMainForm::AcScanViewExecute);
    connect(AcGalleryView, &QAction::triggered, this, &TMainForm::AcGalleryViewExecute);

    MenFileExit = NewAction(this, u"MenFileExit"_s, u"&Beenden"_s, QKeySequence(u"Ctrl+Q"_s));
    MenHelpHelp = NewAction(this, u"MenHelpHelp"_s, u"&Hilfe"_s, QKeySequence(Qt::Key_F1));
    MenHelpContent = NewAction(this, u"MenHelpContent"_s, u"Inhalt..."_s);
    MenHelpIndex = NewAction(this, u"MenHelpIndex"_s, u"Index..."_s);
    MenHelpWeb = NewAction(this, u"MenHelpWeb"_s, u"&WebSite && Support"_s);
    MenHelpVersionCheck = NewAction(this, u"MenHelpVersionCheck"_s, u"Auf neue &Version prüfen..."_s);
    MenHelpAbout = NewAction(this, u"MenHelpAbout"_s, u"&Info..."_s);
    connect(MenFileExit, &QAction::triggered, this, &TMainForm::MenFileExitClick);
    connect(MenHelpHelp, &QAction::triggered, this, &TMainForm::MenHelpHelpClick);
    connect(MenHelpContent, &QAction::triggered, this, &TMainForm::MenHelpContentClick);
    connect(MenHelpIndex, &QAction::triggered, this, &TMainForm::MenHelpIndexClick);
    connect(MenHelpWeb, &QAction::triggered, this, &TMainForm::MenHelpWebClick);
    connect(MenHelpVersionCheck, &QAction::triggered, this, &TMainForm::MenHelpVersionCheckClick);
    connect(MenHelpAbout, &QAction::triggered, this, &TMainForm::MenHelpAboutClick);
}

void TMainForm::BuildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"ToolbarMenu"_s);
    QMenu *file = Named(bar->addMenu(u"&Datei"_s), u"MenFile"_s);
    file->addAction(AcCreateFolder);
    file->addSeparator();
    file->addAction(MenFileExit);
    QMenu *edit = Named(bar->addMenu(u"&Bearbeiten"_s), u"MenEdit"_s);
    edit->addActions({AcEditCut, AcEditCopy, AcEditPaste});
    edit->addSeparator();
    edit->addActions({AcDelete, AcRename});
    QMenu *view = Named(bar->addMenu(u"&Ansicht"_s), u"MenView"_s);
    view->addActions({AcScanView, AcGalleryView});
    QMenu *help = Named(bar->addMenu(u"&Hilfe"_s), u"MenHelp"_s);
    help->addActions({MenHelpHelp, MenHelpContent, MenHelpIndex});
    help->addSeparator();
    help->addActions({MenHelpWeb, MenHelpVersionCheck});
    help->addSeparator();
    help->addAction(MenHelpAbout);
}

void TMainForm::BuildSideBar()
{
    TNavBarGroup *view = FNavBar->AddGroup(u"NavBarGroup1"_s, u"Ansicht"_s);
    view->AddAction(AcScanView);
    view->AddAction(AcGalleryView);

    NavBarGroup2 = FNavBar->AddGroup(u"NavBarGroup2"_s, u"Einstellungen"_s);
    connect(NavBarGroup2->AddItem(u"NavItemSelDownPath"_s, u"Download-Ziel"_s), &QToolButton::clicked, this,
            &TMainForm::NavItemSelDownPathClick);
    connect(NavBarGroup2->AddItem(u"NavItemFileTypes"_s, u"Dateitypen"_s), &QToolButton::clicked, this,
            &TMainForm::NavItemFileTypesClick);
    connect(NavBarGroup2->AddItem(u"NavItemScanOptions"_s, u"Scan-Optionen"_s), &QToolButton::clicked, this,
            &TMainForm::NavItemScanOptionsClick);
    connect(NavBarGroup2->AddItem(u"NavItemExcludedLinks"_s, u"Ausgeschlossene Links"_s), &QToolButton::clicked, this,
            &TMainForm::NavItemExcludedLinksClick);
    connect(NavBarGroup2->AddItem(u"NavItemBatch"_s, u"URL-Liste verwenden"_s), &QToolButton::clicked, this,
            &TMainForm::NavItemBatchClick);

    NavBarGroup3 = FNavBar->AddGroup(u"NavBarGroup3"_s, u"Funktionen"_s);
    NavBarGroup3->AddAction(AcCreateFolder);
    NavBarGroup3->AddAction(AcDelete);
    NavBarGroup3->AddAction(AcRename);

    TNavBarGroup *last = FNavBar->AddGroup(u"NavBarGroup5"_s, u"Letztes Bild"_s);
    LastImg = new TLastImageView;
    last->SetControl(LastImg);

    TNavBarGroup *legend = FNavBar->AddGroup(u"NavBarGroup6"_s, u"Legende"_s);
    struct TLegend {
        const char16_t *name;
        const char16_t *caption;
        TDownloadState state;
        const char16_t *key;
        const char16_t *text;
    };
    static const TLegend items[] = {
        {u"NBLLoadOK", u"Datei geladen", dsLoadOK, u"InfoDSLoadOK",
         u"Download erfolgreich.\\nDie Datei wurde erfolgreich geladen, oder existierte bereits."},
        {u"NBLLoadFail", u"Download abgebrochen", dsLoadFail, u"InfoDSLoadFail",
         u"Download fehlgeschlagen.\\nBeim Download ist ein Fehler aufgetreten. Vielleicht\\nexistierte die Datei "
         u"nicht mehr? Vielleicht wurde\\nder Download auch manuell abgebrochen."},
        {u"BNLWaiting", u"In Warteschlange.", dsWaiting, u"InfoDSWaiting",
         u"Für Download vorgemerkt.\\nSobald ein Download-Prozess verfügbar ist, wird die\\nDatei automatisch "
         u"heruntergeladen."},
        {u"NBLLoading", u"Wird geladen...", dsLoading, u"InfoDSLoading",
         u"Download läuft.\\nSie können den Download mit einem Doppelklick auf die\\nentsprechende Zeile abbrechen."},
        {u"NBLImmediate", u"Sofort downloaden!", dsImmediate, u"InfoDSImmediate",
         u"Für bevorzugten Download vorgemerkt.\\nDownload mit Priorität. Diese Datei wird als eine der nächsten "
         u"geladen.\\nAuch, wenn sie ganz unten in der Liste steht."},
        {u"NBLSkipped", u"Zu klein, übersprungen", dsSkipped, u"InfoDSSkipped",
         u"Übersprungen.\\nDas Bild war kleiner als die Mindestgröße der Scan-Optionen\\nund wurde nicht "
         u"behalten."},
    };
    for (const TLegend &item : items) {
        TNavBarItem *button =
            legend->AddItem(QString::fromUtf16(item.name), QString::fromUtf16(item.caption), StateIcon(item.state));
        const QString key = QString::fromUtf16(item.key);
        const QString text = QString::fromUtf16(item.text);
        connect(button, &QToolButton::clicked, this,
                [this, key, text] { ShowHintMessage(FPrompter, GetText(key, text)); });
    }
    legend->SetExpanded(false);
}

void TMainForm::BuildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(u"StatusBar"_s);
    bar->setSizeGripEnabled(true);
    FPanel0 = new TElidedLabel(bar);
    FPanel0->setMinimumWidth(250);
    auto *panel1 = new QWidget(bar);
    auto *panel1Layout = new QHBoxLayout(panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    FPanel1 = new QLabel(panel1);
    FPanel1->setTextFormat(Qt::PlainText);
    ProgressBar = Named(new QProgressBar(panel1), u"ProgressBar"_s);
    ProgressBar->setTextVisible(false);
    ProgressBar->setMaximumHeight(bar->fontMetrics().height());
    ProgressBar->hide();
    panel1Layout->addWidget(FPanel1);
    panel1Layout->addWidget(ProgressBar);
    panel1->setMinimumWidth(140);
    FPanel2 = new QLabel(bar);
    FPanel3 = new QLabel(bar);
    for (QLabel *panel : {FPanel2, FPanel3}) {
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumWidth(150);
    }
    bar->addWidget(FPanel0, 1);
    bar->addWidget(panel1);
    bar->addWidget(FPanel2);
    bar->addWidget(FPanel3);
}

void TMainForm::CreateDialogs()
{
    FOptionsForm = new TOptionsForm(this);
    FFileTypesForm = new TFileTypesForm(this, FPrompter);
    FExclLinksForm = new TExclLinksForm(this, FPrompter);
    FInfoForm = new TInfoForm(this, FPrompter);
    const TAppSettings &values = FSettings.Values();
    FInfoForm->SetWebSiteUrl(EnglishLanguage() ? values.EnglishWebSite : values.GermanWebSite);
    FSelDownForm = new TSelDownForm(this, FStore);
    for (QWidget *form :
         std::initializer_list<QWidget *>{FOptionsForm, FFileTypesForm, FExclLinksForm, FSelDownForm, FInfoForm})
        TranslateForm(*form, true);
}

void TMainForm::ConnectCore()
{
    FRun.SetGalleryFolderProvider([this] { return TabGallery->GalleryFolder(); });
    connect(&FRun, &TRunControl::BatchProgressChanged, FPanel1, &QLabel::setText);
    connect(&FScan, &TFrUrlScan::OnProgress, this, &TMainForm::FrUrlScanProgress);
    connect(&FQueue, &TDownloadQueue::FilesPanelChanged, this, &TMainForm::UpdateFilesPanel);
    connect(&FQueue, &TDownloadQueue::PictureKept, LastImg, &TLastImageView::LoadFile);
    connect(PageControl, &QTabWidget::currentChanged, this, &TMainForm::PageControlChange);
    connect(TabGallery, &TGalleryPage::FolderOpened, FPanel0, &TElidedLabel::SetFullText);
    connect(TabGallery, &TGalleryPage::Progress, this, &TMainForm::ShowProgress);
    connect(TabGallery, &TGalleryPage::CommandsChanged, this, &TMainForm::UpdateEditActions);
    connect(TabGallery, &TGalleryPage::FolderOpened, this, &TMainForm::UpdateDownloadTarget);
    connect(TabScan, &TScanPage::TargetChangeRequested, this, &TMainForm::NavItemSelDownPathClick);
}

void TMainForm::UpdateDownloadTarget()
{
    const QString &downloadDir = FSettings.Values().DownloadDir;
    const bool gallery = downloadDir.isEmpty();
    TabScan->SetDownloadTarget(gallery ? TabGallery->GalleryFolder() : downloadDir, gallery);
}

void TMainForm::ShowProgress(int percent, bool now)
{
    if (percent < 0) {
        ProgressBar->hide();
        ProgressBar->setValue(0);
        return;
    }
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(percent);
    ProgressBar->show();
    if (now)
        ProgressBar->repaint();
}

void TMainForm::ShowFromOtherInstance()
{
    if (FClosing)
        return;
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TMainForm::AcScanViewExecute()
{
    PageControl->setCurrentWidget(TabScan);
    TabGallery->SetShown(false);
    NavBarGroup2->show();
    NavBarGroup3->hide();
    FHelpContext = kHelpScan;
    AcScanView->setChecked(true);
}

void TMainForm::AcGalleryViewExecute()
{
    PageControl->setCurrentWidget(TabGallery);
    TabGallery->SetShown(true);
    NavBarGroup2->hide();
    NavBarGroup3->show();
    FHelpContext = kHelpGallery;
    AcGalleryView->setChecked(true);
}

void TMainForm::PageControlChange()
{
    if (PageControl->currentWidget() == TabScan)
        AcScanViewExecute();
    else
        AcGalleryViewExecute();
}

QLineEdit *TMainForm::FocusedEdit() const
{
    QWidget *focus = QApplication::focusWidget();
    // An editable combo box keeps the focus for its text box.
    auto *combo = qobject_cast<QComboBox *>(focus);
    QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(focus);
    return edit && edit->window() == this ? edit : nullptr;
}

// The standard edit actions work on the text box that has the focus.
void TMainForm::UpdateEditActions()
{
    QLineEdit *edit = FocusedEdit();
    if (edit != FWatchedEdit) {
        if (FWatchedEdit)
            disconnect(FWatchedEdit, nullptr, this, nullptr);
        FWatchedEdit = edit;
        if (edit) {
            connect(edit, &QLineEdit::selectionChanged, this, &TMainForm::UpdateEditActions);
            connect(edit, &QLineEdit::textChanged, this, &TMainForm::UpdateEditActions);
        }
    }
    const bool selected = edit && edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal;
    const bool files = !edit && TabGallery && TabGallery->FilesForClipboard();
    AcEditCut->setEnabled((selected && !edit->isReadOnly()) || files);
    AcEditCopy->setEnabled(selected || files);
    AcEditPaste->setEnabled(edit && !edit->isReadOnly() && !QGuiApplication::clipboard()->text().isEmpty());
}

void TMainForm::AcEditCutExecute()
{
    if (QLineEdit *edit = FocusedEdit())
        edit->cut();
    else if (TabGallery && TabGallery->FilesForClipboard())
        TabGallery->PutFilesOnClipboard(true);
}

void TMainForm::AcEditCopyExecute()
{
    if (QLineEdit *edit = FocusedEdit())
        edit->copy();
    else if (TabGallery && TabGallery->FilesForClipboard())
        TabGallery->PutFilesOnClipboard(false);
}

void TMainForm::AcEditPasteExecute()
{
    if (QLineEdit *edit = FocusedEdit())
        edit->paste();
}

void TMainForm::MenFileExitClick()
{
    close();
}

void TMainForm::ShowHelp(int context)
{
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(FPrompter, this);
    FHelpWindow->ShowHelpContext(context);
}

void TMainForm::MenHelpHelpClick()
{
    ShowHelp(FHelpContext);
}

void TMainForm::MenHelpContentClick()
{
    ShowHelp(kHelpContents);
}

void TMainForm::MenHelpIndexClick()
{
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(FPrompter, this);
    FHelpWindow->ShowHelpIndex();
}

void TMainForm::MenHelpWebClick()
{
    const TAppSettings &values = FSettings.Values();
    FPrompter.OpenUrl(EnglishLanguage() ? values.EnglishWebSite : values.GermanWebSite);
}

void TMainForm::MenHelpVersionCheckClick()
{
    // The answer takes up to five seconds; the check is not started twice meanwhile.
    MenHelpVersionCheck->setEnabled(false);
    const TAppSettings &values = FSettings.Values();
    StartUpdateCheck(kVersion, EnglishLanguage() ? values.EnglishUpdateUrl : values.GermanUpdateUrl, FPrompter, this,
                     [this](TUpdateCheckResult) { MenHelpVersionCheck->setEnabled(true); });
}

void TMainForm::MenHelpAboutClick()
{
    FInfoForm->exec();
}

void TMainForm::NavItemSelDownPathClick()
{
    FSelDownForm->SetGalleryPath(TabGallery->GalleryFolder());
    FSelDownForm->SetDownloadDir(FSettings.Values().DownloadDir);
    if (FSelDownForm->exec() != QDialog::Accepted)
        return;
    FSettings.Change([this](TAppSettings &values) { values.DownloadDir = FSelDownForm->DownloadDir(); });
    FSettings.Save();
    UpdateDownloadTarget();
}

void TMainForm::NavItemScanOptionsClick()
{
    FOptionsForm->Fill(ScanOptionsOf(FSettings.Values()));
    FOptionsForm->FillNetwork(FSettings.Values().Network);
    if (FOptionsForm->exec() != QDialog::Accepted)
        return;
    FSettings.Change([this](TAppSettings &values) {
        SetScanOptions(values, FOptionsForm->Read());
        values.Network = FOptionsForm->ReadNetwork();
    });
    FSettings.Save();
}

void TMainForm::NavItemFileTypesClick()
{
    FFileTypesForm->SetFileTypes(FSettings.Values().AcceptFileExts);
    FFileTypesForm->SetCheckedFileTypes(FSettings.Values().FastExts);
    FFileTypesForm->exec();
    // The dialog has no Cancel: whatever was changed applies.
    FSettings.Change([this](TAppSettings &values) {
        values.AcceptFileExts = FFileTypesForm->FileTypes();
        values.FastExts = FFileTypesForm->CheckedFileTypes();
    });
    FSettings.Save();
}

void TMainForm::NavItemExcludedLinksClick()
{
    FExclLinksForm->SetLinks(FRun.ExcludedList());
    FExclLinksForm->exec();
    FRun.SetExcludedList(FExclLinksForm->Links());
}

void TMainForm::NavItemBatchClick()
{
    const QString filter = DialogFilter(GetText(u"OpenDlgFilter"_s, u"Textdateien|*.txt|Alle Dateien|*.*"_s));
    QFileDialog dialog(this);
    dialog.setObjectName(u"OpenDialog"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filter.split(u";;"_s));
    dialog.setDefaultSuffix(u"txt"_s);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    FRun.NavItemBatchClick(dialog.selectedFiles().constFirst());
}

void TMainForm::FrUrlScanProgress(int links, int, int goLinks, int)
{
    FPanel2->setText(FormatCounts(GetText(u"StatLinks"_s, u"Links: %d von %d"_s), links - goLinks, links));
    FQueue.UpdateFilesPanel();
}

void TMainForm::UpdateFilesPanel(int loaded, int of)
{
    FPanel3->setText(FormatCounts(GetText(u"StatFiles"_s, u"Dateien: %d von %d"_s), loaded, of));
}

void TMainForm::SaveAtClose()
{
    // Failures are ignored: the program ends either way.
    SaveFormPositions(*this, FStore);
    const QString folder = TabGallery->GalleryFolder();
    if (!folder.isEmpty())
        FSettings.Change([&folder](TAppSettings &values) { values.LastDir = folder; });
    FSettings.Save();
    FExclFile.Save(FRun.ExcludedList());
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (FCloseDone) {
        event->accept();
        Q_EMIT Finished();
        return;
    }
    if (FClosing) {
        event->ignore();
        return;
    }
    FClosing = true;
    setEnabled(false);
    const bool idle = FRun.FormCloseStop();
    SaveAtClose();
    FQueue.ClearFileList();
    TabGallery->Close();
    if (!idle) {
        // The run's aborted page fetch has still to report: the window goes
        // away now and closes once the run has ended.
        hide();
        connect(&FRun, &TRunControl::RunEnded, this, &QWidget::close,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        FCloseDone = true;
        event->ignore();
        return;
    }
    FCloseDone = true;
    event->accept();
    Q_EMIT Finished();
}
