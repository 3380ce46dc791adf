// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ContextMenuKey.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

TContextMenuKey::TContextMenuKey(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

TContextMenuKey::~TContextMenuKey()
{
    qApp->removeEventFilter(this);
}

void TContextMenuKey::OpenContextMenu(QWidget &focus)
{
    QWidget *target = &focus;
    QPoint at = focus.rect().center();
    if (auto *view = qobject_cast<QAbstractItemView *>(&focus)) {
        target = view->viewport();
        const QRect item = view->visualRect(view->currentIndex());
        at = item.isValid() ? item.center() : target->rect().center();
    } else if (auto *area = qobject_cast<QAbstractScrollArea *>(&focus)) {
        target = area->viewport();
        at = target->rect().center();
    }
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &menu);
}

bool TContextMenuKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier)
        return false;
    // The filter sees the event once per widget on its way up: act only where it starts.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || watched != focus)
        return false;
    OpenContextMenu(*focus);
    return true;
}
