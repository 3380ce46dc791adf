// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the grid's selected files onto a folder of the tree.
#include <memory>

#include <QDir>
#include <QMimeData>

#include "app/Prompter.h"
#include "gallery/ThumbDrag.h"
#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
#include "thumbs/FileMoveJob.h"
#include "widgets/FolderTree.h"
#include "gui/GalleryFolders.h"
#include "gui/GalleryPage.h"
#include "lang/Babylon.h"
#include "util/FileOps.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString ReportSection(const QString &heading, const QStringList &lines)
{
    return heading + u'\n' + NameList(lines);
}

} // namespace

bool TGalleryPage::AcceptsDrop(const QMimeData &mime, const QObject *source, const QString &folder) const
{
    // Only a drag of this window's grid: the drop moves the grid's selection,
    // so paths named by any other drag are never acted on.
    if (source != ThumbView || !ThumbView->List() || ThumbView->Folder().isEmpty() ||
        !mime.hasFormat(QString::fromLatin1(kThumbDragMimeType)))
        return false;
    return folder.isEmpty() || !SameFolder(folder, ThumbView->Folder());
}

void TGalleryPage::MoveSelectionTo(const QString &folder)
{
    const QString source = ThumbView->Folder();
    if (FMoveJob || folder.isEmpty() || source.isEmpty() || !ThumbView->List() || ThumbView->SelectedCount() == 0 ||
        SameFolder(folder, source))
        return;

    // The entries travel with their thumbnails: copied now, as the grid may
    // show another folder by the time their files have moved.
    FMove = {};
    FMove.Source = source;
    FMove.Target = QDir::cleanPath(folder);
    QStringList paths;
    // From the bottom up, the order in which the report names them.
    for (int i = ThumbView->Count() - 1; i >= 0; --i) {
        if (!ThumbView->IsSelected(i))
            continue;
        if (const TThumb *thumb = ThumbView->LoadedThumbAt(i)) {
            FMove.Thumbs.push_back(TThumb::CreateCopy(*thumb, nullptr));
            paths.append(source + thumb->FileName);
        }
    }
    if (paths.isEmpty())
        return;

    FMoveJob = new TFileMoveJob(paths, FMove.Target, this);
    connect(FMoveJob, &TFileMoveJob::Progress, this,
            [this](qint64 done, qint64 total) { Q_EMIT Progress(total > 0 ? int(done * 100 / total) : 0, false); });
    connect(FMoveJob, &TFileMoveJob::FileMoved, this, &TGalleryPage::MoveJobFileMoved);
    connect(FMoveJob, &TFileMoveJob::Finished, this, &TGalleryPage::MoveJobFinished);
    Q_EMIT Progress(0, false);
    FMoveJob->Start();
}

void TGalleryPage::MoveJobFileMoved(int index, const TFileResult &result)
{
    if (index < 0 || index >= int(FMove.Thumbs.size()))
        return;
    TThumb &thumb = *FMove.Thumbs[index];
    switch (result.Status) {
    case TFileStatus::Done:
    case TFileStatus::CopiedNotMoved:
        FMove.Moved.push_back(index);
        // A source that could not be removed keeps its entry here too.
        if (result.Status == TFileStatus::CopiedNotMoved) {
            FMove.Copied.append(thumb.FileName);
        } else if (SameFolder(ThumbView->Folder(), FMove.Source)) {
            if (const int at = ThumbView->IndexOfFile(thumb.FileName); at >= 0) {
                ThumbView->DeleteThumb(at);
                FMove.Removed = true;
            }
        }
        break;
    case TFileStatus::Exists:
        // Never replaced; the entry stays where it is.
        break;
    default:
        FMove.Failed.append(NameWithReason(thumb.FileName, result));
        break;
    }
}

void TGalleryPage::MoveJobFinished()
{
    FMoveJob->deleteLater();
    FMoveJob = nullptr;
    TMoveState move = std::move(FMove);
    FMove = {};

    // The moved entries take their thumbnails into the target's cache; its
    // folder is not scanned now.
    if (!move.Moved.empty()) {
        TThumbList targetList(false);
        targetList.OpenDirectory(move.Target, false, nullptr, false);
        for (const int index : move.Moved) {
            std::unique_ptr<TThumb> copy = TThumb::CreateCopy(*move.Thumbs[index], &targetList);
            targetList.AddThumb(copy);
        }
        targetList.Close();
    }
    Q_EMIT Progress(-1, false);
    UpdateGalleryActions();

    // The viewer may show a file that has gone, at an index that now names another entry.
    if (move.Removed)
        FrViewer->ClearImage();
    if (move.Copied.isEmpty() && move.Failed.isEmpty())
        return;
    QStringList sections;
    if (!move.Copied.isEmpty())
        sections.append(ReportSection(
            GetText(u"MoveCopied"_s, u"Kopiert, aber nicht verschoben (hier ließ sich die Datei nicht entfernen):"_s),
            move.Copied));
    if (!move.Failed.isEmpty())
        sections.append(ReportSection(GetText(u"MoveFailed"_s, u"Nicht verschoben:"_s), move.Failed));
    FPrompter.Message(GetText(u"MoveFiles"_s, u"Dateien verschieben"_s), sections.join(u"\n\n"_s),
                       IPrompter::Icon::Warning, IPrompter::Buttons::Ok);
}
