// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/Folders.h"
#include "app/MruList.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

class SettingsTest : public testing::Test
{
protected:
    QString IniPath() const { return FDir.filePath(u"Lumigrab.ini"_s); }

    // A new file each time: QSettings caches a file's contents and would not
    // notice a rewrite of the same size within the same second.
    QString WriteIni(const QByteArray &content)
    {
        const QString path = FDir.filePath(u"hand%1.ini"_s.arg(++FFiles));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QByteArray ReadIni() const
    {
        QFile file(IniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
    int FFiles = 0;
};

TEST_F(SettingsTest, FirstStartGivesDefaults)
{
    TSettingsStore store(IniPath());
    const TAppSettings s = ReadSettings(store);
    EXPECT_EQ(s.LastDir, GetSpecialFolder(TSpecialFolder::Pictures));
    EXPECT_TRUE(s.DownloadDir.isEmpty());
    EXPECT_TRUE(s.MRUList.isEmpty());
    EXPECT_EQ(s.ScanDepth, 3);
    EXPECT_FALSE(s.RecursiveScan);
    EXPECT_EQ(s.ImgMinWidth, 150);
    EXPECT_EQ(s.ImgMinHeight, 150);
    EXPECT_EQ(s.AcceptFileExts,
              u";jpg;jpeg;png;gif;tiff;tif;bmp;mp3;mid;midi;wav;mgg;mpeg;avi;mov;webp;avif;jxl;heic;svg;mp4;webm;ogg;m4a;"
              "opus;"_s);
    EXPECT_EQ(s.FastExts, u";bmp;ico;jpg;jpeg;png;tif;tiff;pcx;gif;j2k;webp;avif;jxl;heic;svg;mp4;webm;ogg;m4a;opus;"_s);
    EXPECT_TRUE(s.AllowLinksToOthers);
    EXPECT_FALSE(s.AskForPasswords);
    EXPECT_FALSE(s.IgnoreDblFilenames);
    EXPECT_FALSE(s.AllSizes);
    EXPECT_EQ(s.Proxy, TProxySettings{});
    EXPECT_EQ(s.EnglishUpdateUrl, u"http://update.lumigrab.invalid/en/version.txt"_s);
    EXPECT_EQ(s.GermanUpdateUrl, u"http://update.lumigrab.invalid/de/version.txt"_s);
    EXPECT_FALSE(QFile::exists(IniPath())); // reading writes nothing
}

TEST_F(SettingsTest, SavedSettingsReadBackAndProxyIsNeverWritten)
{
    TAppSettings s;
    s.LastDir = u"/data/pics, old/"_s;
    s.DownloadDir = u"/data/down;load/"_s;
    s.MRUList = {u"http://b.example/"_s, u"http://a.example/?q=1;2#x"_s};
    s.ScanDepth = 7;
    s.RecursiveScan = true;
    s.ImgMinWidth = 10;
    s.ImgMinHeight = -1;
    s.AcceptFileExts = u";jpg;"_s;
    s.FastExts = u";"_s;
    s.AllowLinksToOthers = false;
    s.AskForPasswords = true;
    s.IgnoreDblFilenames = true;
    s.AllSizes = true;
    s.Proxy = {u"proxy.example"_s, u"3128"_s, u"user"_s, u"secret"_s};
    s.EnglishUpdateUrl = u"http://127.0.0.1/en"_s;
    {
        TSettingsStore store(IniPath());
        EXPECT_TRUE(SaveSettings(store, s));
    }
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(IniPath()) & others); // it may hold the proxy password
    const QByteArray ini = ReadIni();
    EXPECT_FALSE(ini.contains("Proxy")) << ini.constData();
    EXPECT_FALSE(ini.contains("secret"));
    EXPECT_FALSE(ini.contains("Update"));
    EXPECT_TRUE(ini.contains("[General]\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("Recursive=1"));
    EXPECT_TRUE(ini.contains("LinksToOthers=0"));
    EXPECT_TRUE(ini.contains("AllSizes=1"));
    EXPECT_TRUE(ini.contains("URL1=http://b.example/"));

    TSettingsStore store(IniPath());
    const TAppSettings r = ReadSettings(store);
    EXPECT_EQ(r.LastDir, s.LastDir);
    EXPECT_EQ(r.DownloadDir, s.DownloadDir);
    EXPECT_EQ(r.MRUList, s.MRUList);
    EXPECT_EQ(r.ScanDepth, 7);
    EXPECT_TRUE(r.RecursiveScan);
    EXPECT_EQ(r.ImgMinWidth, 10);
    EXPECT_EQ(r.ImgMinHeight, -1);
    EXPECT_EQ(r.AcceptFileExts, u";jpg;"_s);
    EXPECT_EQ(r.FastExts, u";"_s);
    EXPECT_FALSE(r.AllowLinksToOthers);
    EXPECT_TRUE(r.AskForPasswords);
    EXPECT_TRUE(r.IgnoreDblFilenames);
    EXPECT_TRUE(r.AllSizes);
    EXPECT_EQ(r.Proxy, TProxySettings{});
    EXPECT_EQ(r.EnglishUpdateUrl, TAppSettings::kDefaultEnglishUpdateUrl);
}

TEST_F(SettingsTest, HandEditedValuesReadAsNumbersOrDefaults)
{
    struct Case {
        QByteArray value;
        int depth;        // default 3
        bool recursive;   // default false
        bool linksOthers; // default true
    };
    const Case cases[] = {
        {"1", 1, true, true},     {"0", 0, false, false},  {"2", 2, true, true},
        {" 7 ", 7, true, true},   {"-4", -4, true, true},  {"abc", 3, false, true},
        {"", 3, false, true},     {"1.5", 3, false, true}, {"99999999999", 3, false, true},
        {"true", 3, false, true},
    };
    for (const Case &c : cases) {
        TSettingsStore store(
            WriteIni("[Scan]\nDepth=" + c.value + "\nRecursive=" + c.value + "\nLinksToOthers=" + c.value + "\n"));
        const TAppSettings s = ReadSettings(store);
        EXPECT_EQ(s.ScanDepth, c.depth) << c.value.constData();
        EXPECT_EQ(s.RecursiveScan, c.recursive) << c.value.constData();
        EXPECT_EQ(s.AllowLinksToOthers, c.linksOthers) << c.value.constData();
    }
}

TEST_F(SettingsTest, LastDirFallsBackToDocuments)
{
    struct Case {
        QByteArray ini;
        QString expected;
    };
    const Case cases[] = {
        {"", GetSpecialFolder(TSpecialFolder::Pictures)},
        {"[General]\nLastDir=\n", GetSpecialFolder(TSpecialFolder::Documents)},
        {"[General]\nLastDir=/\n", GetSpecialFolder(TSpecialFolder::Documents)},
        {"[General]\nLastDir=/srv/pics\n", u"/srv/pics"_s},
        {"[General]\nLastDir=/srv/a,b\n", u"/srv/a,b"_s}, // unquoted comma by hand
    };
    for (const Case &c : cases) {
        TSettingsStore store(WriteIni(c.ini));
        EXPECT_EQ(ReadSettings(store).LastDir, c.expected) << c.ini.constData();
    }
}

TEST_F(SettingsTest, ReadsHandWrittenProxyHistoryAndExtensions)
{
    const QString path =
        WriteIni("[Proxy]\nProxyServer=proxy.example\nProxyPort=8080\nProxyUser=bob\nProxyPassword=\"p;w,d\"\n"
                 "[MRU]\nURL2=http://second/\nURL1=http://first/\n"
                 "[Scan]\nAcceptedExts=\";JPG;Png;\"\n"
                 "[Update]\nGermanUrl=http://127.0.0.2/de\n");
    TSettingsStore store(path);
    const TAppSettings s = ReadSettings(store);
    EXPECT_EQ(s.Proxy, (TProxySettings{u"proxy.example"_s, u"8080"_s, u"bob"_s, u"p;w,d"_s}));
    EXPECT_EQ(s.MRUList, (QStringList{u"http://first/"_s, u"http://second/"_s}));
    EXPECT_EQ(s.AcceptFileExts, u";jpg;png;"_s);
    EXPECT_EQ(s.GermanUpdateUrl, u"http://127.0.0.2/de"_s);
}

TEST_F(SettingsTest, HistoryFromStoreKeepsAtMostEight)
{
    QByteArray ini = "[MRU]\n";
    for (int i = 1; i <= 9; ++i)
        ini += "URL" + QByteArray::number(i) + "=u" + QByteArray::number(i) + "\n";
    TSettingsStore store(WriteIni(ini));
    const QStringList history = ReadSettings(store).MRUList;
    EXPECT_EQ(history.size(), TMruList::kMaxItems);
    EXPECT_EQ(history.front(), u"u1"_s);
}

TEST_F(SettingsTest, HistoryWithPasswordsIsStoredWithout)
{
    TSettingsStore store(WriteIni("[MRU]\nURL1=http://alice:S3cretPw@host/a\nURL2=http://host/b\n"));
    TAppSettings settings = ReadSettings(store);
    EXPECT_EQ(settings.MRUList, (QStringList{u"http://host/a"_s, u"http://host/b"_s}));
    TSettingsStore saved(IniPath());
    ASSERT_TRUE(SaveSettings(saved, settings));
    EXPECT_FALSE(ReadIni().contains("S3cretPw"));
}

TEST_F(SettingsTest, StoreKeepsPositionsAsIntegers)
{
    TSettingsStore store(IniPath());
    EXPECT_FALSE(store.SectionExists(u"Positions"_s));
    EXPECT_EQ(store.ReadInt(u"Positions"_s, u"MainForm_L"_s, 42), 42);
    store.WriteInt(u"Positions"_s, u"MainForm_L"_s, -8);
    store.WriteInt(u"Positions"_s, u"MainForm_VTList_H"_s, 200);
    EXPECT_TRUE(store.Flush());

    TSettingsStore again(IniPath());
    EXPECT_TRUE(again.SectionExists(u"Positions"_s));
    EXPECT_EQ(again.ReadInt(u"Positions"_s, u"MainForm_L"_s, 42), -8);
    EXPECT_EQ(again.ReadInt(u"Positions"_s, u"MainForm_VTList_H"_s, 0), 200);
}

TEST_F(SettingsTest, FailedSaveIsReported)
{
    QDir(FDir.path()).mkdir(u"Lumigrab.ini"_s); // a folder where the file should go
    TSettingsStore store(IniPath());
    EXPECT_FALSE(SaveSettings(store, TAppSettings{}));
}

// One object read once: a change is announced only when a value differs, is
// written only by Save, and a command line's object never writes.
TEST_F(SettingsTest, OneObjectAnnouncesChangesAndWritesOnSave)
{
    TSettingsStore store(WriteIni("[Transfer]\nTimeout=7\nMaxFileSize=1000\n[Scan]\nDepth=5\n"));
    TSettings settings(store);
    EXPECT_EQ(settings.Values().TransferTimeout, 7);
    EXPECT_EQ(settings.Values().MaxFileSize, 1000);
    EXPECT_EQ(settings.Values().ScanDepth, 5);
    int changes = 0;
    QObject::connect(&settings, &TSettings::Changed, &settings, [&] { ++changes; });

    settings.Change([](TAppSettings &values) { values.ScanDepth = 5; });
    EXPECT_EQ(changes, 0);
    settings.Change([](TAppSettings &values) {
        SetScanOptions(values, TScanOptions{true, 9, 1, 2, false, true, true});
    });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ScanOptionsOf(settings.Values()), (TScanOptions{true, 9, 1, 2, false, true, true}));
    EXPECT_EQ(store.ReadInt(u"Scan"_s, u"Depth"_s, 0), 5) << "nothing is written before Save";
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadSettings(store).ScanDepth, 9);

    TSettings given(TAppSettings{});
    EXPECT_FALSE(given.Save());
}

TEST(MruList, AddFollowsTheHistoryRule)
{
    struct Case {
        const char *name;
        QStringList before;
        QString added;
        QStringList after;
    };
    const QStringList eight = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s};
    const Case cases[] = {
        {"into empty", {}, u"http://a/"_s, {u"http://a/"_s}},
        {"new goes first", {u"b"_s, u"c"_s}, u"a"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {"third entry in other case moves up with the new case",
         {u"http://a/"_s, u"http://b/"_s, u"http://c/"_s, u"http://d/"_s},
         u"HTTP://C/"_s,
         {u"HTTP://C/"_s, u"http://a/"_s, u"http://b/"_s, u"http://d/"_s}},
        {"front entry takes the new case", {u"abc"_s, u"x"_s}, u"ABC"_s, {u"ABC"_s, u"x"_s}},
        {"ninth drops the oldest", eight, u"9"_s, {u"9"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}},
        // The history keeps no user information: a password is asked for again.
        {"user and password are dropped", {u"http://a/"_s}, u"http://alice:S3cretPw@b:8080/x?u=1@2"_s,
         {u"http://b:8080/x?u=1@2"_s, u"http://a/"_s}},
        {"a user name alone too", {}, u"https://bob@c/"_s, {u"https://c/"_s}},
        {"without a scheme", {}, u"alice:pw@d/e"_s, {u"d/e"_s}},
        {"the same address without the password moves up",
         {u"http://a/"_s, u"http://b/"_s},
         u"http://alice:pw@B/"_s,
         {u"http://B/"_s, u"http://a/"_s}},
        {"known entry of a full list keeps the length",
         eight,
         u"8"_s,
         {u"8"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}},
    };
    for (const Case &c : cases) {
        TMruList list;
        list.SetItems(c.before);
        list.Add(c.added);
        EXPECT_EQ(list.Items(), c.after) << c.name;
    }
}

TEST_F(SettingsTest, NetworkOptionsHaveDefaultsRangesAndRoundTrip)
{
    {
        TSettingsStore store(WriteIni(""));
        const TNetworkOptions net = ReadSettings(store).Network;
        EXPECT_EQ(net, TNetworkOptions{});
        EXPECT_TRUE(net.Robots);
        EXPECT_EQ(net.PerHost, 4);
        EXPECT_EQ(net.Retries, 3);
        EXPECT_EQ(net.RetryAfterCap, 300);
        EXPECT_EQ(net.CrawlDelayCap, 30);
    }
    {
        // Hand-edited values out of range are brought into it.
        TSettingsStore store(WriteIni("[Scan]\nRobots=0\n[Transfer]\nPerHost=50\nWait=-2\nRetries=999\n"
                                      "RetryAfterCap=-1\nCrawlDelayCap=9999999\n"));
        const TNetworkOptions net = ReadSettings(store).Network;
        EXPECT_FALSE(net.Robots);
        EXPECT_EQ(net.PerHost, 10);
        EXPECT_EQ(net.WaitSeconds, 0.0);
        EXPECT_EQ(net.Retries, 20);
        EXPECT_EQ(net.RetryAfterCap, 0);
        EXPECT_EQ(net.CrawlDelayCap, 24 * 3600);
    }
    TAppSettings s;
    s.Network = TNetworkOptions{false, 2, 1.5, true, 5, 60, 10, u"/home/u/cookies.txt"_s, u"Mozilla/5.0 (test)"_s};
    s.ExtraHeaders = {"X-Secret: never stored"};
    {
        TSettingsStore store(IniPath());
        ASSERT_TRUE(SaveSettings(store, s));
    }
    TSettingsStore store(IniPath());
    EXPECT_EQ(ReadSettings(store).Network, s.Network);
    EXPECT_FALSE(ReadIni().contains("X-Secret"));
}
