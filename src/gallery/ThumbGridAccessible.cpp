// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbGridAccessible.h"

#include <utility>

#include <QWidget>
#include <QWindow>

#include "gallery/ThumbCellText.h"
#include "gallery/ThumbListView.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QAccessibleInterface *GridFactory(const QString &className, QObject *object)
{
    if (className == u"TThumbListView"_s && object && object->isWidgetType())
        return new TThumbGridAccessible(static_cast<TThumbListView *>(object));
    return nullptr;
}

} // namespace

void TThumbGridAccessible::Install()
{
    static const bool installed = [] {
        QAccessible::installFactory(GridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TThumbGridAccessible::TThumbGridAccessible(TThumbListView *grid) : QAccessibleWidget(grid, QAccessible::List)
{
}

TThumbGridAccessible::~TThumbGridAccessible()
{
    for (const QAccessible::Id id : std::as_const(FCells))
        QAccessible::deleteAccessibleInterface(id);
}

TThumbListView *TThumbGridAccessible::Grid() const
{
    return static_cast<TThumbListView *>(widget());
}

int TThumbGridAccessible::childCount() const
{
    return Grid()->Count();
}

QAccessibleInterface *TThumbGridAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto it = FCells.constFind(index); it != FCells.constEnd())
        return QAccessible::accessibleInterface(it.value());
    auto *cell = new TThumbCellAccessible(Grid(), index);
    FCells.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int TThumbGridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
        return -1;
    const int index = static_cast<const TThumbCellAccessible *>(child)->Index();
    return index < childCount() ? index : -1;
}

QAccessibleInterface *TThumbGridAccessible::childAt(int x, int y) const
{
    const QPoint local = Grid()->viewport()->mapFromGlobal(QPoint(x, y));
    const int index = Grid()->IndexAt(local.x(), local.y());
    return index >= 0 && index < childCount() ? child(index) : nullptr;
}

QAccessibleInterface *TThumbGridAccessible::focusChild() const
{
    return Grid()->hasFocus() ? child(Grid()->CurrentIndex()) : nullptr;
}

TThumbCellAccessible::TThumbCellAccessible(TThumbListView *grid, int index) : FGrid(grid), FIndex(index)
{
}

bool TThumbCellAccessible::isValid() const
{
    return FGrid && FIndex < FGrid->Count();
}

QWindow *TThumbCellAccessible::window() const
{
    return FGrid ? FGrid->window()->windowHandle() : nullptr;
}

QAccessibleInterface *TThumbCellAccessible::parent() const
{
    return FGrid ? QAccessible::queryAccessibleInterface(FGrid.data()) : nullptr;
}

QString TThumbCellAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    const TThumb *thumb = FGrid->ThumbAt(FIndex);
    switch (t) {
    case QAccessible::Name:
        return thumb->FileName;
    case QAccessible::Description:
        return thumb->PicWidth > 0 ? ImageSizeText(thumb->PicWidth, thumb->PicHeight) : QString();
    default:
        return {};
    }
}

QRect TThumbCellAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect cell = FGrid->CellRect(FIndex);
    return QRect(FGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State TThumbCellAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.focusable = true;
    s.selected = FGrid->IsSelected(FIndex);
    s.focused = FGrid->hasFocus() && FGrid->CurrentIndex() == FIndex;
    s.invisible = !FGrid->IsVisible(FIndex);
    s.offscreen = s.invisible;
    return s;
}
