// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

class QObject;

// Looks up the program's texts by key. Every text has a German wording built
// in (the default passed at the place of use); the language file "english.lng"
// beside the program replaces them. Keys in the file carry the letter of their
// language as a suffix ("_X" for the file's language), section by section:
//
//   [Babylon]
//   StatFiles_X=Files: %d of %d
//
// The file is Windows-1252 text; nothing around "=" is trimmed. In a text the
// escapes backslash-n and backslash-t become a line break ("\n") and a tab.
class TBabylon final
{
public:
    // Windows translate themselves through this hook (the walk over a window's
    // controls needs the widget library, which the lookup does not link).
    // It is called by SetLanguage for every remembered window that still exists.
    using TFormTranslator = std::function<void(TBabylon &babylon, QObject &form)>;

    // Opens the lookup on a language file. An empty path or a missing file
    // gives the built-in texts only.
    explicit TBabylon(const QString &fileName = {});
    // Same, from the bytes of a language file that exists.
    static std::unique_ptr<TBabylon> FromBytes(const QByteArray &content);

    TBabylon(const TBabylon &) = delete;
    TBabylon &operator=(const TBabylon &) = delete;

    // A program text: Translate in the section "Babylon".
    QString GetText(const QString &key, const QString &defaultText) const;
    // The text of `key` in `section` for the current language, else defaultText.
    QString Translate(const QString &section, const QString &key, const QString &defaultText) const;
    // The raw value of the entry "<sectionHeader><key>" (case-insensitive), or
    // an empty text. sectionHeader includes its brackets.
    QString FindValue(const QString &sectionHeader, const QString &key) const;

    // 0 = German (built-in texts), 1 = the language of the file. Translates
    // the remembered windows again.
    void SetLanguage(int index);
    int Language() const { return FLanguage; }
    bool Active() const { return FActive; }
    // "Deutsch", or the name the file declares under [Babylon] Language=.
    QString LanguageName() const { return FLanguageName; }

    void SetFormTranslator(TFormTranslator translator);
    // Remembers a translated window for SetLanguage; a name already present is ignored.
    void RememberForm(const QString &name, QObject *form);
    QStringList RememberedFormNames() const;

    // Entries as prepared from the file (header + key + "=" + value), sorted.
    const QStringList &Entries() const { return FEntries; }

    static constexpr int kMaxNameLength = 80;
    static constexpr int kMaxTextLength = 255;

private:
    struct TFormRef {
        QString name;
        QPointer<QObject> form;
    };

    TBabylon(const QByteArray &content, bool fileExists);
    void Load(const QByteArray &content, bool fileExists);

    quint8 FLanguage = 0;
    std::vector<TFormRef> FForms; // sorted by name
    bool FActive = false;
    QStringList FEntries;
    QString FLanguageName;
    TFormTranslator FFormTranslator;
};

inline constexpr char16_t kLanguageFileName[] = u"english.lng";

// The process-wide lookup and the values set up with it; used from the GUI
// thread only.

// Sets ProgramFolder to the executable's folder and opens the lookup on
// "english.lng" if one of the data folders holds it: the program folder
// first, then the installed data folder (util/DataFiles.h).
void InitLanguage();
// Same with another program folder, which is then the only data folder (tools, tests).
void InitLanguage(const QString &programFolder);
// Same with the data folders given, in the order they are searched.
void InitLanguage(const QString &programFolder, const QStringList &dataFolders);
// Drops the lookup; GetText gives the defaults again.
void DoneLanguage();

// The lookup, or nullptr before InitLanguage.
TBabylon *Babylon();
// True when "english.lng" was found by InitLanguage.
bool EnglishLanguage();
// The program's folder with a trailing "/".
QString ProgramFolder();
// The folders searched for data files (language file, help pages), in order,
// as set up by InitLanguage.
QStringList ProgramDataFolders();

// The text lookup used everywhere: the language file's text of `key` in the
// section "Babylon", else defaultText; escapes expanded either way.
QString GetText(const QString &key, const QString &defaultText);

// Texts of the language file keep their "%s" and "%d" placeholders. `text`
// with its first placeholders replaced by `values`, in order; what a value
// holds (a file name with "%s" in it) is never taken for a placeholder.
QString FillPlaceholders(QString text, QStringView placeholder, std::initializer_list<QString> values);
// The first two "%d" replaced by the numbers.
QString FormatCounts(const QString &text, int first, int second);
