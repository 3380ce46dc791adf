// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QTreeView;
class TFrUrlScan;

// What the crawler shows on the Scan page: its page tree "VT" with the popup
// command that excludes a page's address and the double-click that opens it.
// A frame: it translates itself under its own name, "FrUrlScan".
class TUrlScanFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUrlScanFrame)

public:
    explicit TUrlScanFrame(TFrUrlScan &scan, QWidget *parent = nullptr);

    QTreeView *Tree() const { return FTree; }
    QAction *ExcludeAction() const { return FMenPopExcludeLink; }
    // The text drawn over the tree ("Error 500"), empty when none.
    QString TransientText() const;

Q_SIGNALS:
    // The row's page: the popup command, and the double-click (or Enter).
    void ExcludeRequested(int node);
    void OpenRequested(int node);

private:
    void VTContextMenu(const QPoint &pos);
    void VTDblClick(const QModelIndex &index);
    int CurrentNode() const;

    TFrUrlScan &FScan;
    QTreeView *FTree;
    QMenu *FPopup;
    QAction *FMenPopExcludeLink;
    QLabel *FTransient;
};
