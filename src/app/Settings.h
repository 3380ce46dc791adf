// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "scan/ProxySettings.h"
#include "scan/ScanOptions.h"
#include "thumbs/FileKinds.h"

class TSettingsStore;

// Every setting of the program, with its default.
struct TAppSettings {
    static inline const QString kDefaultAcceptFileExts = QString::fromLatin1(kDefaultAcceptedExts);
    static inline const QString kDefaultFastExts = QString::fromLatin1(::kDefaultFastExts);
    static inline const QString kDefaultEnglishUpdateUrl =
        QStringLiteral("http://update.lumigrab.invalid/en/version.txt");
    static inline const QString kDefaultGermanUpdateUrl =
        QStringLiteral("http://update.lumigrab.invalid/de/version.txt");
    static inline const QString kDefaultEnglishWebSite = QStringLiteral("https://www.lumigrab.invalid/en/");
    static inline const QString kDefaultGermanWebSite = QStringLiteral("https://www.lumigrab.invalid/de/");

    // General
    QString LastDir;     // gallery folder opened at start
    QString DownloadDir; // empty: the gallery's current folder
    // MRU: the URL history, newest first
    QStringList MRUList;
    // Scan
    int ScanDepth = 3;
    bool RecursiveScan = false; // false: level by level; true: in depth
    int ImgMinWidth = 150;
    int ImgMinHeight = 150;
    QString AcceptFileExts = kDefaultAcceptFileExts; // ";ext;ext;", lower case
    QString FastExts = kDefaultFastExts;             // downloaded at once
    bool AllowLinksToOthers = true;
    bool AskForPasswords = false;
    bool IgnoreDblFilenames = false;
    bool AllSizes = false; // every size of a picture, not only the largest
    // Proxy: read only; its values are edited in the store by hand.
    TProxySettings Proxy;
    // Transfer: read only. Seconds without a received byte after which a
    // download fails (0: never), and the largest file downloaded (0: no limit).
    // The default size is beyond any picture or video of a harvest, but stops
    // an endless answer long before it fills a disk.
    static constexpr qint64 kDefaultMaxFileSize = 4LL * 1024 * 1024 * 1024;
    int TransferTimeout = 30;
    qint64 MaxFileSize = kDefaultMaxFileSize;
    // Transfer, never stored (command-line options): a further certificate
    // authority for https, and whether HTTP/2 may be used.
    QString CaFile;
    bool Http2 = true;
    // Scan and Transfer: robots.txt, politeness, retries, cookies, User-Agent.
    TNetworkOptions Network;
    // Never stored (command line): "Name: value" headers sent with every request.
    QList<QByteArray> ExtraHeaders;
    // Update: read only; addresses of the version file and of the web site.
    QString EnglishUpdateUrl = kDefaultEnglishUpdateUrl;
    QString GermanUpdateUrl = kDefaultGermanUpdateUrl;
    QString EnglishWebSite = kDefaultEnglishWebSite;
    QString GermanWebSite = kDefaultGermanWebSite;

    bool operator==(const TAppSettings &) const = default;
};

// Reads every setting, missing or unreadable ones as their defaults. LastDir
// defaults to the pictures folder; an empty LastDir or "/" alone becomes the
// documents folder.
TAppSettings ReadSettings(const TSettingsStore &store);

// Writes General, MRU and Scan values and the network options of Transfer
// (never Proxy, Timeout, MaxFileSize or Update) and flushes the
// store; false when the store could not be written.
bool SaveSettings(TSettingsStore &store, const TAppSettings &settings);

// The values the scan options dialog edits.
TScanOptions ScanOptionsOf(const TAppSettings &settings);
void SetScanOptions(TAppSettings &settings, const TScanOptions &options);

// The one settings object of a program run: read once, handed by reference
// to whatever uses settings, which follows Changed. Dialogs change it through
// SetValues or Change; the window writes it when a dialog confirms and at close.
class TSettings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSettings)

public:
    // Reads every value from `store`, which must outlive the object.
    explicit TSettings(TSettingsStore &store, QObject *parent = nullptr);
    // Values given by the caller (the command line); Save writes nothing.
    explicit TSettings(const TAppSettings &values, QObject *parent = nullptr);

    const TAppSettings &Values() const { return FValues; }
    // Changed follows when anything differs.
    void SetValues(const TAppSettings &values);
    // Edits a copy of the values and sets it.
    void Change(const std::function<void(TAppSettings &)> &edit);
    // SaveSettings into the store; false without a store or when writing failed.
    bool Save();

Q_SIGNALS:
    void Changed();

private:
    TSettingsStore *FStore = nullptr;
    TAppSettings FValues;
};
