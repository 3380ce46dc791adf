// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

// Shift+F10 opens the focused control's context menu, as the Menu key does
// (the platform turns that key into a context menu event; Shift+F10 it does
// not). Lists and trees get it at their current item.
class TContextMenuKey final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TContextMenuKey)
public:
    // Watches the keys of every window of the application.
    explicit TContextMenuKey(QObject *parent = nullptr);
    ~TContextMenuKey() override;

    // Sends a keyboard context menu event to `focus` (or its viewport).
    static void OpenContextMenu(QWidget &focus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
