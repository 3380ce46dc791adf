// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopApps.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Key-value groups of an INI-like desktop file; the first of a key wins.
using TGroups = QHash<QString, QHash<QString, QString>>;

TGroups ParseGroups(const QByteArray &content)
{
    TGroups groups;
    QString group;
    for (const QByteArray &raw : content.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = QString::fromUtf8(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || group.isEmpty())
            continue;
        const QString key = QString::fromUtf8(line.left(equals).trimmed());
        auto &values = groups[group];
        if (!values.contains(key))
            values.insert(key, QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return groups;
}

// The string escapes \s \n \t \r \\ of a value; a list keeps "\;".
QString Unescape(const QString &value, bool list)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += list ? u"\\\\"_s : u"\\"_s;
            break;
        case ';':
            out += list ? u"\\;"_s : u";"_s;
            break;
        default:
            out += u'\\';
            out += next;
            break;
        }
    }
    return out;
}

QStringList SplitList(const QString &value)
{
    QStringList items;
    QString item;
    const QString text = Unescape(value, true);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            item += text.at(++i);
        } else if (c == u';') {
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.trimmed().isEmpty())
        items << item.trimmed();
    return items;
}

bool IsTrue(const QString &value)
{
    return value == u"true"_s || value == u"1"_s;
}

// Splits an Exec value into arguments by the desktop entry quoting rules;
// nothing for an unterminated quote.
std::optional<QStringList> SplitExec(const QString &exec, QList<bool> &quoted)
{
    QStringList args;
    QString arg;
    bool inArg = false, inQuote = false, wasQuoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuote) {
            if (c == u'"') {
                inQuote = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                arg += exec.at(++i);
            } else {
                arg += c;
            }
        } else if (c == u'"') {
            inQuote = inArg = wasQuoted = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArg) {
                args << arg;
                quoted << wasQuoted;
            }
            arg.clear();
            inArg = wasQuoted = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inQuote)
        return std::nullopt;
    if (inArg) {
        args << arg;
        quoted << wasQuoted;
    }
    return args;
}

QStringList EnvDirs(const char *name, const QString &fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = fallback;
    QStringList dirs;
    for (const QString &dir : value.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs << QDir::cleanPath(dir);
    return dirs;
}

QString EnvDir(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

QByteArray ReadSmallFile(const QString &path)
{
    constexpr qint64 kMaxBytes = 1024 * 1024; // launchers and lists are small
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return {};
    return file.read(kMaxBytes);
}

QStringList LanguageKeys()
{
    const QLocale locale;
    QString name = locale.name(); // "de_DE"
    QStringList keys{name};
    if (const qsizetype underscore = name.indexOf(u'_'); underscore > 0)
        keys << name.left(underscore);
    return keys;
}

} // namespace

std::optional<TDesktopEntry> ParseDesktopEntry(const QByteArray &content, const QString &id,
                                               const QStringList &languages)
{
    const TGroups groups = ParseGroups(content);
    const auto it = groups.constFind(u"Desktop Entry"_s);
    if (it == groups.cend())
        return std::nullopt;
    const QHash<QString, QString> &keys = *it;
    TDesktopEntry entry;
    entry.Id = id;
    entry.Hidden = IsTrue(keys.value(u"Hidden"_s));
    if (!entry.Hidden && keys.value(u"Type"_s) != u"Application"_s)
        return std::nullopt;
    entry.Name = Unescape(keys.value(u"Name"_s), false);
    for (const QString &language : languages) {
        const QString key = u"Name["_s + language + u']';
        if (keys.contains(key)) {
            entry.Name = Unescape(keys.value(key), false);
            break;
        }
    }
    entry.Exec = Unescape(keys.value(u"Exec"_s), false);
    entry.Icon = Unescape(keys.value(u"Icon"_s), false);
    entry.TryExec = Unescape(keys.value(u"TryExec"_s), false);
    entry.MimeTypes = SplitList(keys.value(u"MimeType"_s));
    entry.NoDisplay = IsTrue(keys.value(u"NoDisplay"_s));
    entry.Terminal = IsTrue(keys.value(u"Terminal"_s));
    return entry;
}

TMimeAppsList ParseMimeAppsList(const QByteArray &content)
{
    TMimeAppsList list;
    const TGroups groups = ParseGroups(content);
    const std::pair<const char16_t *, QHash<QString, QStringList> *> sections[] = {
        {u"Default Applications", &list.Defaults},
        {u"Added Associations", &list.Added},
        {u"Removed Associations", &list.Removed}};
    for (const auto &[name, target] : sections) {
        const QHash<QString, QString> keys = groups.value(QString::fromUtf16(name));
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            target->insert(it.key(), SplitList(it.value()));
    }
    return list;
}

QList<TDesktopEntry> AppsForMimeTypes(const QStringList &mimeTypes, const QList<TMimeAppsList> &lists,
                                      const QList<TDesktopEntry> &apps, bool *hasDefault)
{
    QHash<QString, const TDesktopEntry *> byId;
    for (const TDesktopEntry &app : apps)
        if (!app.Hidden)
            byId.insert(app.Id, &app);
    QStringList order;
    QString defaultId;
    for (const QString &type : mimeTypes) {
        // Removals apply to what lower-precedence lists and launchers add.
        QSet<QString> removed;
        for (const TMimeAppsList &list : lists) {
            if (defaultId.isEmpty())
                for (const QString &id : list.Defaults.value(type))
                    if (byId.contains(id) && !removed.contains(id)) {
                        defaultId = id;
                        break;
                    }
            for (const QString &id : list.Added.value(type))
                if (byId.contains(id) && !removed.contains(id) && !order.contains(id))
                    order << id;
            for (const QString &id : list.Removed.value(type))
                removed.insert(id);
        }
        QStringList claimed;
        for (const TDesktopEntry &app : apps)
            if (!app.Hidden && app.MimeTypes.contains(type) && !removed.contains(app.Id) && !order.contains(app.Id))
                claimed << app.Id;
        std::sort(claimed.begin(), claimed.end());
        order << claimed;
    }
    if (hasDefault)
        *hasDefault = !defaultId.isEmpty();
    if (!defaultId.isEmpty()) {
        order.removeAll(defaultId);
        order.prepend(defaultId);
    }
    QList<TDesktopEntry> result;
    for (const QString &id : order)
        result << *byId.value(id);
    return result;
}

std::optional<QStringList> ExecArguments(const TDesktopEntry &app, const QString &file)
{
    QList<bool> quoted;
    const auto split = SplitExec(app.Exec, quoted);
    if (!split || split->isEmpty())
        return std::nullopt;
    QStringList args;
    bool fileGiven = false;
    for (qsizetype n = 0; n < split->size(); ++n) {
        const QString &arg = split->at(n);
        if (!quoted.at(n) && arg == u"%i"_s) {
            if (!app.Icon.isEmpty())
                args << u"--icon"_s << app.Icon;
            continue;
        }
        QString out;
        bool keep = true;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg.at(i) != u'%' || i + 1 == arg.size()) {
                out += arg.at(i);
                continue;
            }
            switch (arg.at(++i).unicode()) {
            case '%':
                out += u'%';
                break;
            case 'f':
            case 'F':
                out += file;
                fileGiven = true;
                break;
            case 'u':
            case 'U':
                out += QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
                fileGiven = true;
                break;
            case 'c':
                out += app.Name;
                break;
            case 'k':
                out += app.Path;
                break;
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                break; // deprecated: dropped
            default:
                return std::nullopt;
            }
            // A deprecated code standing alone leaves no argument behind.
            keep = !out.isEmpty() || arg.size() != 2;
        }
        if (keep)
            args << out;
    }
    if (args.isEmpty() || args.first().isEmpty())
        return std::nullopt;
    // Launchers without a file code would open nothing; pass it anyway.
    if (!fileGiven)
        args << file;
    return args;
}

