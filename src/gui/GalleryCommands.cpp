// SPDX-License-Identifier: GPL-3.0-or-later
// The Gallery page's file commands: create a folder, delete and rename files
// and folders. The file system work is the core's (FileOps, Trash,
// ProtectedFolders); here are the questions, the messages and the grid.
#include <algorithm>
#include <utility>
#include <vector>

#include <QFileInfo>

#include "app/Prompter.h"
#include "app/SettingsStore.h"
#include "download/DownloadQueue.h"
#include "dialogs/RenameForm.h"
#include "download/RunControl.h"
#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
#include "widgets/FolderTree.h"
#include "gui/GalleryFolders.h"
#include "gui/GalleryPage.h"
#include "lang/Babylon.h"
#include "util/FileOps.h"
#include "util/Trash.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString Fill(const QString &text, std::initializer_list<QString> values)
{
    return FillPlaceholders(text, u"%s", values);
}

QString ErrorCaption()
{
    return GetText(u"Error"_s, u"Fehler"_s);
}

QString ProtectedText(const QString &folder)
{
    return Fill(
        GetText(u"FolderProtected"_s, u"Der Ordner \"%s\" ist geschützt: Er wird weder gelöscht noch umbenannt."_s),
        {folder});
}

QString FolderExistsText(const QString &name)
{
    return Fill(GetText(u"FolderExists"_s, u"Es existiert bereits ein Ordner oder eine Datei mit dem Namen \"%s\"."_s),
                {name});
}

QString BadNameText(const QString &name)
{
    return Fill(GetText(u"BadFileName"_s, u"\"%s\" ist kein gültiger Name.\\nNamen dürfen nicht leer sein, nicht "
                                          u"mit \".\" beginnen und kein \"/\" enthalten."_s),
                {name});
}

// The display index of the entry named exactly so; `hint` is tried first.
int IndexOfName(const TThumbListView &grid, const QString &name, int hint)
{
    if (hint >= 0 && hint < grid.Count() && grid.FileNameAt(hint) == name)
        return hint;
    for (int i = 0; i < grid.Count(); ++i)
        if (grid.FileNameAt(i) == name)
            return i;
    return -1;
}

} // namespace

void TGalleryPage::ShowError(const QString &caption, const QString &text)
{
    FPrompter.Message(caption, text, IPrompter::Icon::Error, IPrompter::Buttons::Ok);
}

TProtectedFolders TGalleryPage::OwnFolders() const
{
    TProtectedFolders own;
    own.ProgramFolder = ProgramFolder();
    own.SettingsFolder = QFileInfo(FStore.FileName()).absolutePath();
    // The folder a running download writes into, only while it does.
    if (FRun.RunActive() || FRun.AutoDownloading())
        own.DownloadTarget = FQueue.Directory();
    return own;
}

void TGalleryPage::AcCreateFolderExecute()
{
    const QString parent = SysTreeView->CurrentPath();
    if (parent.isEmpty())
        return;
    QString name;
    if (!FPrompter.InputQuery(GetText(u"NewFolder"_s, u"Neuer Ordner"_s),
                               GetText(u"NewFolderName"_s, u"Name des neuen Ordners:"_s), name))
        return;
    const TFileResult result = CreateFolder(parent, name);
    switch (result.Status) {
    case TFileStatus::Done:
    case TFileStatus::Exists:
        // Selecting it loads it into the grid.
        SysTreeView->SetPath(result.Path);
        break;
    case TFileStatus::BadName:
        ShowError(GetText(u"NewFolder"_s, u"Neuer Ordner"_s),
                  Fill(GetText(u"BadFolderName"_s,
                               u"\"%s\" ist kein gültiger Ordnername.\\nDer Name darf nicht leer sein, nicht mit "
                               u"\"/\" beginnen und keine Teile \".\" oder \"..\" enthalten."_s),
                       {name}));
        break;
    default:
        ShowError(GetText(u"NewFolder"_s, u"Neuer Ordner"_s),
                  Fill(GetText(u"CreateFolderFailed"_s, u"Der Ordner \"%s\" konnte nicht erstellt werden:\\n%s"_s),
                       {name, result.Error}));
        break;
    }
}

void TGalleryPage::ThumbViewDelKeyPressed()
{
    AcDeleteExecute();
}

void TGalleryPage::AcDeleteExecute()
{
    if (TreeFocused())
        DeleteFolder();
    else if (GridFocused() && ThumbView->SelectedCount() > 0)
        DeleteThumbs();
}

