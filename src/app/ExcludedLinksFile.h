// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// "ExLinks.LST": the excluded link texts, one per line, Windows-1252 text.
// Reading accepts CR LF, LF and CR line ends; writing always ends every line
// with CR LF.
//
// The file lives in the program folder. Where that folder cannot be written
// (an installed program) the file there is still read, but the list is saved
// to a copy in the user's configuration folder, which is preferred from then on.
class TExcludedLinksFile
{
public:
    static constexpr char16_t kFileName[] = u"ExLinks.LST";

    TExcludedLinksFile(const QString &programFolder, const QString &configFolder, bool programFolderWritable);
    // For the running program: ProgramFolder() and ~/.config/Tallowin/Lumigrab/.
    static TExcludedLinksFile ForProgram();

    QString LoadPath() const;
    QString SavePath() const;

    // Empty when the file does not exist or cannot be read.
    QStringList Load() const;
    // Writes the list whole (an empty list gives an empty file); false on failure.
    bool Save(const QStringList &links) const;

    static QStringList Parse(const QByteArray &content);
    static QByteArray Format(const QStringList &links);

private:
    QString FProgramPath;
    QString FConfigPath;
    bool FProgramFolderWritable;
};
