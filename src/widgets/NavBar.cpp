// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/NavBar.h"

#include <algorithm>

#include <QAction>
#include <QActionEvent>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TNavBarButton::TNavBarButton(QWidget *parent) : QToolButton(parent)
{
}

QSize TNavBarButton::minimumSizeHint() const
{
    // Room for the icon and a few letters; the rest is elided.
    QSize size = sizeHint();
    const int whole = fontMetrics().horizontalAdvance(text());
    const int least = fontMetrics().horizontalAdvance(u"Xx…"_s);
    if (whole > least)
        size.rwidth() -= whole - least;
    return size;
}

void TNavBarButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const int missing = sizeHint().width() - width();
    if (missing > 0 && !option.text.isEmpty()) {
        const int room = std::max(0, fontMetrics().horizontalAdvance(option.text) - missing);
        option.text = fontMetrics().elidedText(option.text, Qt::ElideRight, room);
    }
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

bool TNavBarButton::event(QEvent *event)
{
    // The whole text as the hint while it is cut, unless a hint of its own is set.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && sizeHint().width() > width()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), QString(text()).remove(u'&'), this);
        return true;
    }
    return QToolButton::event(event);
}

TNavBarItem::TNavBarItem(QWidget *parent) : TNavBarButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click leaves the focus where it was: the gallery's commands act on
    // the grid or the tree that has it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TNavBarItem::SetCaption(const QString &caption)
{
    setText(caption);
    setAccessibleName(QString(caption).remove(u'&'));
}

void TNavBarItem::actionEvent(QActionEvent *event)
{
    QToolButton::actionEvent(event);
    // An item that shows an action follows its text, its state and its
    // visibility, but stays a flat entry (no check mark frame).
    if (QAction *action = defaultAction()) {
        setAccessibleName(action->text().remove(u'&'));
        setCheckable(false);
    }
}

TNavBarGroup::TNavBarGroup(QWidget *parent)
    : QWidget(parent), FHeader(new TNavBarButton(this)), FBody(new QWidget(this)), FBodyLayout(new QVBoxLayout(FBody))
{
    FHeader->setCheckable(true);
    FHeader->setChecked(true);
    FHeader->setAutoRaise(false);
    FHeader->setArrowType(Qt::DownArrow);
    FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FHeader->setFocusPolicy(Qt::TabFocus);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    connect(FHeader, &QToolButton::toggled, this, &TNavBarGroup::SetExpanded);

    FBodyLayout->setContentsMargins(4, 2, 2, 6);
    FBodyLayout->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeader);
    layout->addWidget(FBody);
}

QString TNavBarGroup::Caption() const
{
    return FHeader->text();
}

void TNavBarGroup::SetCaption(const QString &caption)
{
    FHeader->setText(caption);
    FHeader->setAccessibleName(caption);
}

bool TNavBarGroup::Expanded() const
{
    return FHeader->isChecked();
}

void TNavBarGroup::SetExpanded(bool expanded)
{
    FHeader->setChecked(expanded);
    FHeader->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (FBody->isVisibleTo(this) == expanded)
        return;
    FBody->setVisible(expanded);
    Q_EMIT ExpandedChanged(expanded);
}

TNavBarItem *TNavBarGroup::AddItem(const QString &objectName, const QString &caption, const QIcon &icon)
{
    auto *item = new TNavBarItem(FBody);
    item->setObjectName(objectName);
    item->SetCaption(caption);
    item->setIcon(icon);
    FBodyLayout->addWidget(item);
    return item;
}

TNavBarItem *TNavBarGroup::AddAction(QAction *action)
{
    auto *item = new TNavBarItem(FBody);
    item->setDefaultAction(action);
    FBodyLayout->addWidget(item);
    return item;
}

void TNavBarGroup::SetControl(QWidget *control)
{
    control->setParent(FBody);
    FBodyLayout->addWidget(control);
}

TNavBar::TNavBar(QWidget *parent) : QScrollArea(parent)
{
    auto *content = new QWidget(this);
    FGroups = new QVBoxLayout(content);
    FGroups->setContentsMargins(2, 2, 2, 2);
    FGroups->setSpacing(4);
    FGroups->addStretch(1);
    setWidget(content);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Clicks on the bar keep the focus on the page (see TNavBarItem).
    setFocusPolicy(Qt::NoFocus);
}

int TNavBar::FullWidth() const
{
    int width = 0;
    for (const QToolButton *button : widget()->findChildren<QToolButton *>())
        width = std::max(width, button->sizeHint().width());
    const QMargins margins = FGroups->contentsMargins();
    // Items sit inside their group's margins; the vertical bar may show.
    return width + margins.left() + margins.right() + 6 + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

TNavBarGroup *TNavBar::AddGroup(const QString &objectName, const QString &caption)
{
    auto *group = new TNavBarGroup(widget());
    group->setObjectName(objectName);
    group->SetCaption(caption);
    FGroups->insertWidget(FGroups->count() - 1, group);
    return group;
}
