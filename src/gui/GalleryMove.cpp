// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the grid's selected files onto a folder of the tree.
#include <memory>

#include <QDir>
#include <QMimeData>

#include "app/Prompter.h"
#include "gallery/ThumbDrag.h"
#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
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
    if (folder.isEmpty() || source.isEmpty() || !ThumbView->List() || ThumbView->SelectedCount() == 0 ||
        SameFolder(folder, source))
        return;
    const QString target = QDir::cleanPath(folder);

    // The moved entries take their thumbnails into the target's cache; its
    // folder is not scanned now.
    TThumbList targetList(false);
    targetList.OpenDirectory(target, false, nullptr, false);

    // Nothing here runs the event loop, so the grid cannot change under the
    // loop; the bar is painted directly.
    const int total = ThumbView->SelectedCount();
    int shown = -1;
    auto showProgress = [&](double done) {
        const int percent = qBound(0, qRound(done * 100 / total), 100);
        if (percent == shown)
            return;
        shown = percent;
        Q_EMIT Progress(percent, true);
    };

    QStringList copied;
    QStringList failed;
    bool removed = false;
    int handled = 0;
    // From the bottom up, so the indexes still to come keep their entries.
    for (int i = ThumbView->Count() - 1; i >= 0; --i) {
        if (!ThumbView->IsSelected(i))
            continue;
        TThumb *thumb = ThumbView->LoadedThumbAt(i);
        if (!thumb)
            continue;
        const double before = handled++;
        showProgress(before);
        const TFileResult result = MoveFileTo(source + thumb->FileName, target, [&](qint64 done, qint64 size) {
            if (size > 0)
                showProgress(before + double(done) / double(size));
        });
        showProgress(handled);
        switch (result.Status) {
        case TFileStatus::Done:
        case TFileStatus::CopiedNotMoved: {
            std::unique_ptr<TThumb> copy = TThumb::CreateCopy(*thumb, &targetList);
            targetList.AddThumb(copy);
            // A source that could not be removed keeps its entry here too.
            if (result.Status == TFileStatus::CopiedNotMoved) {
                copied.append(thumb->FileName);
            } else {
                ThumbView->DeleteThumb(i);
                removed = true;
            }
            break;
        }
        case TFileStatus::Exists:
            // Never replaced; the entry stays where it is.
            break;
        default:
            failed.append(NameWithReason(thumb->FileName, result));
            break;
        }
    }
    Q_EMIT Progress(-1, true);
    targetList.Close();

    // The viewer may show a file that has gone, at an index that now names another entry.
    if (removed)
        FrViewer->ClearImage();
    if (copied.isEmpty() && failed.isEmpty())
        return;
    QStringList sections;
    if (!copied.isEmpty())
        sections.append(ReportSection(
            GetText(u"MoveCopied"_s, u"Kopiert, aber nicht verschoben (hier ließ sich die Datei nicht entfernen):"_s),
            copied));
    if (!failed.isEmpty())
        sections.append(ReportSection(GetText(u"MoveFailed"_s, u"Nicht verschoben:"_s), failed));
    FPrompter.Message(GetText(u"MoveFiles"_s, u"Dateien verschieben"_s), sections.join(u"\n\n"_s),
                       IPrompter::Icon::Warning, IPrompter::Buttons::Ok);
}