void TGalleryPage::DeleteThumbs()
{
    const IPrompter::Answer answer = FPrompter.Message(
        GetText(u"Confirm"_s, u"Bestätigen"_s), GetText(u"DelFiles"_s, u"Markierte Datei(en) wirklich löschen?"_s),
        IPrompter::Icon::Warning, IPrompter::Buttons::YesNo);
    if (answer == IPrompter::Answer::Yes) {
        // From the bottom up, so that the indexes above stay valid; names are
        // checked again because the folder scan may add entries meanwhile.
        const QString folder = ThumbView->Folder();
        std::vector<std::pair<int, QString>> selected;
        for (int i = ThumbView->Count() - 1; i >= 0; --i)
            if (ThumbView->IsSelected(i))
                selected.emplace_back(i, ThumbView->FileNameAt(i));
        auto drop = [this](const std::pair<int, QString> &entry) {
            if (const int index = IndexOfName(*ThumbView, entry.second, entry.first); index >= 0)
                ThumbView->DeleteThumb(index);
        };
        QStringList failed;
        std::vector<std::pair<int, QString>> noTrash;
        QStringList noTrashLines;
        for (const auto &entry : selected) {
            const TFileResult result = MoveToTrash(folder + entry.second);
            if (result.Ok()) {
                drop(entry);
            } else if (result.Status == TFileStatus::NoTrash) {
                noTrash.push_back(entry);
                noTrashLines.append(NameWithReason(entry.second, result));
            } else {
                failed.append(NameWithReason(entry.second, result));
            }
        }
        if (!noTrash.empty() &&
            FPrompter.Message(
                GetText(u"Confirm"_s, u"Bestätigen"_s),
                Fill(GetText(u"DelNoTrash"_s, u"Diese Dateien können nicht in den Papierkorb verschoben werden:\\n%s"
                                              u"\\n\\nSollen sie endgültig gelöscht werden? Das lässt sich nicht "
                                              u"rückgängig machen."_s),
                     {NameList(noTrashLines)}),
                IPrompter::Icon::Warning, IPrompter::Buttons::YesNo) == IPrompter::Answer::Yes) {
            for (const auto &entry : noTrash) {
                const TFileResult result = DeleteFilePermanently(folder + entry.second);
                if (result.Ok())
                    drop(entry);
                else
                    failed.append(NameWithReason(entry.second, result));
            }
        }
        if (!failed.isEmpty())
            ShowError(ErrorCaption(),
                      Fill(GetText(u"DelFilesFailed"_s, u"Diese Dateien konnten nicht gelöscht werden:\\n%s"_s),
                           {NameList(failed)}));
        UpdateGalleryActions();
        // The viewer moves on to the entry that took the first deleted one's place.
        if (!selected.empty() && ThumbView->Count() > 0) {
            FrViewer->SetItemIndex(std::min(selected.back().first, ThumbView->Count() - 1));
            return;
        }
    }
    FrViewer->ClearImage();
}

void TGalleryPage::DeleteFolder()
{
    const QString folder = SysTreeView->CurrentPath();
    if (folder.isEmpty())
        return;
    const TProtectedFolders own = OwnFolders();
    if (IsProtectedFolder(folder, own)) {
        ShowError(ErrorCaption(), ProtectedText(folder));
        return;
    }
    if (FPrompter.Message(GetText(u"Confirm"_s, u"Bestätigen"_s),
                           Fill(GetText(u"DelFolder"_s, u"Den Ordner \"%s\" mit allem, was er enthält, in den "
                                                        u"Papierkorb verschieben?"_s),
                                {folder}),
                           IPrompter::Icon::Warning, IPrompter::Buttons::YesNo) != IPrompter::Answer::Yes)
        return;
    // The grid lets go of the folder's cache file and ends its scan.
    ThumbView->CloseFolder();
    FrViewer->ClearImage();
    const TFileResult result = TrashFolder(folder, own);
    if (result.Status == TFileStatus::Protected)
        ShowError(ErrorCaption(), ProtectedText(folder));
    else if (!result.Ok())
        ShowError(ErrorCaption(),
                  Fill(GetText(u"DelFolderFailed"_s,
                               u"Der Ordner \"%s\" konnte nicht in den Papierkorb verschoben werden:\\n%s"_s),
                       {folder, result.Error}));
    if (QFileInfo(folder).isDir())
        LoadGalleryFolder();
    else
        SysTreeView->SetPath(QFileInfo(folder).absolutePath());
}

