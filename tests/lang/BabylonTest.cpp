// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A language file as a user might write it: Windows-1252, mixed line ends,
// stray lines, blanks where they matter.
const QByteArray kLanguageFile = "stray text before any header\r\n"
                                 "Orphan_X=never found\r\n"
                                 "[Babylon]\r\n"
                                 "Language=English\r\n"
                                 "StatFiles_X=Files: %d of %d\r\n"
                                 "StatLinks=no language letter\n"
                                 "Blank_X=\n"
                                 "Spaces_X=   \r"
                                 "Bang_X=!\r\n"
                                 "Question_X=?Files\r\n"
                                 "Exclaim_X=!Go\r\n"
                                 "Trailing_X = Files\r\n"
                                 "Escapes_X=a\\nb\\tc\\\\n\r\n"
                                 "Euro_X=5 \x80\r\n"
                                 "Dup_X=one\r\n"
                                 "Dup_X=two\r\n"
                                 "Prefix_X=short\r\n"
                                 "Prefix_X1_X=longer\r\n"
                                 "Equals_X=a=b\r\n"
                                 "\r\n"
                                 "   \r\n"
                                 "[mixedCASE]\r\n"
                                 "STATFILES_x=lower\r\n"
                                 "[MainForm]\r\n"
                                 "BtnStart_Text_X=Go\r\n"
                                 "[A]\r\n"
                                 "K_X=section A\r\n"
                                 "[Babylon] \r\n"
                                 "Header_X=trailing blank in header\r\n";

QByteArray Repeat(char c, int n)
{
    return QByteArray(n, c);
}

} // namespace

class BabylonTest : public testing::Test
{
protected:
    void TearDown() override { DoneLanguage(); }

