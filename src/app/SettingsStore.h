// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class QSettings;

// The per-user settings: sections of named values in an INI file at the
// user's configuration location (~/.config/Tallowin/Lumigrab.ini). Values are
// text in the file; integers are read from their decimal text and fall back to
// the default when the text is not a number, booleans are written as "0"/"1"
// and read as integers. A missing section or value reads as the default.
class TSettingsStore final
{
public:
    // The user's store (organisation "Tallowin", application "Lumigrab").
    TSettingsStore();
    // A store in the given INI file (tests, tools).
    explicit TSettingsStore(const QString &fileName);
    ~TSettingsStore();

    TSettingsStore(const TSettingsStore &) = delete;
    TSettingsStore &operator=(const TSettingsStore &) = delete;

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInt(const QString &section, const QString &key, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInt(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Names of the values in a section, in the order the store lists them.
    QStringList ValueNames(const QString &section) const;

    // Writes pending changes to the file; false when that failed.
    bool Flush();
    QString FileName() const;

private:
    std::unique_ptr<QSettings> FSettings;
};
