// SPDX-License-Identifier: GPL-3.0-or-later
#include "lang/Babylon.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QObject>

#include "util/Cp1252.h"
#include "util/DataFiles.h"
#include "util/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Indexed by FLanguage: 0 looks up keys ending "_D", 1 looks up keys ending "_X".
constexpr char16_t kLanguageLetters[] = {u'D', u'X'};

// A blank is the space character only, as everywhere in the program's text handling.
bool IsBlankText(QStringView text)
{
    // An empty text counts as blank, since all_of over no characters is true.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}

QString ExpandEscapes(QString text, bool tabs)
{
    // Only the two-character sequences backslash-n and backslash-t are replaced. With tabs false,
    // a backslash-t stays as written.
    text.replace(u"\\n"_s, u"\n"_s);
    if (tabs)
        text.replace(u"\\t"_s, u"\t"_s);
    return text;
}

// The text before the first "="; the whole line when there is none.
QStringView KeyPart(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    // For "Foo_X=a=b" the key is "Foo_X"; the second "=" belongs to the value.
    return eq < 0 ? line : line.left(eq);
}

// Sorting and searching both compare only the key part, so that a key that is
// a prefix of another (Foo_X, Foo_X1) cannot put the search on the wrong side.
bool KeyLess(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// "Language" in [Babylon] by the plain INI rules: section and key compared
// without case and without surrounding blanks, the value trimmed and freed of
// one pair of enclosing quotes. The first match wins.
QString ReadIniLanguage(const QStringList &lines, const QString &defaultValue)
{
    bool inSection = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header without "]" takes the rest of the line as its name, so "[ babylon" still
            // selects the section.
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            inSection = name.compare(u"Babylon"_s, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(u"Language"_s, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are stripped only as a matching pair. "'English'" gives English, while a lone
        // quote such as "\"" stays as it is.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return defaultValue;
}

struct TLanguageState {
    std::unique_ptr<TBabylon> babylon;
    bool englishLanguage = false;
    QString programFolder;
    QStringList dataFolders;
};

TLanguageState &State()
{
    // A function-local static, created on first use and living until the program ends.
    static TLanguageState state;
    return state;
}

} // namespace

// A path that cannot be opened is handled like an empty one: Load gets no lines, so there are no
// entries and the language is German.
TBabylon::TBabylon(const QString &fileName)
{
    QByteArray content;
    bool exists = false;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly)) {
            exists = true;
            content = file.readAll();
        }
    }
    Load(content, exists);
}

TBabylon::TBabylon(const QByteArray &content, bool fileExists)
{
    Load(content, fileExists);
}

std::unique_ptr<TBabylon> TBabylon::FromBytes(const QByteArray &content)
{
    return std::unique_ptr<TBabylon>(new TBabylon(content, true));
}

void TBabylon::Load(const QByteArray &content, bool fileExists)
{
    const QStringList lines = fileExists ? SplitLines(DecodeCp1252(content)) : QStringList();

    // The default "German" applies when the file has no Language key or does not exist. Any name
    // starting with "ge" in any case, such as "GERMAN", selects 0 and becomes "Deutsch"; any other
    // name selects 1 and is kept as written.
    FLanguageName = ReadIniLanguage(lines, u"German"_s);
    if (FLanguageName.left(2).toLower() == u"ge"_s) {
        FLanguage = 0;
        FLanguageName = u"Deutsch"_s;
    } else {
        FLanguage = 1;
    }

    QString header;
    // Each entry is prefixed with the last header seen, so "StatFiles_X=Files" under "[Babylon]"
    // is stored as "[Babylon]StatFiles_X=Files". Lines before the first header get no prefix.
    // Lines are not trimmed, and only all-space lines are skipped.
    for (const QString &line : lines) {
        if (IsBlankText(line))
            continue;
        if (line.startsWith(u'[')) {
            header = line;
            // A header holding "=" stays an entry, as any line with "=" does;
            // its key starts with "[" and no lookup ever names it.
            if (line.contains(u'='))
                FEntries.append(line);
            continue;
        }
        if (line.contains(u'='))
            FEntries.append(header + line);
    }
    // The sort is stable, so of several entries with the same key the first one in the file stays
    // first, and lower_bound finds it.
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const QString &a, const QString &b) { return KeyLess(KeyPart(a), KeyPart(b)); });
}

QString TBabylon::FindValue(const QString &sectionHeader, const QString &key) const
{
    const QString wanted = sectionHeader + key;
    // Uses the same key-only comparison as the sort; the search is only correct because FEntries
    // is sorted this way.
    const auto it = std::lower_bound(FEntries.cbegin(), FEntries.cend(), wanted,
                                     [](const QString &entry, const QString &k) { return KeyLess(KeyPart(entry), k); });
    if (it == FEntries.cend())
        return {};
    const QStringView line(*it);
    const qsizetype eq = line.indexOf(u'=');
    // lower_bound only gives the first key not below the wanted one, so an exact case-insensitive
    // match is checked here; the next key up yields an empty text.
    if (eq < 0 || line.left(eq).compare(wanted, Qt::CaseInsensitive) != 0)
        return {};
    return line.mid(eq + 1).toString();
}

