// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "scan/ProxySettings.h"
#include "thumbs/FileKinds.h"

class TSettingsStore;

// Every setting that is read at start and written at close, with its default.
// Dialogs change these values in memory only.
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
    // Proxy: read only; its values are edited in the store by hand.
    TProxySettings Proxy;
    // Transfer: read only. Seconds without a received byte after which a
    // download fails (0: never), and the largest file downloaded (0: no limit).
    // The default size is beyond any picture or video of a harvest, but stops
    // an endless answer long before it fills a disk.
    static constexpr qint64 kDefaultMaxFileSize = 4LL * 1024 * 1024 * 1024;
    int TransferTimeout = 30;
    qint64 MaxFileSize = kDefaultMaxFileSize;
    // Update: read only; addresses of the version file and of the web site.
    QString EnglishUpdateUrl = kDefaultEnglishUpdateUrl;
    QString GermanUpdateUrl = kDefaultGermanUpdateUrl;
    QString EnglishWebSite = kDefaultEnglishWebSite;
    QString GermanWebSite = kDefaultGermanWebSite;
};

// Reads every setting, missing or unreadable ones as their defaults. LastDir
// defaults to the pictures folder; an empty LastDir or "/" alone becomes the
// documents folder.
TAppSettings ReadSettings(const TSettingsStore &store);

// Writes General, MRU and Scan values (never Proxy or Update) and flushes the
// store; false when the store could not be written.
bool SaveSettings(TSettingsStore &store, const TAppSettings &settings);