TDesktopApps ReadDesktopApps()
{
    TDesktopApps desktop;
    const QString home = QDir::homePath();
    const QString dataHome = EnvDir("XDG_DATA_HOME", home + u"/.local/share"_s);
    const QString configHome = EnvDir("XDG_CONFIG_HOME", home + u"/.config"_s);
    QStringList appDirs{dataHome + u"/applications"_s};
    for (const QString &dir : EnvDirs("XDG_DATA_DIRS", u"/usr/local/share:/usr/share"_s))
        appDirs << dir + u"/applications"_s;
    QStringList listDirs{configHome};
    listDirs << EnvDirs("XDG_CONFIG_DIRS", u"/etc/xdg"_s) << appDirs;
    QStringList desktops;
    for (const QString &name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << name.toLower();
    for (const QString &dir : listDirs) {
        for (const QString &name : desktops)
            if (QFile::exists(dir + u'/' + name + u"-mimeapps.list"_s))
                desktop.Lists << ParseMimeAppsList(ReadSmallFile(dir + u'/' + name + u"-mimeapps.list"_s));
        if (QFile::exists(dir + u"/mimeapps.list"_s))
            desktop.Lists << ParseMimeAppsList(ReadSmallFile(dir + u"/mimeapps.list"_s));
    }
    const QStringList languages = LanguageKeys();
    QSet<QString> seen;
    for (const QString &dir : appDirs) {
        QDirIterator it(dir, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = QDir(dir).relativeFilePath(path).replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            auto entry = ParseDesktopEntry(ReadSmallFile(path), id, languages);
            if (!entry || entry->Hidden || entry->Terminal || entry->Exec.isEmpty())
                continue;
            if (!entry->TryExec.isEmpty() && QStandardPaths::findExecutable(entry->TryExec).isEmpty() &&
                !QFileInfo(entry->TryExec).isExecutable())
                continue;
            entry->Path = path;
            desktop.Apps << *entry;
        }
    }
    return desktop;
}

QList<TDesktopEntry> AppsForFile(const QString &path, const TDesktopApps &desktop)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList types{type.name()};
    types << type.aliases() << type.allAncestors();
    return AppsForMimeTypes(types, desktop.Lists, desktop.Apps);
}

bool LaunchApp(const TDesktopEntry &app, const QString &file, QString &error)
{
    const auto args = ExecArguments(app, file);
    if (!args) {
        error = u"Exec line not usable: "_s + app.Exec;
        return false;
    }
    const QString program = args->first();
    if (!QProcess::startDetached(program, args->mid(1), QFileInfo(file).absolutePath())) {
        error = u"cannot start "_s + program;
        return false;
    }
    return true;
}
