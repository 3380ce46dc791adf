// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Pictures.h"

#include <QPainter>
#include <QPixmap>

#include "download/DownloadListModel.h"

QIcon StateIcon(TDownloadState state)
{
    static const Qt::GlobalColor colours[] = {Qt::darkGreen, Qt::red, Qt::darkYellow, Qt::blue, Qt::magenta};
    const int index = StateIconIndex(state);
    if (index < 0)
        return {};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(colours[index]));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 12, 12);
    return QIcon(pixmap);
}
