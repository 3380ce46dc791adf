// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsStore.h"

#include <optional>

#include <QFile>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;

namespace {

// QSettings keeps the INI section [General] for values outside any group (a
// group named "General" would be written as [%General]); mapping the section
// onto them keeps the file's sections as they are named.
QString KeyPath(const QString &section, const QString &key)
{
    return section == u"General"_s ? key : section + u'/' + key;
}

// QSettings splits an unquoted value at commas; a hand-edited path or
// address with a comma is still one text.
QString ToText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

std::optional<int> ToInt(const QVariant &value)
{
    bool ok = false;
    const int number = ToText(value).trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

TSettingsStore::TSettingsStore()
    : FSettings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, u"Tallowin"_s, u"Lumigrab"_s))
{
}

TSettingsStore::TSettingsStore(const QString &fileName)
    : FSettings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QVariant value = FSettings->value(KeyPath(section, key));
    return value.isValid() ? ToText(value) : defaultValue;
}

int TSettingsStore::ReadInt(const QString &section, const QString &key, int defaultValue) const
{
    const QVariant value = FSettings->value(KeyPath(section, key));
    if (!value.isValid())
        return defaultValue;
    return ToInt(value).value_or(defaultValue);
}

bool TSettingsStore::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

void TSettingsStore::WriteString(const QString &section, const QString &key, const QString &value)
{
    FSettings->setValue(KeyPath(section, key), value);
}

void TSettingsStore::WriteInt(const QString &section, const QString &key, int value)
{
    FSettings->setValue(KeyPath(section, key), QString::number(value));
}

void TSettingsStore::WriteBool(const QString &section, const QString &key, bool value)
{
    FSettings->setValue(KeyPath(section, key), value ? u"1"_s : u"0"_s);
}

bool TSettingsStore::SectionExists(const QString &section) const
{
    if (section == u"General"_s)
        return !FSettings->childKeys().isEmpty();
    return FSettings->childGroups().contains(section);
}

bool TSettingsStore::ValueExists(const QString &section, const QString &key) const
{
    return FSettings->contains(KeyPath(section, key));
}

QStringList TSettingsStore::ValueNames(const QString &section) const
{
    if (section == u"General"_s)
        return FSettings->childKeys();
    FSettings->beginGroup(section);
    const QStringList names = FSettings->childKeys();
    FSettings->endGroup();
    return names;
}

bool TSettingsStore::Flush()
{
    FSettings->sync();
    if (FSettings->status() != QSettings::NoError)
        return false;
    // The file may hold the proxy password in plain text: readable by its owner only.
    QFile::setPermissions(FSettings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString TSettingsStore::FileName() const
{
    return FSettings->fileName();
}
