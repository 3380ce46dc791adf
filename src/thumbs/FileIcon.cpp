// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbCreate.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kIconSize = 32;

QIcon ThemeIcon(const QMimeType &type)
{
    // Without a desktop session (offscreen, plain window managers) Qt knows
    // no theme; the icon themes installed on the system still serve.
    static const bool themeChosen = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString icons = data + u"/icons"_s;
            if (!paths.contains(icons) && QFileInfo(icons).isDir())
                paths.append(icons);
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor"_L1) {
            for (const QString &name : {u"Adwaita"_s, u"breeze"_s, u"gnome"_s}) {
                QIcon::setThemeName(name);
                if (QIcon::hasThemeIcon(u"text-x-generic"_s))
                    break;
                QIcon::setThemeName(QString());
            }
        }
        return true;
    }();
    Q_UNUSED(themeChosen);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

} // namespace

QImage BuildFileIcon(const QString &path)
{
    const QIcon icon = ThemeIcon(QMimeDatabase().mimeTypeForFile(path));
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