QString TBabylon::Translate(const QString &section, const QString &key, const QString &defaultText) const
{
    QString sectionName = section.left(kMaxNameLength);
    const QString keyName = key.left(kMaxNameLength);
    const QString fallback = defaultText.left(kMaxTextLength);

    // A further instance of a window is named like the first plus "_<digit>"
    // and shares its section.
    const qsizetype n = sectionName.size();
    // For example "FrMain_2" becomes "FrMain". A name of only two characters such as "_1" is kept
    // as it is.
    if (n > 2 && sectionName.at(n - 2) == u'_' && sectionName.at(n - 1).isDigit())
        sectionName.chop(2);

    // German before any switch to the file's language skips the lookup. After SetLanguage has once
    // chosen 1, FActive stays set, and German then looks up the "_D" entries of the file.
    if (!FActive && FLanguage == 0)
        return ExpandEscapes(fallback, true);

    QString value =
        FindValue(u'[' + sectionName + u']', keyName + u'_' + QChar(kLanguageLetters[FLanguage])).left(kMaxTextLength);
    // A missing entry gives an empty text, which counts as blank, so the default is used.
    if (IsBlankText(value))
        value = fallback;
    value = ExpandEscapes(value, true);

    // An entry of just "!" selects the default with only line breaks expanded, leaving backslash-t
    // as written.
    if (value == u"!"_s)
        return ExpandEscapes(fallback, false);
    // A leading "!" or "?" is removed from whatever text was chosen, the default included. For
    // example "!Hallo" gives "Hallo".
    if (value.startsWith(u'!') || value.startsWith(u'?'))
        value.remove(0, 1);
    return value;
}

QString TBabylon::GetText(const QString &key, const QString &defaultText) const
{
    return Translate(u"Babylon"_s, key, defaultText);
}

void TBabylon::SetLanguage(int index)
{
    // Any nonzero index selects the file's language.
    FLanguage = index == 0 ? 0 : 1;
    if (FFormTranslator) {
        // Windows destroyed since they were remembered have a null QPointer and are skipped.
        for (const TFormRef &ref : FForms) {
            if (ref.form)
                FFormTranslator(*this, *ref.form);
        }
    }
    // FActive is set here only and never cleared again.
    if (index != 0)
        FActive = true;
}

void TBabylon::SetFormTranslator(TFormTranslator translator)
{
    FFormTranslator = std::move(translator);
}

void TBabylon::RememberForm(const QString &name, QObject *form)
{
    // The list is kept sorted by case-insensitive name, so the insert point and the duplicate
    // check come from one binary search. A duplicate keeps the window remembered first.
    const auto it = std::lower_bound(FForms.begin(), FForms.end(), name,
                                     [](const TFormRef &ref, const QString &n) { return KeyLess(ref.name, n); });
    if (it != FForms.end() && it->name.compare(name, Qt::CaseInsensitive) == 0)
        return;
    FForms.insert(it, TFormRef{name, QPointer<QObject>(form)});
}

QStringList TBabylon::RememberedFormNames() const
{
    QStringList names;
    for (const TFormRef &ref : FForms)
        names.append(ref.name);
    return names;
}

void InitLanguage()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    InitLanguage(programFolder, DataFolders(programFolder));
}

void InitLanguage(const QString &programFolder)
{
    InitLanguage(programFolder, {programFolder});
}

void InitLanguage(const QString &programFolder, const QStringList &dataFolders)
{
    TLanguageState &state = State();
    // A trailing "/" is added once, so "/opt/app" and "/opt/app/" both give "/opt/app/".
    state.programFolder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    state.dataFolders = dataFolders;
    // An empty path when no folder holds the file, which gives the built-in texts with language 0.
    const QString path = FindDataFile(kLanguageFileName, dataFolders);
    state.englishLanguage = !path.isEmpty();
    state.babylon = std::make_unique<TBabylon>(path);
    state.babylon->SetLanguage(state.englishLanguage ? 1 : 0);
}

void DoneLanguage()
{
    TLanguageState &state = State();
    // From here Babylon() is null again, and the free GetText falls back to its own default
    // handling.
    state.babylon.reset();
    state.englishLanguage = false;
    state.programFolder.clear();
    state.dataFolders.clear();
}

TBabylon *Babylon()
{
    return State().babylon.get();
}

bool EnglishLanguage()
{
    return State().englishLanguage;
}

QString ProgramFolder()
{
    const TLanguageState &state = State();
    if (!state.programFolder.isEmpty())
        return state.programFolder;
    // Before InitLanguage, the executable's folder is used.
    return QCoreApplication::applicationDirPath() + u'/';
}

QStringList ProgramDataFolders()
{
    const TLanguageState &state = State();
    if (!state.dataFolders.isEmpty())
        return state.dataFolders;
    return DataFolders(ProgramFolder());
}

QString GetText(const QString &key, const QString &defaultText)
{
    if (const TBabylon *babylon = Babylon())
        return babylon->GetText(key, defaultText);
    // Without a lookup, the default is cut and expanded the way Translate would treat it.
    return ExpandEscapes(defaultText.left(TBabylon::kMaxTextLength), true);
}

QString FillPlaceholders(QString text, QStringView placeholder, std::initializer_list<QString> values)
{
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = text.indexOf(placeholder, from);
        if (at < 0)
            break;
        text.replace(at, placeholder.size(), value);
        // The search resumes past the inserted value, so "%s" inside a value is kept. For example,
        // "%s and %s" with {"a%s","b"} gives "a%s and b". Surplus values are ignored, and
        // placeholders without a value stay.
        from = at + value.size();
    }
    return text;
}

QString FormatCounts(const QString &text, int first, int second)
{
    return FillPlaceholders(text, u"%d", {QString::number(first), QString::number(second)});
}
