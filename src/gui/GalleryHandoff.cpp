// SPDX-License-Identifier: GPL-3.0-or-later
// The Gallery page and other programs: the clipboard, "open with" and the
// file manager.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#ifdef LUMIGRAB_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#include "app/DesktopApps.h"
#include "app/Prompter.h"
#include "gallery/ThumbDrag.h"
#include "gallery/ThumbListView.h"
#include "gui/GalleryPage.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The action is parented to owner for its lifetime but added to grid, so its shortcuts fire only
// there; callers may also place it in a menu.
QAction *GridAction(QWidget *grid, QObject *owner, const QString &name, const QString &text,
                    const QList<QKeySequence> &keys)
{
    auto *action = new QAction(text, owner);
    action->setObjectName(name);
    action->setShortcuts(keys);
    // Only while the grid has the focus: line edits keep their own Ctrl+C.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(action);
    return action;
}

} // namespace

void TGalleryPage::BuildHandoffActions()
{
    AcCopyFiles = GridAction(ThumbView, this, u"AcCopyFiles"_s, u"Dateien &kopieren"_s, {QKeySequence::Copy});
    AcCutFiles = GridAction(ThumbView, this, u"AcCutFiles"_s, u"Dateien &ausschneiden"_s, {QKeySequence::Cut});
    // Shift with Return and Shift with the keypad's Enter both open the current file with the
    // default program.
    MenPopOpenDefault = GridAction(ThumbView, this, u"MenPopOpenDefault"_s, u"Mit &Standardprogramm öffnen"_s,
                                   {QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)});
    // This item and the submenu get no shortcut and are not added to the grid, so they are reached
    // only through the popup.
    MenPopShowInFolder = new QAction(u"Im &Dateimanager zeigen"_s, this);
    MenPopShowInFolder->setObjectName(u"MenPopShowInFolder"_s);
    MenPopOpenWith = new QMenu(u"Öffnen &mit"_s, PopupThumbs);
    MenPopOpenWith->setObjectName(u"MenPopOpenWith"_s);
    // The submenu and the action that shows it in the popup carry the same object name.
    MenPopOpenWith->menuAction()->setObjectName(u"MenPopOpenWith"_s);

    // After the viewer's items, before rename and delete.
    QAction *before = PopupThumbs->findChild<QAction *>(u"N1"_s);
    // Each insert goes before N1, so the popup lists Open with, default program, file manager, a
    // separator, Cut and Copy, in that order, ahead of rename and delete; if N1 is absent, before
    // is null and Qt appends them at the end.
    PopupThumbs->insertMenu(before, MenPopOpenWith);
    PopupThumbs->insertActions(before, {MenPopOpenDefault, MenPopShowInFolder});
    PopupThumbs->insertSeparator(before);
    PopupThumbs->insertActions(before, {AcCutFiles, AcCopyFiles});

    connect(AcCopyFiles, &QAction::triggered, this, &TGalleryPage::AcCopyFilesExecute);
    connect(AcCutFiles, &QAction::triggered, this, &TGalleryPage::AcCutFilesExecute);
    connect(MenPopOpenDefault, &QAction::triggered, this, &TGalleryPage::MenPopOpenDefaultClick);
    connect(MenPopShowInFolder, &QAction::triggered, this, &TGalleryPage::MenPopShowInFolderClick);
    // The submenu is rebuilt each time it is about to open, so its programs always match the
    // current entry.
    connect(MenPopOpenWith, &QMenu::aboutToShow, this, &TGalleryPage::MenPopOpenWithAboutToShow);
}

QString TGalleryPage::CurrentPath() const
{
    const TThumb *thumb = ThumbView->CurrentThumb();
    // Empty when the grid has no current entry; every handler below returns early on that.
    return thumb ? ThumbView->Folder() + thumb->FileName : QString();
}

void TGalleryPage::PutFilesOnClipboard(bool cut)
{
    // Cut and copy take the whole selection, not only the current entry; with nothing selected the
    // clipboard keeps what it had.
    const QStringList paths = ThumbView->SelectedPaths();
    if (paths.isEmpty())
        return;
    // release() hands the mime data to the clipboard, which takes ownership of it.
    QGuiApplication::clipboard()->setMimeData(FileClipboardData(paths, cut).release());
}

void TGalleryPage::AcCopyFilesExecute()
{
    PutFilesOnClipboard(false);
}

void TGalleryPage::AcCutFilesExecute()
{
    PutFilesOnClipboard(true);
}

void TGalleryPage::MenPopOpenWithAboutToShow()
{
    // Cleared first so programs offered for an earlier file disappear.
    MenPopOpenWith->clear();
    const QString path = CurrentPath();
    if (path.isEmpty())
        return;
    const QList<TDesktopEntry> apps = AppsForFile(path, ReadDesktopApps());
    for (const TDesktopEntry &app : apps) {
        QString name = app.Name.isEmpty() ? app.Id : app.Name;
        // Doubling "&" keeps a name such as "A & B" from being read as a mnemonic; it still shows
        // as "A & B".
        QAction *item = MenPopOpenWith->addAction(name.replace(u'&', u"&&"_s));
        item->setObjectName(u"OpenWith:"_s + app.Id);
        if (!app.Icon.isEmpty())
            item->setIcon(QIcon::fromTheme(app.Icon));
        // app and path are captured by value, so the item opens the file the menu was built for
        // even if the current entry changes.
        connect(item, &QAction::triggered, this, [this, app, path] { OpenWith(app, path); });
    }
    if (apps.isEmpty())
        MenPopOpenWith->addAction(GetText(u"NoApplications"_s, u"Kein Programm gefunden"_s))->setEnabled(false);
}

void TGalleryPage::OpenWith(const TDesktopEntry &app, const QString &path)
{
    QString error;
    // LaunchApp fills error only on failure, and that text is shown as is.
    if (!LaunchApp(app, path, error))
        ShowError(GetText(u"Error"_s, u"Fehler"_s), error);
}

void TGalleryPage::MenPopOpenDefaultClick()
{
    const QString path = CurrentPath();
    if (path.isEmpty())
        return;
    const QList<TDesktopEntry> apps = AppsForFile(path, ReadDesktopApps());
    if (apps.isEmpty()) {
        // The desktop's own opener may know more (a portal, a browser).
        FPrompter.OpenUrl(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        return;
    }
    // The first program AppsForFile lists counts as the default.
    OpenWith(apps.front(), path);
}

void TGalleryPage::MenPopShowInFolderClick()
{
    const QString path = CurrentPath();
    if (path.isEmpty())
        return;
    // Computed before the bus call so the fallback in the reply handler can capture it.
    const QString folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString(QUrl::FullyEncoded);
#ifdef LUMIGRAB_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The file manager selects the file in its folder; without one the
        // folder opens the usual way.
        QDBusMessage call =
            QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                           u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        // The file's URL goes as a one-item list, followed by an empty string argument.
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        // asyncCall does not block the window; the watcher, parented to the page, reports the
        // reply later.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
            // deleteLater only schedules deletion, so isError can still be read below.
            watcher->deleteLater();
            if (watcher->isError())
                FPrompter.OpenUrl(folder);
        });
        // Returning here keeps the folder from opening as well when the file manager answers.
        return;
    }
#endif
    // Reached when D-Bus support is not built in or no session bus is connected.
    FPrompter.OpenUrl(folder);
}