void TGalleryPage::AcRenameExecute()
{
    if (!TreeFocused()) {
        RenameThumbs();
        return;
    }
    const QString folder = SysTreeView->CurrentPath();
    if (folder.isEmpty())
        return;
    // Refused before the user types a name in vain.
    if (IsProtectedFolder(folder, OwnFolders())) {
        ShowError(GetText(u"Rename"_s, u"Umbenennen"_s), ProtectedText(folder));
        return;
    }
    ThumbView->CloseFolder();
    SysTreeView->EditCurrent();
}

void TGalleryPage::SysTreeViewEditing()
{
    // The folder's cache file must not be open while it is renamed.
    ThumbView->CloseFolder();
    FrViewer->ClearImage();
}

void TGalleryPage::SysTreeViewRename(const QString &folder, const QString &newName)
{
    if (newName == QFileInfo(folder).fileName())
        return;
    const QString caption = GetText(u"Rename"_s, u"Umbenennen"_s);
    const TFileResult result = RenameFolder(folder, newName, OwnFolders());
    switch (result.Status) {
    case TFileStatus::Done:
        SysTreeView->SetPath(result.Path);
        break;
    case TFileStatus::Protected:
        ShowError(caption, ProtectedText(folder));
        break;
    case TFileStatus::Exists:
        ShowError(caption, FolderExistsText(newName));
        break;
    case TFileStatus::BadName:
        ShowError(caption, BadNameText(newName));
        break;
    default:
        ShowError(caption, Fill(GetText(u"RenameFailed"_s, u"\"%s\" konnte nicht umbenannt werden:\\n%s"_s),
                                {QFileInfo(folder).fileName(), result.Error}));
        break;
    }
}

void TGalleryPage::SysTreeViewEditingEnded()
{
    // A cancelled or refused edit shows the folder again; a renamed one is
    // shown already.
    if (!ThumbView->List() || ThumbView->Folder().isEmpty())
        LoadGalleryFolder();
}

void TGalleryPage::RenameThumbs()
{
    const int selected = ThumbView->SelectedCount();
    if (selected > 1) {
        // The selection in display order; the entries are looked up by name
        // when renamed, as the grid may change while the dialog is open.
        QStringList names;
        for (int i = 0; i < ThumbView->Count(); ++i) {
            if (ThumbView->IsSelected(i))
                names.append(ThumbView->FileNameAt(i));
        }
        const QString folder = ThumbView->Folder();
        TRenameForm form(this, FPrompter);
        form.SetFiles(folder, names, [&](int index, const QString &newName) {
            if (ThumbView->Folder() != folder)
                return;
            const int at = IndexOfName(*ThumbView, names.at(index), -1);
            if (TThumb *thumb = at >= 0 ? ThumbView->ThumbAt(at) : nullptr)
                thumb->Rename(folder + newName);
        });
        form.exec();
        return;
    }
    const TThumb *thumb = ThumbView->CurrentThumb();
    if (selected != 1 || !thumb)
        return;
    const QString caption = GetText(u"Rename"_s, u"Umbenennen"_s);
    const QString folder = ThumbView->Folder();
    const QString oldName = thumb->FileName;
    const int oldIndex = ThumbView->CurrentIndex();
    QString typed = oldName;
    if (!FPrompter.InputQuery(caption, GetText(u"NewFileName"_s, u"Bitte neuen Dateinamen angeben:"_s), typed))
        return;
    // The grid may have changed while the question was open.
    const int index = IndexOfName(*ThumbView, oldName, oldIndex);
    if (index < 0 || ThumbView->Folder() != folder)
        return;
    const TFileResult result = RenameFile(folder.chopped(1), oldName, typed);
    switch (result.Status) {
    case TFileStatus::Done:
        ThumbView->ThumbAt(index)->Rename(folder + result.NewName);
        break;
    case TFileStatus::Unchanged:
        break;
    case TFileStatus::NoChangeExt:
        ShowError(caption,
                  Fill(GetText(u"NoChangeExt"_s, u"Die Dateinamenserweiterung \"%s\"\\ndarf nicht geändert werden."_s),
                       {result.OldExtension}));
        break;
    case TFileStatus::Exists:
        ShowError(caption, Fill(GetText(u"FileExists"_s, u"Es existiert bereits eine Datei mit dem Namen \"%s\"."_s),
                                {result.NewName}));
        break;
    case TFileStatus::BadName:
        ShowError(caption, BadNameText(result.NewName.isEmpty() ? typed : result.NewName));
        break;
    default:
        ShowError(caption, Fill(GetText(u"RenameFailed"_s, u"\"%s\" konnte nicht umbenannt werden:\\n%s"_s),
                                {oldName, result.Error}));
        break;
    }
}
