// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

// The gallery's file commands on the file system. Nothing here ever replaces
// an existing file: a taken name is reported as Exists, and a failure leaves
// things as they were, with the system's reason in TFileResult::Error.
//
// How the gallery uses it (paths absolute, folders without trailing "/"):
//   rename one file   RenameFile(folder, thumb.FileName, typed)
//                     Done -> thumb.Rename(folder + "/" + r.NewName);
//                     NoChangeExt -> message with r.OldExtension;
//                     Exists -> "FileExists" message with r.NewName;
//                     Unchanged -> nothing; BadName/Failed -> r.Error or own text.
//   series rename     SeriesRename(folder, names in display order, pattern, start)
//                     rename the entries listed in Renamed (Index = position
//                     in the given names), also when Status is Failed.
//   delete files      MoveToTrash (Trash.h) per file; on NoTrash ask again,
//                     then DeleteFilePermanently. Drop the entry only when
//                     its result is Done.
//   delete a folder   TrashFolder(folder, protectedFolders) (ProtectedFolders.h;
//                     Protected, NoTrash and Failed leave it alone: folders
//                     are never deleted for good).
//   rename a folder   RenameFolder(folder, newName, protectedFolders)
//   move by drag      MoveFileTo(source, targetFolder, progress) per file:
//                     Done -> add the entry to the target list, drop it here;
//                     CopiedNotMoved -> add it there, keep it here;
//                     Exists -> skipped; Failed -> keep it.
//   create a folder   CreateFolder(parent, typed): Done and Exists both give
//                     r.Path to select.

enum class TFileStatus {
    Done,
    Unchanged,      // rename to the same name apart from letter case
    Exists,         // the name is taken (nothing changed); CreateFolder: the folder exists
    NoChangeExt,    // rename would change the extension
    BadName,        // refused by the name checks of FileNames.h
    BadNumber,      // series start number refused
    Protected,      // see ProtectedFolders.h
    NoTrash,        // no trash can take the file; Error says why
    CopiedNotMoved, // the copy is in place but the source could not be removed
    Failed,         // the system's reason in Error
};

struct TFileResult {
    TFileStatus Status = TFileStatus::Done;
    QString Error;        // the system's reason, where there is one
    QString NewName;      // rename: the name given or taken
    QString OldExtension; // rename: with its dot, for NoChangeExt
    QString Path;         // create folder: the folder; trash: where the item went

    bool Ok() const { return Status == TFileStatus::Done; }
};

QString SystemErrorText(int error);

// Gives `from` the name `to` only if nothing exists under `to` (atomically:
// renameat2 with RENAME_NOREPLACE, or link and unlink where the file system
// lacks it). Done, Exists or Failed; EXDEV shows as Failed with errno kept in
// `*error` when given.
TFileResult PlaceNoReplace(const QString &from, const QString &to, int *error = nullptr);

// Called while bytes are copied (across file systems); total is the file's size.
using TCopyProgress = std::function<void(qint64 done, qint64 total)>;

// Copies every byte from handle `in` (from its start) to handle `out`; false
// with errno set on a failure.
bool CopyFileData(int in, int out, const TCopyProgress &progress = {}, qint64 total = 0);

// One file in `folder` renamed to what the user typed (see PlanRename).
TFileResult RenameFile(const QString &folder, const QString &oldName, const QString &typed);

struct TRenamedFile {
    int Index = -1; // position in the names handed in
    QString OldName;
    QString NewName;
};

struct TSeriesResult {
    TFileStatus Status = TFileStatus::Done; // Done, BadName (pattern), BadNumber or Failed
    QString Error;
    QString FailedName; // the file whose rename failed
    std::vector<TRenamedFile> Renamed;
};

// Renames the files `names` of `folder` (in display order) after `pattern`
// with a running number from `startText`, keeping each extension. A taken
// name moves on to the next number; a file already named so (apart from
// letter case) keeps its name and uses its number. Stops at the first other
// failure.
TSeriesResult SeriesRename(const QString &folder, const QStringList &names, const QString &pattern,
                           const QString &startText);

// Moves the file to `targetFolder` under its own name, never replacing one
// there. Across file systems it is copied (progress reported), checked and
// placed, then the source removed; when that removal fails the result is
// CopiedNotMoved and both files exist.
TFileResult MoveFileTo(const QString &sourcePath, const QString &targetFolder, const TCopyProgress &progress = {});

// Creates `name` below `parent`, with any folders on the way.
TFileResult CreateFolder(const QString &parent, const QString &name);

// Removes a file for good; never a folder.
TFileResult DeleteFilePermanently(const QString &path);
