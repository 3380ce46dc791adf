// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/MruList.h"
#include "download/DownloadQueue.h"
#include "scan/ProxySettings.h"

class IPrompter;
class TFrUrlScan;
class TSettings;

// The control of a run on the "Scan" page: Start, Stop, "Auto-Downloads
// beenden", the address box and the batch list of addresses. The window binds
// its buttons to the handlers and shows the state (ControlsChanged); the
// command-line tool drives it the same way.
//
// BtnStartClick starts a run and returns. The run goes on from the event loop:
// each address of a batch starts when the crawler reports the previous one
// finished, and RunEnded follows the last. Every handler (Stop, the queue's
// timer, the transfers) runs on its own, never nested inside another; the
// downloads of a run may go on after RunEnded until the downloader is off.
class TRunControl final : public QObject, public IDownloadOwner
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRunControl)

public:
    // None of the three is owned; they must outlive the controller. The
    // crawler asks for passwords through the prompter.
    TRunControl(TFrUrlScan *scan, TDownloadQueue *queue, IPrompter *prompter, QObject *parent = nullptr);
    ~TRunControl() override;

    // Starts a run and returns; ignored while another run is on. Refused with
    // a message unless the target is an existing, writable folder.
    void BtnStartClick();
    void StartScan();
    // During the crawl: no further page (a batch asks whether to end too).
    // After it, while downloads run on: the downloader off and the running
    // transfers aborted.
    void BtnStopClick();
    // The downloader off; running transfers finish.
    void BtnStopAutoClick();
    // The loading half of NavItemBatchClick, after the user picked `fileName`.
    // Refused (false, nothing changes) while a batch runs; a file that cannot
    // be read shows the error message and keeps the previous list.
    bool NavItemBatchClick(const QString &fileName);
    // Handler of the crawler's OnNewExLink.
    void FrUrlScanNewExLink(const QString &url);
    // The page tree's popup command on a row: offers its address, without
    // scheme, for the excluded links.
    void MenPopExcludeLinkClick(int node);
    // The page tree's double-click on a row: opens an http or https address
    // with the desktop's browser; other schemes are not opened.
    void VTDblClick(int node);
    // The stopping half of the window's close: sets closing, ends a batch
    // without asking, aborts the crawl's page fetch and switches the
    // downloader off. Waits for nothing: returns true when no run is on, else
    // RunEnded follows from the event loop.
    bool FormCloseStop();
    // A run has started and RunEnded is still to come.
    bool RunActive() const { return FRunActive; }

    // IDownloadOwner
    bool Closing() const override { return closing; }
    bool Scanning() const override { return scanning; }
    bool AutoDownloading() const override { return autoDownloading; }
    void SetAutoDownloading(bool on) override;
    void ShowStopAuto() override;
    void DownloadsRanOut() override;

    bool BatchRunning() const { return batchRunning; }
    // What loading the cookies file at the last start left out ("3 broken
    // lines skipped"); empty when every line was taken or there is no file.
    const QString &CookieWarning() const { return FCookieWarning; } // in English

    // The address box CBURL: its text and its drop-down list (the URL history).
    const QString &UrlText() const { return FUrlText; }
    void SetUrlText(const QString &text);
    const QStringList &MRUList() const { return FMRUList.Items(); }
    void SetMRUList(const QStringList &list);
    // The batch list as loaded, one entry per line.
    const QStringList &UrlList() const { return FUrlList; }

    // The settings the run follows: the crawler's and the queue's options,
    // the transfers' time-out and size limit, the proxy, the download folder
    // and the URL history; applied now and whenever they change. New
    // addresses go into its history. Not owned; must outlive the controller.
    void SetSettings(TSettings *settings);

    // Excluded link texts ("ExLinks.LST"), handed to the crawler at each start
    // and taken back, with the texts excluded meanwhile, at the end.
    const QStringList &ExcludedList() const { return FExcludedList; }
    void SetExcludedList(const QStringList &list) { FExcludedList = list; }
    void SetProxy(const TProxySettings &proxy) { FProxy = proxy; }
    // The download folder setting; empty means the gallery's folder.
    void SetDownloadDir(const QString &dir) { FDownloadDir = dir; }
    // Asked at each start when DownloadDir is empty.
    void SetGalleryFolderProvider(std::function<QString()> provider) { FGalleryFolder = std::move(provider); }

    // State of the controls, read by the window after ControlsChanged.
    bool UrlBoxEnabled() const { return FUrlBoxEnabled; }
    bool StartEnabled() const { return FStartEnabled; }
    bool StopEnabled() const { return FStopEnabled; }
    bool StopAutoVisible() const { return FStopAutoVisible; }
    bool StopAutoEnabled() const { return true; }
    // The second panel of the status bar.
    const QString &BatchProgressText() const { return FBatchProgressText; }

Q_SIGNALS:
    void ControlsChanged();
    void UrlTextChanged(const QString &text);
    void MRUListChanged(const QStringList &list);
    void BatchProgressChanged(const QString &text);
    // One address of the run has been scanned; the crawler still holds its pages.
    void AddressScanned(const QString &url);
    // The crawl of the run has ended (also while closing), from the event loop.
    void RunEnded();
    // Something the user should know that needs no answer (lines of the
    // cookies file skipped), in English and in the window's language.
    void Notice(const QString &english, const QString &text);

private:
    void NextBatchAddress();
    // Handler of the crawler's ScanFinished.
    void ScanFinished();
    void EndRun();
    // True when `target` is an existing, writable folder; else tells the user.
    bool CheckTarget(const QString &target);
    // Reads the cookies file of the settings for a new run; false, after
    // telling the user, when it cannot be used.
    bool LoadCookies();
    void SetBatchProgressText(const QString &text);
    void ApplySettings();
    void AddToHistory(const QString &url);
    void Changed() { Q_EMIT ControlsChanged(); }

    TFrUrlScan *FScan;
    TDownloadQueue *FQueue;
    IPrompter *FPrompter;
    TSettings *FSettings = nullptr;
    QMetaObject::Connection FNewImageLink;
    QMetaObject::Connection FSettingsChanged;

    bool scanning = false;
    bool autoDownloading = false;
    bool closing = false;
    bool batchRunning = false;
    bool FTickPending = false;
    bool FRunActive = false;
    bool FBatch = false;       // the run works off the batch list
    qsizetype FBatchIndex = 0; // of the address being crawled
    QString FAddress;          // being crawled

    QString FUrlText;
    TMruList FMRUList;
    QStringList FUrlList;
    QStringList FExcludedList;
    TProxySettings FProxy;
    QString FDownloadDir;
    QString FCookieFile;
    QList<QByteArray> FExtraHeaders;
    QString FCookieWarning;
    std::function<QString()> FGalleryFolder;

    bool FUrlBoxEnabled = true;
    bool FStartEnabled = true;
    bool FStopEnabled = false;
    bool FStopAutoVisible = false;
    QString FBatchProgressText;
};
