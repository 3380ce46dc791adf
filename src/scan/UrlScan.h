// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "scan/HttpTransfer.h"
#include "scan/PageTree.h"
#include "scan/SilentHosts.h"
#include "scan/ProxySettings.h"
#include "scan/ScanOptions.h"
#include "scan/UrlUtils.h"

class THostGate;
class TPageFetcher;
class TCookieJar;

// The crawler. ScanUrl fetches a start page, follows its page links up to
// ScanDepth (level by level, or depth-first with RecursiveScan) and reports
// every link to a file with an accepted extension through OnNewImageLink; it
// never downloads those files itself.
//
// A crawl is a chain of page fetches on the caller's thread: ScanUrl starts
// the first and returns; each finished fetch is processed and the next one
// started from the event loop, until ScanFinished. Nothing waits, so the
// owner's handlers (Stop, download timer, transfers) run between pages, never
// inside a step of the crawl.
class TFrUrlScan final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrUrlScan)

public:
    static constexpr int kFetchDeadlineSeconds = 5;
    static constexpr int kMaxScanDepth = 100; // the options dialog's range
    // The status of a page robots.txt does not let us fetch.
    static constexpr int kRobotsDisallowed = -1;

    explicit TFrUrlScan(QObject *parent = nullptr);
    ~TFrUrlScan() override;

    // Resets the properties to their defaults and hides the exclude command.
    void InitFrame();

    // Asks the user for a login to a protected page; true when confirmed.
    // `url` is the page's delivered address.
    using TPasswordAsker = std::function<bool(const QString &url, QString &user, QString &password)>;

    // The rows of the crawl; kept until the next crawl starts.
    TPageTreeModel &PageTree() { return *FTree; }
    const TPageTreeModel &PageTree() const { return *FTree; }
    // Without an asker a protected page counts as cancelled.
    void SetPasswordAsker(TPasswordAsker asker) { FAskPassword = std::move(asker); }

    // Starts a crawl and returns; ScanFinished follows from the event loop
    // once it has ended or was stopped. Ignored while a crawl runs.
    void ScanUrl(const QByteArray &url);
    // No further page is fetched; the page on its way is still processed.
    void StopScan();
    // Ends a running fetch at once (the program is being interrupted).
    void AbortFetch();
    void UpdateCounters();
    // Removes the page links that must not be followed.
    void FilterPageLinks(TLinkList &list);
    // Appends a text to the excluded links, effective for every page link
    // filtered from now on, and reports it (OnNewExLink).
    void AddExcludedLink(const QString &text);

    // Crawl state; valid until the next crawl starts.
    TLinkList &PageLinks() { return FPageLinks; }
    TLinkList &FileLinks() { return FFileLinks; }
    int CurrentLevel() const { return FCurrentLevel; }
    int MaxLevel() const { return FMaxLevel; }
    int LinksToGo() const { return FLinksToGo; }
    const QByteArray &StartHost() const { return FStartHost; }
    bool StopRequested() const { return FStopRequested; }
    // The start page's answer in the last crawl, and why it brought no page
    // ("connection refused", "404 Not Found", ...; empty after a 200).
    int StartStatus() const { return FStartStatus; }
    const QString &StartError() const { return FStartError; }
    // The start page got a complete HTTP answer (whatever its status).
    bool StartAnswered() const { return FStartAnswered; }

    // The properties the scan options dialog edits, as one record.
    TScanOptions Options() const;
    void SetOptions(const TScanOptions &options);

    // Published properties.
    const QByteArray &AcceptFileExts() const { return FAcceptFileExts; }
    void SetAcceptFileExts(const QByteArray &exts) { FAcceptFileExts = exts.toLower(); }
    const QString &Directory() const { return FDirectory; }
    void SetDirectory(const QString &directory);
    bool Scanning() const { return FScanning; }
    bool ScanListOnly() const { return FScanListOnly; }
    void SetScanListOnly(bool on) { FScanListOnly = on; }
    const QByteArray &Agent() const { return FAgent; }
    void SetAgent(const QByteArray &agent) { FAgent = agent; }
    int ImgMinWidth() const { return FImgMinWidth; }
    void SetImgMinWidth(int width) { FImgMinWidth = width; }
    int ImgMinHeight() const { return FImgMinHeight; }
    void SetImgMinHeight(int height) { FImgMinHeight = height; }
    bool RecursiveScan() const { return FRecursiveScan; }
    void SetRecursiveScan(bool on) { FRecursiveScan = on; }
    int ScanDepth() const { return FScanDepth; }
    void SetScanDepth(int depth) { FScanDepth = std::clamp(depth, 0, kMaxScanDepth); }
    bool AutoLoadFiles() const { return FAutoLoadFiles; }
    void SetAutoLoadFiles(bool on) { FAutoLoadFiles = on; }
    const QStringList &ExcludedLinks() const { return FExcludedLinks; }
    void SetExcludedLinks(const QStringList &links);
    bool CheckExcludedLinks() const { return FCheckExcludedLinks; }
    void SetCheckExcludedLinks(bool on);
    // The popup command MenPopExcludeLink is offered only while excluded links are checked.
    bool ExcludeCommandVisible() const { return FCheckExcludedLinks; }
    bool AllowLinksToOthers() const { return FAllowLinksToOthers; }
    void SetAllowLinksToOthers(bool on) { FAllowLinksToOthers = on; }
    bool AskForPasswords() const { return FAskForPasswords; }
    void SetAskForPasswords(bool on) { FAskForPasswords = on; }
    bool IgnoreDblFilenames() const { return FIgnoreDblFilenames; }
    void SetIgnoreDblFilenames(bool on) { FIgnoreDblFilenames = on; }
    // Every size of a picture is reported, not only the largest.
    bool AllSizes() const { return FAllSizes; }
    void SetAllSizes(bool on) { FAllSizes = on; }
    const TProxySettings &Proxy() const { return FProxy; }
    void SetProxy(const TProxySettings &proxy) { FProxy = proxy; }
    // Certificate authority and HTTP/2 choice of the page fetches.
    void SetTransferOptions(const TTransferOptions &options);
    // Cookies and extra headers of the page fetches.
    void SetRequestExtras(std::shared_ptr<TCookieJar> cookies, const QList<QByteArray> &headers);
    // robots.txt, connections per host, waits and pauses; shared with the
    // downloads of the run, so it lives as long as the crawler.
    THostGate &HostGate() { return *FGate; }
    // Further attempts at a page after a transient failure, with back-off.
    int Retries() const { return FRetries; }
    void SetRetries(int retries) { FRetries = qMax(0, retries); }
    QString ProxyServer() const { return FProxy.Server; }
    void SetProxyServer(const QString &value) { FProxy.Server = value; }
    QString ProxyPort() const { return FProxy.Port; }
    void SetProxyPort(const QString &value) { FProxy.Port = value; }
    QString ProxyUser() const { return FProxy.User; }
    void SetProxyUser(const QString &value) { FProxy.User = value; }
    QString ProxyPassword() const { return FProxy.Password; }
    void SetProxyPassword(const QString &value) { FProxy.Password = value; }

