// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

class QSocketNotifier;
class THttpTransfer;

// libcurl's multi interface driven by the Qt event loop of the thread that
// owns it: a socket notifier for every socket libcurl watches and one timer
// for its time-outs. No thread of its own and no polling.
//
// Transfers run side by side; finished ones are reported from the event loop,
// never from inside a libcurl call, so their handlers may start or abort other
// transfers and may run nested event loops. The connection cache lives here:
// transfers of one multi reuse each other's idle connections.
class TCurlMulti final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCurlMulti)

public:
    explicit TCurlMulti(QObject *parent = nullptr);
    ~TCurlMulti() override; // transfers still attached are detached without a report

    // True while libcurl runs (and may be calling back into a transfer); the
    // multi handle must not be touched then.
    bool InCallback() const { return FCallbackDepth > 0; }

private:
    friend class THttpTransfer;

    // Starts driving `easy`; `transfer` hears of its end through Finished().
    bool Add(CURL *easy, THttpTransfer *transfer);
    // Stops driving `easy` without a report (not allowed inside a callback).
    void Remove(CURL *easy);

    struct TSocket;
    static int SocketCallback(CURL *easy, curl_socket_t fd, int what, void *self, void *socketData);
    static int TimerCallback(CURLM *multi, long timeoutMs, void *self);
    void SocketAction(curl_socket_t fd, int events);
    void ReportFinished();

    CURLM *FMulti = nullptr;
    QTimer FTimer;
    std::map<curl_socket_t, std::unique_ptr<TSocket>> FSockets;
    std::map<CURL *, THttpTransfer *> FTransfers;
    int FCallbackDepth = 0;
};
