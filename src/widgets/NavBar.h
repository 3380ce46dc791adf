// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScrollArea>
#include <QToolButton>

class QAction;
class QVBoxLayout;

// A tool button of the side bar that may become narrower than its text: the
// text is then cut with an ellipsis and shown whole as the hint, so that a
// narrow side bar (large scale factors, long translations) never clips it.
class TNavBarButton : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNavBarButton)

public:
    explicit TNavBarButton(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

// One flat entry of a side-bar group: a command of its own (clicked) or a
// view of an action.
class TNavBarItem final : public TNavBarButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNavBarItem)

public:
    explicit TNavBarItem(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);

protected:
    void actionEvent(QActionEvent *event) override;
};

// A collapsible group of the side bar: a header that opens and closes it,
// then either flat items or one control of its own (a picture view).
class TNavBarGroup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNavBarGroup)

public:
    explicit TNavBarGroup(QWidget *parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString &caption);
    bool Expanded() const;
    void SetExpanded(bool expanded);

    TNavBarItem *AddItem(const QString &objectName, const QString &caption, const QIcon &icon = {});
    TNavBarItem *AddAction(QAction *action);
    // The group shows `control` below its header instead of items.
    void SetControl(QWidget *control);

Q_SIGNALS:
    void ExpandedChanged(bool expanded);

private:
    TNavBarButton *FHeader;
    QWidget *FBody;
    QVBoxLayout *FBodyLayout;
};

// The side bar: groups stacked from the top, scrolling when they do not fit.
class TNavBar final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNavBar)

public:
    explicit TNavBar(QWidget *parent = nullptr);

    TNavBarGroup *AddGroup(const QString &objectName, const QString &caption);
    // The width that shows every item's text whole, scroll bar included.
    int FullWidth() const;

private:
    QVBoxLayout *FGroups;
};