Q_SIGNALS:
    // url: the file's absolute address; src: the page it was found on, as
    // delivered; srcTitle: that page's title. Fired again each time another
    // page links to the same file.
    void OnNewImageLink(const QByteArray &url, const QByteArray &src, const QByteArray &srcTitle);
    void OnProgress(int links, int images, int goLinks, int goImages);
    void OnNewExLink(const QString &url);
    // Belongs to the frame's own file download mode, which is never switched on.
    void OnLoadFile(const QString &fileName, const QString &source);
    // The frame's own controls follow this (disabled while a crawl runs).
    void ScanningChanged(bool scanning);
    // The crawl started by ScanUrl has ended; Scanning() is false again.
    void ScanFinished();
    // At the start of a crawl: the user information of the start address
    // (empty without), which the downloads send to `origin` only. Reported
    // addresses never hold it.
    void StartCredentials(const QString &user, const QString &password, const QByteArray &origin);

private:
    // Credentials typed for one page; sent only back to that page's origin.
    struct TCredentials {
        QString User;
        QString Password;
        QByteArray Origin;
    };

    // What the fetch on its way is for.
    enum class TStep { Idle, StartPage, LevelPage, DepthPage };
    // A page of the depth-first order whose new links are being followed;
    // the bottom frame holds the start page's links.
    struct TFrame {
        std::size_t Next;
        std::size_t End;
        bool StartLinks;
    };

    // Fetches FFetchUrl with the credentials (*FCredentialsInUse) for its
    // origin, once the host gate lets it; a page robots.txt disallows ends as
    // kRobotsDisallowed.
    void StartFetch();
    // The gate may let the waiting fetch go now.
    void GateReady();
    // A transient failure of the page's fetch is tried again later: true when so.
    bool RetryLater(int status);
    // A fetch has ended: asks for a password on 401 while the user confirms,
    // else hands the page to the step it was for.
    void FetchFinished();
    // Hands a page's outcome to the step it was for.
    void PageDone(int status, QByteArray body);
    void StartPageDone(int status, QByteArray body);
    // Level order: the next page of the level, or the next level.
    void NextLevelPage();
    void LevelPageDone(int status, QByteArray body);
    // Depth-first order.
    void NextDepthPage();
    void DepthPageDone(int status, QByteArray body);
    void Finish();
    // The start address without its user information, which becomes
    // FStartCredentials.
    QByteArray TakeStartCredentials(const QByteArray &startUrl);
    bool IsExcluded(const QByteArray &url) const;

    std::unique_ptr<TPageTreeModel> FTree;
    TPasswordAsker FAskPassword;
    std::unique_ptr<TPageFetcher> FFetcher;
    std::unique_ptr<THostGate> FGate;
    QTimer FGateTimer;         // the wait the gate asked for
    bool FGateWaiting = false; // FFetchUrl waits for the gate
    bool FBackingOff = false;  // ... and for its retry time
    QByteArray FFetchOrigin;   // of the running fetch, counted by the gate
    int FAttempts = 0;         // of the page on its way
    int FRetries = 0;

    TLinkList FPageLinks;
    TLinkList FFileLinks;
    int FCurrentLevel = 0;
    int FMaxLevel = 0;
    int FLinksToGo = 0;
    QByteArray FStartHost;
    bool FStopRequested = false;
    TCredentials FCredentials;     // shared by the start page and the level order
    TCredentials FPageCredentials; // of one page in depth-first order
    TCredentials *FCredentialsInUse = &FCredentials;
    TStep FStep = TStep::Idle;
    QByteArray FFetchUrl;
    std::size_t FPageIndex = 0; // in FPageLinks, of the page on its way
    // Level order: the links of the current level are [FLevelStart, FLevelEnd).
    std::size_t FLevelStart = 0;
    std::size_t FLevelEnd = 0;
    TPageTreeModel::TNode FPreviousRow = TPageTreeModel::kNoNode;
    std::vector<TFrame> FFrames;
    TCredentials FStartCredentials; // from the start address; used where no others were typed
    TSilentHosts FSilentHosts;
    QByteArray FFetchAsked;   // the address asked for, before redirects
    quint64 FGeneration = 0; // of the crawl; a late skipped page of an earlier one is dropped
    int FStartStatus = 0;
    QString FStartError;
    bool FStartAnswered = false;

    QByteArray FAcceptFileExts;
    QString FDirectory;
    bool FScanning = false;
    bool FScanListOnly = false;
    QByteArray FAgent;
    int FImgMinWidth = 100;
    int FImgMinHeight = 100;
    bool FRecursiveScan = false;
    int FScanDepth = 3;
    bool FAutoLoadFiles = true;
    QStringList FExcludedLinks;
    std::vector<QByteArray> FExcludedBytes; // each entry as UTF-8 and as Windows-1252
    bool FCheckExcludedLinks = false;
    bool FAllowLinksToOthers = true;
    bool FAskForPasswords = false;
    bool FIgnoreDblFilenames = true;
    bool FAllSizes = false;
    TProxySettings FProxy;
};
