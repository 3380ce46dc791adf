// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QPersistentModelIndex>
#include <QString>
#include <QTimer>
#include <QTreeView>

class QFileSystemModel;
class QMimeData;

// The folders of the file system as a tree below "/": folders only, hidden
// ones left out. Folders are read as they are expanded; SetPath follows a
// path down while its folders load. The tree itself never renames or moves
// anything: an accepted in-place edit (RenameRequested) and drops onto a
// folder are offered to the owner's handlers, which decide.
class TFolderTree final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFolderTree)

public:
    explicit TFolderTree(QWidget *parent = nullptr);
    ~TFolderTree() override;

    // Selects the folder and scrolls it into view, expanding its parents.
    // False (and nothing selected) when it is not a folder the tree shows.
    bool SetPath(const QString &path);
    // The selected folder without a trailing "/" ("/" for the root); empty
    // when none is selected.
    QString CurrentPath() const;

    QFileSystemModel &Model() const { return *FModel; }

    // Asked while a drag moves over the folder `folder`: may it be dropped
    // there? `source` is the drag's source object inside this program, else null.
    using TDropCheck = std::function<bool(const QMimeData &data, const QObject *source, const QString &folder)>;
    // A drop that the check allowed, onto `folder`.
    using TDropHandler = std::function<void(const QString &folder)>;
    void SetDropHandlers(TDropCheck check, TDropHandler drop);
    // The folder highlighted as the drop target during a drag; empty for none.
    QString DropTargetPath() const;
    // Starts in-place editing of the selected folder's name; false when
    // none is selected.
    bool EditCurrent();
    using QTreeView::edit;

Q_SIGNALS:
    // The selected folder changed, by the user or by SetPath; empty for none.
    void CurrentPathChanged(const QString &path);
    // In-place editing is about to start.
    void Editing();
    // The user accepted an edit of the folder's name. Queued: it arrives
    // after the editor has closed, so the owner may ask questions.
    void RenameRequested(const QString &folder, const QString &newName);
    // The editor has closed (after RenameRequested, when there is one).
    void EditingEnded();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void ScrollToPending();
    // The folder under the point of a drag that the check allows, else empty.
    QString DropFolderAt(const QDropEvent &event) const;
    void SetDropTarget(const QModelIndex &index);

    QFileSystemModel *FModel;
    // The folder SetPath chose, kept in view while folders are read in and
    // sorted around it, until the user moves the view or the selection.
    QString FPendingPath;
    QTimer FScrollTimer;
    TDropCheck FDropCheck;
    TDropHandler FDropHandler;
    QPersistentModelIndex FDropTarget;
};
