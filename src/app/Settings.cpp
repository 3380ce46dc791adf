// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include "app/Folders.h"
#include "app/MruList.h"
#include "util/AddressText.h"
#include "app/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kGeneral = u"General"_s;
const QString kMru = u"MRU"_s;
const QString kScan = u"Scan"_s;
const QString kProxy = u"Proxy"_s;
const QString kTransfer = u"Transfer"_s;
const QString kUpdate = u"Update"_s;

// The settings' ranges; the options dialog's controls have the same.
constexpr int kMaxPerHost = TDownloadLimits::kMaxPerHost;
constexpr int kMaxWaitSeconds = TDownloadLimits::kMaxWaitSeconds;
constexpr int kMaxRetries = TDownloadLimits::kMaxRetries;
constexpr int kMaxCapSeconds = TDownloadLimits::kMaxCapSeconds;

// Extension lists are matched against lower-cased extensions; only the ASCII
// letters are folded, as everywhere in the program's text handling.
QString AsciiLower(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

} // namespace

TAppSettings ReadSettings(const TSettingsStore &store)
{
    TAppSettings s;

    s.LastDir = store.ReadString(kGeneral, u"LastDir"_s, GetSpecialFolder(TSpecialFolder::Pictures));
    if (s.LastDir.isEmpty() || s.LastDir == u"/"_s)
        s.LastDir = GetSpecialFolder(TSpecialFolder::Documents);
    s.DownloadDir = store.ReadString(kGeneral, u"DownloadDir"_s, QString());

    // The value names are not interpreted: the history is the values in the
    // order the store lists their names.
    QStringList history;
    const QStringList names = store.ValueNames(kMru);
    for (const QString &name : names)
        history.append(store.ReadString(kMru, name, QString()));
    TMruList mru;
    mru.SetItems(history);
    s.MRUList = mru.Items();

    s.ScanDepth = store.ReadInt(kScan, u"Depth"_s, s.ScanDepth);
    s.RecursiveScan = store.ReadBool(kScan, u"Recursive"_s, s.RecursiveScan);
    s.ImgMinWidth = store.ReadInt(kScan, u"ImgMinWidth"_s, s.ImgMinWidth);
    s.ImgMinHeight = store.ReadInt(kScan, u"ImgMinHeight"_s, s.ImgMinHeight);
    s.AcceptFileExts = AsciiLower(store.ReadString(kScan, u"AcceptedExts"_s, s.AcceptFileExts));
    s.FastExts = store.ReadString(kScan, u"FastExts"_s, s.FastExts);
    s.AllowLinksToOthers = store.ReadBool(kScan, u"LinksToOthers"_s, s.AllowLinksToOthers);
    s.AskForPasswords = store.ReadBool(kScan, u"AskPasswords"_s, s.AskForPasswords);
    s.IgnoreDblFilenames = store.ReadBool(kScan, u"IgnoreDbl"_s, s.IgnoreDblFilenames);
    s.AllSizes = store.ReadBool(kScan, u"AllSizes"_s, s.AllSizes);
    s.Network.Robots = store.ReadBool(kScan, u"Robots"_s, s.Network.Robots);

    s.Proxy.Server = store.ReadString(kProxy, u"ProxyServer"_s, QString());
    s.Proxy.Port = store.ReadString(kProxy, u"ProxyPort"_s, QString());
    s.Proxy.User = store.ReadString(kProxy, u"ProxyUser"_s, QString());
    s.Proxy.Password = store.ReadString(kProxy, u"ProxyPassword"_s, QString());

    s.TransferTimeout = qMax(0, store.ReadInt(kTransfer, u"Timeout"_s, s.TransferTimeout));
    bool sizeGiven = false;
    const qint64 maxFileSize =
        store.ReadString(kTransfer, u"MaxFileSize"_s, QString()).trimmed().toLongLong(&sizeGiven);
    if (sizeGiven)
        s.MaxFileSize = qMax<qint64>(0, maxFileSize);
    TNetworkOptions &net = s.Network;
    net.PartMaxAgeDays = store.ReadInt(kTransfer, u"PartMaxAge"_s, net.PartMaxAgeDays);
    net.UseArchive = store.ReadBool(kTransfer, u"Archive"_s, net.UseArchive);
    net.Refresh = store.ReadBool(kTransfer, u"Refresh"_s, net.Refresh);
    net.PerHost = qBound(1, store.ReadInt(kTransfer, u"PerHost"_s, net.PerHost), kMaxPerHost);
    bool waitGiven = false;
    const double wait = store.ReadString(kTransfer, u"Wait"_s, QString()).trimmed().toDouble(&waitGiven);
    if (waitGiven)
        net.WaitSeconds = qBound(0.0, wait, double(kMaxWaitSeconds));
    net.RandomWait = store.ReadBool(kTransfer, u"RandomWait"_s, net.RandomWait);
    net.Retries = qBound(0, store.ReadInt(kTransfer, u"Retries"_s, net.Retries), kMaxRetries);
    net.RetryAfterCap = qBound(0, store.ReadInt(kTransfer, u"RetryAfterCap"_s, net.RetryAfterCap), kMaxCapSeconds);
    net.CrawlDelayCap = qBound(0, store.ReadInt(kTransfer, u"CrawlDelayCap"_s, net.CrawlDelayCap), kMaxCapSeconds);
    net.CookieFile = store.ReadString(kTransfer, u"CookieFile"_s, net.CookieFile);
    net.UserAgent = store.ReadString(kTransfer, u"UserAgent"_s, net.UserAgent);

    s.EnglishUpdateUrl = store.ReadString(kUpdate, u"EnglishUrl"_s, s.EnglishUpdateUrl);
    s.GermanUpdateUrl = store.ReadString(kUpdate, u"GermanUrl"_s, s.GermanUpdateUrl);
    s.EnglishWebSite = store.ReadString(kUpdate, u"EnglishWebSite"_s, s.EnglishWebSite);
    s.GermanWebSite = store.ReadString(kUpdate, u"GermanWebSite"_s, s.GermanWebSite);
    return s;
}

