// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

class TDownloadQueue;
class TDownloadListModel;

// Draws the cells of the download list: the state icon and "OK" in the
// status column, the progress bar of a running transfer, the reason of a
// failure as a plain-text hint over the status cell; the view frames the
// focused row as a whole instead of a cell.
class TDownloadListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadListDelegate)

public:
    static constexpr int kHintMs = 7500;

    explicit TDownloadListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The outer and filled rectangles of the progress bar in a cell: the cell
// shrunk by 2, the fill inside the border, `progress` percent of its width.
struct TProgressBarRects {
    QRect Frame;
    QRect Fill; // empty when there is nothing to fill
};
TProgressBarRects ProgressBarRects(const QRect &cell, int progress);

// "VTList": the download queue, one row per file. A double-click (or Enter)
// on the first selected row marks it for download, back to waiting, or
// aborts its transfer; a row whose transfer starts is scrolled into view
// unless the list has the keyboard focus.
class TDownloadListView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadListView)

public:
    TDownloadListView(TDownloadQueue &queue, QWidget *parent = nullptr);

    TDownloadListModel *ListModel() const { return FModel; }
    void VTListDblClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void RowStarted(int index);

    TDownloadQueue &FQueue;
    TDownloadListModel *FModel;
};
