// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ElidedLabel.h"

#include <QTextDocument>

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::SetFullText(const QString &text)
{
    FFull = text;
    setAccessibleName(text);
    Elide();
}

QSize TElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 8, QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void TElidedLabel::Elide()
{
    const QString shown = fontMetrics().elidedText(FFull, Qt::ElideMiddle, std::max(0, contentsRect().width()));
    setText(shown);
    setToolTip(shown == FFull ? QString() : Qt::convertFromPlainText(FFull, Qt::WhiteSpaceNoWrap));
}