bool SaveSettings(TSettingsStore &store, const TAppSettings &settings)
{
    store.WriteString(kGeneral, u"LastDir"_s, settings.LastDir);
    store.WriteString(kGeneral, u"DownloadDir"_s, settings.DownloadDir);

    // The history never shrinks, so no value of an earlier, longer one remains.
    for (qsizetype i = 0; i < settings.MRUList.size(); ++i)
        store.WriteString(kMru, u"URL"_s + QString::number(i + 1), AddressWithoutUserInfo(settings.MRUList.at(i)));

    store.WriteInt(kScan, u"Depth"_s, settings.ScanDepth);
    store.WriteBool(kScan, u"Recursive"_s, settings.RecursiveScan);
    store.WriteInt(kScan, u"ImgMinWidth"_s, settings.ImgMinWidth);
    store.WriteInt(kScan, u"ImgMinHeight"_s, settings.ImgMinHeight);
    store.WriteString(kScan, u"AcceptedExts"_s, settings.AcceptFileExts);
    store.WriteString(kScan, u"FastExts"_s, settings.FastExts);
    store.WriteBool(kScan, u"LinksToOthers"_s, settings.AllowLinksToOthers);
    store.WriteBool(kScan, u"AskPasswords"_s, settings.AskForPasswords);
    store.WriteBool(kScan, u"IgnoreDbl"_s, settings.IgnoreDblFilenames);
    store.WriteBool(kScan, u"AllSizes"_s, settings.AllSizes);
    const TNetworkOptions &net = settings.Network;
    store.WriteBool(kScan, u"Robots"_s, net.Robots);
    store.WriteInt(kTransfer, u"PerHost"_s, net.PerHost);
    store.WriteString(kTransfer, u"Wait"_s, QString::number(net.WaitSeconds));
    store.WriteBool(kTransfer, u"RandomWait"_s, net.RandomWait);
    store.WriteInt(kTransfer, u"Retries"_s, net.Retries);
    store.WriteInt(kTransfer, u"RetryAfterCap"_s, net.RetryAfterCap);
    store.WriteInt(kTransfer, u"CrawlDelayCap"_s, net.CrawlDelayCap);
    store.WriteString(kTransfer, u"CookieFile"_s, net.CookieFile);
    store.WriteString(kTransfer, u"UserAgent"_s, net.UserAgent);
    store.WriteInt(kTransfer, u"PartMaxAge"_s, net.PartMaxAgeDays);
    store.WriteBool(kTransfer, u"Archive"_s, net.UseArchive);
    store.WriteBool(kTransfer, u"Refresh"_s, net.Refresh);
    return store.Flush();
}

TScanOptions ScanOptionsOf(const TAppSettings &settings)
{
    return TScanOptions{settings.RecursiveScan,     settings.ScanDepth,          settings.ImgMinWidth,
                        settings.ImgMinHeight,      settings.AllowLinksToOthers, settings.AskForPasswords,
                        settings.IgnoreDblFilenames};
}

void SetScanOptions(TAppSettings &settings, const TScanOptions &options)
{
    settings.RecursiveScan = options.RecursiveScan;
    settings.ScanDepth = options.ScanDepth;
    settings.ImgMinWidth = options.ImgMinWidth;
    settings.ImgMinHeight = options.ImgMinHeight;
    settings.AllowLinksToOthers = options.AllowLinksToOthers;
    settings.AskForPasswords = options.AskForPasswords;
    settings.IgnoreDblFilenames = options.IgnoreDblFilenames;
}

TSettings::TSettings(TSettingsStore &store, QObject *parent)
    : QObject(parent), FStore(&store), FValues(ReadSettings(store))
{
}

TSettings::TSettings(const TAppSettings &values, QObject *parent) : QObject(parent), FValues(values)
{
}

void TSettings::SetValues(const TAppSettings &values)
{
    if (values == FValues)
        return;
    FValues = values;
    Q_EMIT Changed();
}

void TSettings::Change(const std::function<void(TAppSettings &)> &edit)
{
    TAppSettings values = FValues;
    edit(values);
    SetValues(values);
}

bool TSettings::Save()
{
    return FStore && SaveSettings(*FStore, FValues);
}
