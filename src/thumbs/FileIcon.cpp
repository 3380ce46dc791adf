// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/FileIcon.h"

#include <iterator>

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPen>
#include <QPalette>
#include <QPixmap>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kIconSize = 32;

} // namespace

void InitIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + u"/icons"_s;
        if (!paths.contains(icons) && QFileInfo(icons).isDir())
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != "hicolor"_L1)
        return;
    for (const QString &name : {u"Adwaita"_s, u"breeze"_s, u"gnome"_s}) {
        QIcon::setThemeName(name);
        if (QIcon::hasThemeIcon(u"text-x-generic"_s))
            return;
    }
    QIcon::setThemeName(QString());
}

QImage BuildBrokenIcon()
{
    const QPalette palette = QGuiApplication::palette();
    QImage image(kIconSize, kIconSize - 1, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Button));
    QPainter painter(&image);
    const QIcon icon = QIcon::fromTheme(u"image-missing"_s);
    if (!icon.isNull()) {
        painter.drawPixmap(0, 0, icon.pixmap(QSize(kIconSize, kIconSize), 1.0));
        return image;
    }
    // A torn frame: a picture outline cut by a zig-zag.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::ButtonText), 2));
    painter.drawRect(QRectF(4, 4, kIconSize - 8, kIconSize - 9));
    painter.setPen(QPen(palette.color(QPalette::Button), 3));
    const QPointF tear[] = {{14, 2}, {19, 11}, {13, 18}, {19, 25}, {15, kIconSize - 2.0}};
    painter.drawPolyline(tear, int(std::size(tear)));
    return image;
}

QImage BuildFileIcon(const QString &path)
{
    // By name only: the file may be anything, a FIFO included.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        return {};
    const QPixmap pixmap = icon.pixmap(QSize(kIconSize, kIconSize), 1.0);
    if (pixmap.isNull() || pixmap.height() < 2)
        return {};
    // One pixel less high than the icon, as entries always showed it.
    QImage image(pixmap.width(), pixmap.height() - 1, QImage::Format_RGB32);
    image.fill(QGuiApplication::palette().color(QPalette::Button));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, pixmap);
    return image;
}
