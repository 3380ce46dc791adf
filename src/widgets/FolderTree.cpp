// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FolderTree.h"

#include <functional>
#include <utility>

#include <QDir>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "widgets/FocusFrame.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kRoot = u"/"_s;
constexpr int kAutoExpandMs = 800;

QString CleanFolderPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Read-only towards the file system, yet with editable names: an accepted
// name goes to the callback instead of being applied by the model.
class TFolderModel final : public QFileSystemModel
{
public:
    using TRename = std::function<void(const QString &folder, const QString &newName)>;

    TFolderModel(QObject *parent, TRename rename) : QFileSystemModel(parent), FRename(std::move(rename)) {}

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QFileSystemModel::flags(index);
        if (index.isValid() && index.column() == 0)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role == Qt::EditRole && index.isValid() && index.column() == 0)
            FRename(filePath(index), value.toString());
        // The file system decides; the model learns of it by watching.
        return false;
    }

private:
    TRename FRename;
};

} // namespace

TFolderTree::TFolderTree(QWidget *parent)
    : QTreeView(parent), FModel(new TFolderModel(this, [this](const QString &folder, const QString &newName) {
          QMetaObject::invokeMethod(
              this, [this, folder, newName] { Q_EMIT RenameRequested(folder, newName); }, Qt::QueuedConnection);
      }))
{
    // Without QDir::Hidden, folders starting with "." stay out.
    FModel->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    FModel->setReadOnly(true);
    FModel->setRootPath(kRoot);
    setModel(FModel);
    setRootIndex(FModel->index(kRoot));
    for (int column = 1; column < FModel->columnCount(); ++column)
        hideColumn(column);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Drops are taken only when the owner's check allows them; the model
    // itself stays read-only. Hovering a folder opens it.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    setAutoExpandDelay(kAutoExpandMs);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    FModel->sort(0, Qt::AscendingOrder);

    // Rows come in and are sorted in batches; one scroll after each burst.
    FScrollTimer.setSingleShot(true);
    FScrollTimer.setInterval(0);
    connect(&FScrollTimer, &QTimer::timeout, this, &TFolderTree::ScrollToPending);
    auto scrollLater = [this] {
        if (!FPendingPath.isEmpty())
            FScrollTimer.start();
    };
    connect(FModel, &QFileSystemModel::directoryLoaded, this, scrollLater);
    connect(FModel, &QFileSystemModel::rowsInserted, this, scrollLater);
    connect(FModel, &QFileSystemModel::layoutChanged, this, scrollLater);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { FPendingPath.clear(); });
}

TFolderTree::~TFolderTree() = default;

bool TFolderTree::SetPath(const QString &path)
{
    FPendingPath.clear();
    const QString clean = CleanFolderPath(path);
    const QModelIndex index = path.isEmpty() ? QModelIndex() : FModel->index(clean);
    if (!index.isValid() || !FModel->isDir(index) || clean == kRoot) {
        setCurrentIndex({});
        selectionModel()->clearSelection();
        return false;
    }
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    FPendingPath = clean;
    return true;
}

QString TFolderTree::CurrentPath() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !selectionModel()->isSelected(index))
        return {};
    return FModel->filePath(index);
}

void TFolderTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    if (current.isValid() && FModel->filePath(current) != FPendingPath)
        FPendingPath.clear();
    Q_EMIT CurrentPathChanged(current.isValid() ? FModel->filePath(current) : QString());
}

void TFolderTree::mousePressEvent(QMouseEvent *event)
{
    // A right click selects the folder under the mouse, so that a context
    // menu acts on what the user sees selected.
    FPendingPath.clear();
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
    }
    QTreeView::mousePressEvent(event);
}

void TFolderTree::keyPressEvent(QKeyEvent *event)
{
    FPendingPath.clear();
    QTreeView::keyPressEvent(event);
}

void TFolderTree::wheelEvent(QWheelEvent *event)
{
    FPendingPath.clear();
    QTreeView::wheelEvent(event);
}

void TFolderTree::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    if (!FPendingPath.isEmpty())
        FScrollTimer.start();
}

bool TFolderTree::EditCurrent()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !selectionModel()->isSelected(index))
        return false;
    // Any trigger: the tree's own triggers stay off, so only this starts it.
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

bool TFolderTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger != QAbstractItemView::AllEditTriggers || state() == EditingState)
        return QTreeView::edit(index, trigger, event);
    Q_EMIT Editing();
    return QTreeView::edit(index, trigger, event);
}

void TFolderTree::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, hint);
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT EditingEnded(); }, Qt::QueuedConnection);
}

void TFolderTree::ScrollToPending()
{
    if (FPendingPath.isEmpty())
        return;
    const QModelIndex index = FModel->index(FPendingPath);
    if (index.isValid())
        scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TFolderTree::SetDropHandlers(TDropCheck check, TDropHandler drop)
{
    FDropCheck = std::move(check);
    FDropHandler = std::move(drop);
}

QString TFolderTree::DropTargetPath() const
{
    return FDropTarget.isValid() ? FModel->filePath(FDropTarget) : QString();
}

QString TFolderTree::DropFolderAt(const QDropEvent &event) const
{
    const QModelIndex index = indexAt(event.position().toPoint());
    if (!index.isValid() || !FDropCheck)
        return {};
    const QString folder = FModel->filePath(index);
    return FDropCheck(*event.mimeData(), event.source(), folder) ? folder : QString();
}

void TFolderTree::SetDropTarget(const QModelIndex &index)
{
    const QModelIndex target = index.isValid() ? index.siblingAtColumn(0) : QModelIndex();
    if (target == FDropTarget)
        return;
    for (const QModelIndex &row : {QModelIndex(FDropTarget), target})
        if (row.isValid())
            viewport()->update(visualRect(row));
    FDropTarget = target;
}

void TFolderTree::dragEnterEvent(QDragEnterEvent *event)
{
    // An empty folder asks whether the drag could land anywhere here; only
    // then do the moves over single folders follow.
    if (!FDropCheck || !FDropCheck(*event->mimeData(), event->source(), QString())) {
        event->ignore();
        return;
    }
    setState(DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TFolderTree::dragMoveEvent(QDragMoveEvent *event)
{
    // The base view scrolls near the edges and opens a hovered folder.
    QTreeView::dragMoveEvent(event);
    const QString folder = DropFolderAt(*event);
    SetDropTarget(folder.isEmpty() ? QModelIndex() : indexAt(event->position().toPoint()));
    if (folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TFolderTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    SetDropTarget({});
    QTreeView::dragLeaveEvent(event);
}

void TFolderTree::dropEvent(QDropEvent *event)
{
    const QString folder = DropFolderAt(*event);
    SetDropTarget({});
    stopAutoScroll();
    setState(NoState);
    if (folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The drag's own loop is still running here; the work (and any message
    // it shows) follows once it has ended.
    QMetaObject::invokeMethod(
        this,
        [this, folder] {
            if (FDropHandler)
                FDropHandler(folder);
        },
        Qt::QueuedConnection);
}

void TFolderTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!FDropTarget.isValid() || index.siblingAtColumn(0) != FDropTarget) {
        QTreeView::drawRow(painter, option, index);
    } else {
        // The folder a drop would land in looks selected while the pointer is on it.
        QStyleOptionViewItem target = option;
        target.state |= QStyle::State_Selected | QStyle::State_MouseOver;
        QTreeView::drawRow(painter, target, index);
    }
    PaintRowFocus(*this, *painter, option.rect, index);
}