    QString WriteLanguageFile(const QByteArray &content)
    {
        QFile file(FDir.filePath(u"english.lng"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return FDir.path();
    }

    QTemporaryDir FDir;
};

TEST_F(BabylonTest, WithoutLanguageFileGivesDefaultsWithEscapesExpanded)
{
    EXPECT_EQ(GetText(u"FileSource"_s, u"Quelle der Datei:\\n%s"_s), u"Quelle der Datei:\n%s"_s); // before init

    InitLanguage(FDir.path());
    ASSERT_NE(Babylon(), nullptr);
    EXPECT_FALSE(EnglishLanguage());
    EXPECT_EQ(ProgramFolder(), FDir.path() + u'/');
    EXPECT_EQ(Babylon()->LanguageName(), u"Deutsch"_s);
    EXPECT_EQ(GetText(u"FileSource"_s, u"Quelle der Datei:\\n%s"_s), u"Quelle der Datei:\n%s"_s);
    EXPECT_EQ(GetText(u"X"_s, u"a\\tb"_s), u"a\tb"_s);
    EXPECT_EQ(GetText(u"X"_s, QString(300, u'x')).size(), TBabylon::kMaxTextLength);
}

TEST_F(BabylonTest, LanguageFileIsFoundInTheDataFoldersProgramFolderFirst)
{
    QTemporaryDir installed;
    const auto write = [](const QString &folder, const QByteArray &statFiles) {
        QFile file(folder + u"/english.lng"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Babylon]\r\nLanguage=English\r\nStatFiles_X=" + statFiles + "\r\n");
    };
    const QString program = FDir.path();

    write(installed.path(), "installed");
    InitLanguage(program, {program, installed.path()});
    EXPECT_TRUE(EnglishLanguage());
    EXPECT_EQ(GetText(u"StatFiles"_s, u"Dateien"_s), u"installed"_s);
    EXPECT_EQ(ProgramFolder(), program + u'/');
    EXPECT_EQ(ProgramDataFolders(), (QStringList{program, installed.path()}));

    write(program, "beside the program");
    InitLanguage(program, {program, installed.path()});
    EXPECT_EQ(GetText(u"StatFiles"_s, u"Dateien"_s), u"beside the program"_s);

    // The one-folder form looks only there.
    InitLanguage(installed.path() + u"/missing"_s);
    EXPECT_FALSE(EnglishLanguage());
    EXPECT_EQ(GetText(u"StatFiles"_s, u"Dateien"_s), u"Dateien"_s);
}

TEST_F(BabylonTest, GermanIsBuiltInAndNeverConsultsTheFile)
{
    auto babylon = TBabylon::FromBytes("[Babylon]\r\nLanguage=English\r\nHint_D=from file\r\nHint_X=Hint\r\n");
    babylon->SetLanguage(0);
    EXPECT_EQ(babylon->GetText(u"Hint"_s, u"Hinweis"_s), u"Hinweis"_s);
    EXPECT_FALSE(babylon->Active());
    babylon->SetLanguage(1);
    EXPECT_EQ(babylon->GetText(u"Hint"_s, u"Hinweis"_s), u"Hint"_s);
    // Once a foreign language was active, German looks up the "_D" keys.
    babylon->SetLanguage(0);
    EXPECT_TRUE(babylon->Active());
    EXPECT_EQ(babylon->GetText(u"Hint"_s, u"Hinweis"_s), u"from file"_s);
}

TEST_F(BabylonTest, LooksUpTextsByTheFilesRules)
{
    InitLanguage(WriteLanguageFile(kLanguageFile));
    ASSERT_TRUE(EnglishLanguage());
    const TBabylon &babylon = *Babylon();
    EXPECT_EQ(babylon.Language(), 1);
    EXPECT_EQ(babylon.LanguageName(), u"English"_s);

    struct Case {
        QString section, key, defaultText, expected;
    };
    const QString german = u"Deutsch\\nzwei\\tTab"_s;
    const QString germanExpanded = u"Deutsch\nzwei\tTab"_s;
    const Case cases[] = {
        {u"Babylon"_s, u"StatFiles"_s, u"Dateien: %d von %d"_s, u"Files: %d of %d"_s},
        {u"babylon"_s, u"STATFILES"_s, u"Dateien"_s, u"Files: %d of %d"_s},
        {u"MixedCase"_s, u"StatFiles"_s, u"Dateien"_s, u"lower"_s},
        {u"Babylon"_s, u"StatLinks"_s, german, germanExpanded},
        {u"Babylon"_s, u"Blank"_s, german, germanExpanded},
        {u"Babylon"_s, u"Spaces"_s, german, germanExpanded},
        {u"Babylon"_s, u"Bang"_s, german, u"Deutsch\nzwei\\tTab"_s}, // "!": tabs stay escaped
        {u"Babylon"_s, u"Question"_s, german, u"Files"_s},
        {u"Babylon"_s, u"Exclaim"_s, german, u"Go"_s},
        {u"Babylon"_s, u"Trailing"_s, german, germanExpanded},
        {u"Babylon"_s, u"Escapes"_s, german, u"a\nb\tc\\\n"_s},
        {u"Babylon"_s, u"Euro"_s, german, u"5 \u20AC"_s},
        {u"Babylon"_s, u"Prefix"_s, german, u"short"_s},
        {u"Babylon"_s, u"Prefix_X1"_s, german, u"longer"_s},
        {u"Babylon"_s, u"Equals"_s, german, u"a=b"_s},
        {u"Babylon"_s, u"Missing"_s, german, germanExpanded},
        {u"Babylon"_s, u"Header"_s, german, germanExpanded},
        {u""_s, u"Orphan"_s, german, germanExpanded},
        {u"Nowhere"_s, u"StatFiles"_s, german, germanExpanded},
        {u"MainForm"_s, u"BtnStart_Text"_s, u"Start"_s, u"Go"_s},
        {u"MainForm_2"_s, u"BtnStart_Text"_s, u"Start"_s, u"Go"_s}, // a further instance of the window
        {u"A_1"_s, u"K"_s, german, u"section A"_s},
        {u"MainForm_x"_s, u"BtnStart_Text"_s, u"Start"_s, u"Start"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(babylon.Translate(c.section, c.key, c.defaultText), c.expected)
            << c.section.toStdString() << "/" << c.key.toStdString();

    const QString dup = babylon.GetText(u"Dup"_s, german);
    EXPECT_TRUE(dup == u"one"_s || dup == u"two"_s) << dup.toStdString();
    EXPECT_EQ(GetText(u"StatFiles"_s, u"Dateien: %d von %d"_s), u"Files: %d of %d"_s);
    EXPECT_EQ(babylon.FindValue(u"[Babylon]"_s, u"statfiles_x"_s), u"Files: %d of %d"_s);
    EXPECT_EQ(babylon.FindValue(u"[Babylon]"_s, u"Trailing_X "_s), u" Files"_s);
}

TEST_F(BabylonTest, CutsNamesAndTexts)
{
    const QByteArray key80 = Repeat('k', 80);
    const QByteArray section80 = Repeat('s', 80);
    auto babylon = TBabylon::FromBytes("[Babylon]\nLanguage=English\n[" + section80 + "]\n" + key80 + "_X=found\n" +
                                       "[Babylon]\nLong_X=" + Repeat('v', 300) + "\n");
    babylon->SetLanguage(1);
    EXPECT_EQ(babylon->Translate(QString::fromLatin1(section80 + "ss"), QString::fromLatin1(key80 + "kk"), u"d"_s),
              u"found"_s);
    EXPECT_EQ(babylon->GetText(u"Long"_s, u"d"_s), QString(TBabylon::kMaxTextLength, u'v'));
    EXPECT_EQ(babylon->GetText(u"Missing"_s, QString(300, u'd')), QString(TBabylon::kMaxTextLength, u'd'));
}

TEST_F(BabylonTest, LanguageNameFollowsIniRules)
{
    struct Case {
        QByteArray file;
        int language;
        QString name;
    };
    const Case cases[] = {
        {"", 0, u"Deutsch"_s},
        {"[Babylon]\r\nLanguage=English\r\n", 1, u"English"_s},
        {"[babylon]\r\n  language =  English  \r\n", 1, u"English"_s},
        {"[Babylon]\r\nLanguage=German\r\n", 0, u"Deutsch"_s},
        {"[Babylon]\r\nLanguage=GErman (Swiss)\r\n", 0, u"Deutsch"_s},
        {"[Babylon]\r\nLanguage=\"Fran\xE7"
         "ais\"\r\n",
         1, u"Fran\u00E7ais"_s},
        {"[Other]\r\nLanguage=English\r\n", 0, u"Deutsch"_s},
        {"[Babylon]\rLanguage=Espa\xF1ol\r", 1, u"Espa\u00F1ol"_s},
    };
    for (const Case &c : cases) {
        auto babylon = TBabylon::FromBytes(c.file);
        EXPECT_EQ(babylon->Language(), c.language) << c.file.constData();
        EXPECT_EQ(babylon->LanguageName(), c.name) << c.file.constData();
    }
}

TEST_F(BabylonTest, EntriesHoldHeaderKeyAndValueWithoutStrayLines)
{
    auto babylon = TBabylon::FromBytes("junk\n[S]\nno equals here\nb=2\nA=1\n\n[T]\n a = 3 \n");
    EXPECT_EQ(babylon->Entries(), (QStringList{u"[S]A=1"_s, u"[S]b=2"_s, u"[T] a = 3 "_s}));
}

TEST_F(BabylonTest, SetLanguageTranslatesRememberedWindowsAgain)
{
    auto babylon = TBabylon::FromBytes("[Babylon]\nLanguage=English\n");
    QStringList translated;
    babylon->SetFormTranslator([&](TBabylon &, QObject &form) { translated.append(form.objectName()); });

    QObject main, options;
    main.setObjectName(u"MainForm"_s);
    options.setObjectName(u"OptionsForm"_s);
    babylon->RememberForm(u"OptionsForm"_s, &options);
    babylon->RememberForm(u"MainForm"_s, &main);
    babylon->RememberForm(u"mainform"_s, &options); // same name: ignored
    {
        QObject gone;
        babylon->RememberForm(u"Gone"_s, &gone);
    }
    EXPECT_EQ(babylon->RememberedFormNames(), (QStringList{u"Gone"_s, u"MainForm"_s, u"OptionsForm"_s}));

    babylon->SetLanguage(1);
    EXPECT_EQ(translated, (QStringList{u"MainForm"_s, u"OptionsForm"_s}));
    EXPECT_TRUE(babylon->Active());
}

TEST_F(BabylonTest, ShippedEnglishFileTranslatesEveryProgramText)
{
    QFile shipped(QStringLiteral(LUMIGRAB_SOURCE_DIR) + u"/data/english.lng"_s);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray content = shipped.readAll();
    EXPECT_EQ(content.count('\n'), content.count("\r\n"));
    EXPECT_TRUE(content.endsWith("\r\n"));

    InitLanguage(WriteLanguageFile(content));
    ASSERT_TRUE(EnglishLanguage());
    EXPECT_EQ(Babylon()->LanguageName(), u"English"_s);

    // Every program text with its German default.
    const std::pair<const char *, QString> texts[] = {
        {"Init", u"Initialisiere v"_s},
        {"BtnOK", u"OK"_s},
        {"BtnCancel", u"Abbrechen"_s},
        {"Hint", u"Hinweis"_s},
        {"NewExtension", u"Neue Extension (ohne Punkt):"_s},
        {"Extension", u"Extension"_s},
        {"NewLink", u"Neuer Link (ohne \"http://\"):"_s},
        {"Link", u"Link"_s},
        {"IgnoreLink", u"Nicht mehr verwenden:"_s},
        {"UrlBatchProgress", u"URL %d von %d"_s},
        {"Abort", u"Abbrechen"_s},
        {"AbortBatchScan", u"Es läuft ein Batch-Scan. Soll dieser komplett beendet werden?"_s},
        {"OpenDlgFilter", u"Textdateien|*.txt|Alle Dateien|*.*"_s},
        {"URLListError", u"URL-Liste konnte nicht geladen werden."_s},
        {"Error", u"Fehler"_s},
        {"StatLinks", u"Links: %d von %d"_s},
        {"StatFiles", u"Dateien: %d von %d"_s},
        {"LoadOK", u"OK"_s},
        {"AlreadyThere", u"bereits vorhanden"_s},
        {"ArchiveLocked", u"Das Download-Archiv %s wird von einem anderen Lauf benutzt"_s},
        {"ArchiveGoesOn", u"dieser Lauf geht ohne es weiter"_s},
        {"HTTPError", u"Fehler:"_s},
        {"InfoDSLoadOK", u"Download erfolgreich.\\nDie Datei wurde erfolgreich geladen, oder existierte bereits."_s},
        {"InfoDSLoadFail",
         u"Download fehlgeschlagen.\\nBeim Download ist ein Fehler aufgetreten. Vielleicht\\n"
         u"existierte die Datei nicht mehr? Vielleicht wurde\\nder Download auch manuell abgebrochen."_s},
        {"InfoDSWaiting", u"Für Download vorgemerkt.\\nSobald ein Download-Prozess verfügbar ist, wird die\\n"
                          u"Datei automatisch heruntergeladen."_s},
        {"InfoDSLoading", u"Download läuft.\\nSie können den Download mit einem Doppelklick auf die\\n"
                          u"entsprechende Zeile abbrechen."_s},
        {"InfoDSImmediate", u"Für bevorzugten Download vorgemerkt.\\nDownload mit Priorität. Diese Datei wird als "
                            u"eine der nächsten geladen.\\nAuch, wenn sie ganz unten in der Liste steht."_s},
        {"InfoDSSkipped", u"Übersprungen.\\nDas Bild war kleiner als die Mindestgröße der Scan-Optionen\\nund "
                          u"wurde nicht behalten."_s},
        {"Source", u"Herkunft"_s},
        {"FileSource", u"Quelle der Datei:\\n%s"_s},
        {"NewFolderName", u"Name des neuen Ordners:"_s},
        {"NewFolder", u"Neuer Ordner"_s},
        {"Confirm", u"Bestätigen"_s},
        {"DelFiles", u"Markierte Datei(en) wirklich löschen?"_s},
        {"Rename", u"Umbenennen"_s},
        {"NewFileName", u"Bitte neuen Dateinamen angeben:"_s},
        {"NoChangeExt", u"Die Dateinamenserweiterung \"%s\"\\ndarf nicht geändert werden."_s},
        {"FileExists", u"Es existiert bereits eine Datei mit dem Namen \"%s\"."_s},
        {"DelNoTrash", u"Diese Dateien können nicht in den Papierkorb verschoben werden:\\n%s\\n\\nSollen sie "
                       u"endgültig gelöscht werden? Das lässt sich nicht rückgängig machen."_s},
        {"DelFilesFailed", u"Diese Dateien konnten nicht gelöscht werden:\\n%s"_s},
        {"DelFolder", u"Den Ordner \"%s\" mit allem, was er enthält, in den Papierkorb verschieben?"_s},
        {"DelFolderFailed", u"Der Ordner \"%s\" konnte nicht in den Papierkorb verschoben werden:\\n%s"_s},
        {"FolderProtected", u"Der Ordner \"%s\" ist geschützt: Er wird weder gelöscht noch umbenannt."_s},
        {"FolderExists", u"Es existiert bereits ein Ordner oder eine Datei mit dem Namen \"%s\"."_s},
        {"BadFileName", u"\"%s\" ist kein gültiger Name.\\nNamen dürfen nicht leer sein, nicht mit \".\" beginnen "
                        u"und kein \"/\" enthalten."_s},
        {"RenameFailed", u"\"%s\" konnte nicht umbenannt werden:\\n%s"_s},
        {"BadFolderName", u"\"%s\" ist kein gültiger Ordnername.\\nDer Name darf nicht leer sein, nicht mit \"/\" "
                          u"beginnen und keine Teile \".\" oder \"..\" enthalten."_s},
        {"CreateFolderFailed", u"Der Ordner \"%s\" konnte nicht erstellt werden:\\n%s"_s},
        {"Info", u"Hinweis"_s},
        {"UpdateMsg", u"Es liegt eine Update vor. Bitte folgen Sie den Anweisungen\\nauf der folgenden Web-Seite."_s},
        {"NoUpdateMsg", u"Es liegen keine Updates bereit.\\nIhre Software befindet sich auf dem aktuellen Stand."_s},
        {"VCheckError", u"Die Prüfung ist fehlgeschlagen. Bitte versuchen Sie es\\nzu einem späteren Zeitpunkt "
                        u"noch einmal."_s},
        {"HelpCaption", u"Lumigrab-Hilfe"_s},
        {"HelpBack", u"Zurück"_s},
        {"HelpForward", u"Vorwärts"_s},
        {"HelpHome", u"Startseite"_s},
        {"HelpIndex", u"Index"_s},
        {"HelpMissing", u"Die Hilfe wurde nicht gefunden. Gesucht wurde:\\n%s"_s},
        {"BtnYes", u"Ja"_s},
        {"BtnNo", u"Nein"_s},
        {"EntryEmpty", u"Ein leerer Eintrag ist nicht möglich."_s},
        {"EntryBlank", u"Ein Eintrag darf keine Leerzeichen enthalten."_s},
        {"EntrySemicolon", u"Ein Eintrag darf kein \";\" enthalten."_s},
        {"EntryExists", u"\"%s\" steht bereits in der Liste."_s},
        {"NoTargetDir",
         u"Es ist kein Download-Ziel gewählt.\\nBitte wählen Sie unter \"Download-Ziel\" einen Ordner."_s},
        {"TargetDirError", u"Das Download-Ziel \"%s\" ist kein beschreibbarer Ordner.\\nBitte wählen Sie unter "
                           u"\"Download-Ziel\" einen vorhandenen Ordner."_s},
        {"MoveFiles", u"Dateien verschieben"_s},
        {"MoveCopied", u"Kopiert, aber nicht verschoben (hier ließ sich die Datei nicht entfernen):"_s},
        {"MoveFailed", u"Nicht verschoben:"_s},
        {"NetBadAddress", u"keine http- oder https-Adresse"_s},
        {"NetUnknownHost", u"Server unbekannt"_s},
        {"NetRefused", u"Verbindung abgelehnt"_s},
        {"NetTimedOut", u"Zeitüberschreitung"_s},
        {"NetTls", u"sichere Verbindung (TLS) gescheitert"_s},
        {"NetTooLarge", u"größer als erlaubt"_s},
        {"NetDecoding", u"Entpacken gescheitert"_s},
        {"NetIncomplete", u"Verbindung vor dem Ende der Antwort getrennt"_s},
        {"NetWrite", u"Datei konnte nicht geschrieben werden"_s},
        {"NetAborted", u"abgebrochen"_s},
        {"NetOther", u"Übertragung gescheitert"_s},
        {"DecodeNoHelper", u"Dekodierprogramm nicht gefunden"_s},
        {"DecodeNotStarted", u"Dekodierprogramm ließ sich nicht starten"_s},
        {"DecodeCrashed", u"Dekodierprogramm abgestürzt"_s},
        {"DecodeTimedOut", u"Dekodieren dauerte zu lange"_s},
        {"DecodeBadAnswer", u"Dekodierprogramm lieferte eine beschädigte Antwort"_s},
        {"DecodeTooLarge", u"Bild zu groß"_s},
        {"HttpLogin", u"Anmeldung nötig (%d)"_s},
        {"HttpForbidden", u"Zugriff verweigert (%d)"_s},
        {"HttpNotFound", u"nicht gefunden (%d)"_s},
        {"HttpServerError", u"Fehler des Servers (%d)"_s},
        {"HttpStatus", u"Antwort des Servers: %d"_s},
        {"SkippedSmall", u"übersprungen: kleiner als die Mindestgröße"_s},
        {"SkippedRobots", u"übersprungen: robots.txt verbietet es"_s},
        {"RetryAfterAttempt", u"Versuch %1 gescheitert, ein weiterer folgt: %2"_s},
        {"FailedAfterAttempts", u"%1 (nach %2 Versuchen)"_s},
        {"SaveFailed", u"Datei konnte nicht gespeichert werden"_s},
        {"TargetGallery", u"%s (der Ordner der Galerie)"_s},
        {"ViewerPrev", u"Bild zurück"_s},
        {"ViewerNext", u"Nächstes Bild"_s},
        {"ViewerFullScreen", u"Vollbild"_s},
        {"ViewerCaption", u"Ansicht"_s},
        {"ViewerCannotShow", u"Diese Datei kann nicht als Bild angezeigt werden."_s},
        {"ExcludeCaption", u"Ausschließen"_s},
        {"ExcludePrompt", u"Links mit folgendem Anfang künftig nicht mehr berücksichtigen:"_s},
        {"ViewerZoomIn", u"Vergrößern"_s},
        {"ViewerZoomOut", u"Verkleinern"_s},
        {"ViewerZoomFit", u"Einpassen"_s},
        {"ViewerZoomActual", u"Originalgröße"_s},
        {"ViewerZoomFitted", u"%d % (eingepasst)"_s},
        {"ViewerRotateLeft", u"Nach links drehen"_s},
        {"ViewerRotateRight", u"Nach rechts drehen"_s},
        {"ViewerInfo", u"Informationen"_s},
        {"ViewerSlideshow", u"Diashow"_s},
        {"ViewerShuffle", u"Zufällige Reihenfolge"_s},
        {"ViewerInterval", u"%d Sekunden"_s},
        {"ViewerInfoFile", u"Datei"_s},
        {"ViewerInfoSize", u"Größe"_s},
        {"ViewerInfoDimensions", u"Abmessungen"_s},
        {"ViewerInfoTaken", u"Aufgenommen"_s},
        {"ViewerInfoCamera", u"Kamera"_s},
        {"ViewerInfoExposure", u"Belichtung"_s},
        {"ViewerInfoGps", u"GPS"_s},
        {"ViewerInfoCaption", u"Beschreibung"_s},
        {"ViewerInfoOrigin", u"Herkunft"_s},
        {"RotateFailed", u"\"%s\" kann nicht gedreht werden: %s"_s},
        {"NoApplications", u"Kein Programm gefunden"_s},
        {"FilterNoMatch", u"Keine Namen passen zu „%s“"_s},
        {"FilterCount", u"%d von %d"_s},
        {"ArchiveDamaged", u"Das Download-Archiv %s ist beschädigt (%s); es wurde als %s beiseitegelegt und ein "
                           u"neues begonnen"_s},
        {"ArchiveUnusable", u"Das Download-Archiv %s kann nicht benutzt werden (%s)"_s},
        {"ArchiveFailed", u"Das Download-Archiv %s hat versagt (%s)"_s},
        {"CookiesFile", u"Cookie-Datei %s"_s},
        {"CookiesBroken", u"%s fehlerhafte Zeilen übersprungen"_s},
        {"CookiesLeftOut", u"nur die ersten %s Cookies verwendet, %s weggelassen"_s},
    };
    int entries = 0;
    for (const auto &[key, german] : texts) {
        const QString k = QString::fromLatin1(key);
        EXPECT_FALSE(Babylon()->FindValue(u"[Babylon]"_s, k + u"_X"_s).trimmed().isEmpty()) << key;
        EXPECT_LE(german.size(), TBabylon::kMaxTextLength) << key;
        const QString english = GetText(k, german);
        // Placeholders survive translation.
        EXPECT_EQ(english.count(u"%d"_s), german.count(u"%d"_s)) << key;
        EXPECT_EQ(english.count(u"%s"_s), german.count(u"%s"_s)) << key;
        ++entries;
    }
    // Program texts and Language=; the windows' sections are checked with the windows.
    const auto programTexts = std::count_if(Babylon()->Entries().cbegin(), Babylon()->Entries().cend(),
                                            [](const QString &entry) { return entry.startsWith(u"[Babylon]"_s); });
    EXPECT_EQ(programTexts, entries + 1);
}

TEST(FillPlaceholders, ValuesFillInOrderAndAreNeverReadAsPlaceholders)
{
    EXPECT_EQ(FillPlaceholders(u"%s: %s"_s, u"%s", {u"a%s"_s, u"b"_s}), u"a%s: b"_s);
    EXPECT_EQ(FillPlaceholders(u"only %s"_s, u"%s", {u"x"_s, u"unused"_s}), u"only x"_s);
    EXPECT_EQ(FillPlaceholders(u"%s and %s"_s, u"%s", {u"x"_s}), u"x and %s"_s);
    EXPECT_EQ(FormatCounts(u"URL %d von %d"_s, 3, 12), u"URL 3 von 12"_s);
}
