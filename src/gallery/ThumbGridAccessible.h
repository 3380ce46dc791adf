// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class TThumbListView;

// The grid as screen readers see it: a list with one item per cell, named
// after its file, with the selected and focused states of the cell.
class TThumbGridAccessible final : public QAccessibleWidget
{
public:
    explicit TThumbGridAccessible(TThumbListView *grid);
    ~TThumbGridAccessible() override;
    Q_DISABLE_COPY_MOVE(TThumbGridAccessible)

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The factory that QAccessible asks for every object; installed once.
    static void Install();

private:
    TThumbListView *Grid() const;

    // Cells are made on demand and stand for a display index, not an entry,
    // so they stay valid while entries come and go.
    mutable QHash<int, QAccessible::Id> FCells;
};

// One cell of the grid.
class TThumbCellAccessible final : public QAccessibleInterface
{
public:
    TThumbCellAccessible(TThumbListView *grid, int index);
    Q_DISABLE_COPY_MOVE(TThumbCellAccessible)

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    int Index() const { return FIndex; }

private:
    QPointer<TThumbListView> FGrid;
    int FIndex;
};
