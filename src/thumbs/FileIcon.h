// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

// Chooses the process-wide icon theme once, at program start (both programs'
// main() call it after creating the application object): without a desktop
// session Qt knows no theme, yet the icon themes installed on the system
// still serve.
void InitIconTheme();

// The desktop's icon for the file's type (by its name, the content is not
// read), 32 x 31 on the button colour; a null image when there is none.
// User-interface thread only.
QImage BuildFileIcon(const QString &path);

// The icon of a picture that could not be read, the same size: the theme's
// "image-missing", or a drawn stand-in where the theme has none.
QImage BuildBrokenIcon();
