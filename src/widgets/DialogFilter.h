// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A file dialog filter in the language file's form, description and pattern
// pairs separated by "|" ("Textdateien|*.txt|Alle Dateien|*.*"), as the
// name filters of a Qt file dialog ("Textdateien (*.txt);;Alle Dateien (*)").
QString DialogFilter(const QString &pairs);
