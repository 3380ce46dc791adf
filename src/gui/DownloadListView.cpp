// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DownloadListView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include "download/DownloadListModel.h"
#include "widgets/FocusFrame.h"
#include "widgets/Pictures.h"

using namespace Qt::Literals::StringLiterals;

TProgressBarRects ProgressBarRects(const QRect &cell, int progress)
{
    TProgressBarRects rects;
    rects.Frame = cell.adjusted(2, 2, -2, -2);
    // The frame is drawn on its outline; the fill starts inside it.
    const QRect inner = rects.Frame.adjusted(1, 1, -1, -1);
    const int width = ProgressFillWidth(inner.width(), progress);
    if (width > 0)
        rects.Fill = QRect(inner.topLeft(), QSize(width, inner.height()));
    return rects;
}

TDownloadListDelegate::TDownloadListDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
}

void TDownloadListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
    if (index.column() == TDownloadListModel::ColStatus) {
        const auto state = TDownloadState(index.data(TDownloadListModel::StateRole).toInt());
        const QIcon icon = StateIcon(state);
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }
}

void TDownloadListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto state = TDownloadState(index.data(TDownloadListModel::StateRole).toInt());
    if (index.column() != TDownloadListModel::ColProgress || state != dsLoading) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : nullptr;
    if (style)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const TProgressBarRects bar = ProgressBarRects(opt.rect, index.data(TDownloadListModel::ProgressRole).toInt());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(opt.palette.color(QPalette::Text));
    painter->setBrush(opt.palette.color(QPalette::Base));
    painter->drawRect(bar.Frame.adjusted(0, 0, -1, -1));
    if (!bar.Fill.isEmpty())
        painter->fillRect(bar.Fill, opt.palette.color(QPalette::Highlight));
    painter->restore();
}

bool TDownloadListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString hint = index.data(Qt::ToolTipRole).toString();
    if (hint.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // The reason comes from a server: never read as markup.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(hint, Qt::WhiteSpaceNormal), view,
                       view->visualRect(index), kHintMs);
    return true;
}

TDownloadListView::TDownloadListView(TDownloadQueue &queue, QWidget *parent)
    : QTreeView(parent), FQueue(queue), FModel(new TDownloadListModel(queue, this))
{
    setObjectName(u"VTList"_s);
    setModel(FModel);
    setItemDelegate(new TDownloadListDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    QHeaderView *head = header();
    head->setSectionsMovable(true);
    head->setStretchLastSection(true);
    head->setMinimumSectionSize(24);
    head->resizeSection(TDownloadListModel::ColName, 176);
    head->resizeSection(TDownloadListModel::ColProgress, 100);
    head->resizeSection(TDownloadListModel::ColSource, 150);
    head->resizeSection(TDownloadListModel::ColUrl, 130);

    connect(this, &QAbstractItemView::doubleClicked, this, &TDownloadListView::VTListDblClick);
    connect(&FQueue, &TDownloadQueue::RowStarted, this, &TDownloadListView::RowStarted);
}

void TDownloadListView::VTListDblClick()
{
    // The first selected row, in list order.
    int first = -1;
    for (const QModelIndex &row : selectionModel()->selectedRows()) {
        if (first < 0 || row.row() < first)
            first = row.row();
    }
    FQueue.VTListDblClick(first);
}

void TDownloadListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        VTListDblClick();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TDownloadListView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    PaintRowFocus(*this, *painter, option.rect, index);
}

void TDownloadListView::RowStarted(int index)
{
    if (hasFocus())
        return;
    // Into view, not centred and not sideways.
    const int horizontal = horizontalScrollBar()->value();
    scrollTo(FModel->index(index, 0), QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(horizontal);
}
