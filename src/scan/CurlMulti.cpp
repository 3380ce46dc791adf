// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CurlMulti.h"

#include <vector>

#include <QPointer>
#include <QSocketNotifier>

#include "scan/HttpTransfer.h"

namespace {

struct TNotifierDeleter {
    void operator()(QSocketNotifier *notifier) const
    {
        // May be the notifier whose signal is being handled.
        notifier->setEnabled(false);
        // deleteLater instead of delete, because the notifier may be inside its own activated
        // handler; disabling it first stops further signals until then.
        notifier->deleteLater();
    }
};
using TNotifierPtr = std::unique_ptr<QSocketNotifier, TNotifierDeleter>;

void GlobalInit()
{
    // A function-local static, so libcurl's global setup runs only once however many multis are
    // created; its result is ignored.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(init);
}

} // namespace

struct TCurlMulti::TSocket {
    TNotifierPtr Read;
    TNotifierPtr Write;
};

TCurlMulti::TCurlMulti(QObject *parent) : QObject(parent)
{
    GlobalInit();
    FMulti = curl_multi_init();
    curl_multi_setopt(FMulti, CURLMOPT_SOCKETFUNCTION, &TCurlMulti::SocketCallback);
    curl_multi_setopt(FMulti, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(FMulti, CURLMOPT_TIMERFUNCTION, &TCurlMulti::TimerCallback);
    curl_multi_setopt(FMulti, CURLMOPT_TIMERDATA, this);
    FTimer.setSingleShot(true);
    // libcurl's timeout is handled as a socket action on CURL_SOCKET_TIMEOUT.
    connect(&FTimer, &QTimer::timeout, this, [this] { SocketAction(CURL_SOCKET_TIMEOUT, 0); });
}

TCurlMulti::~TCurlMulti()
{
    // The loop runs over a copy, so it is unaffected if Drop changes FTransfers.
    const auto transfers = FTransfers;
    for (const auto &[easy, transfer] : transfers)
        transfer->Drop();
    // The notifiers go before the multi handle is cleaned up.
    FSockets.clear();
    curl_multi_cleanup(FMulti);
}

bool TCurlMulti::Add(CURL *easy, THttpTransfer *transfer)
{
    Q_ASSERT(!InCallback());
    if (curl_multi_add_handle(FMulti, easy) != CURLM_OK)
        return false;
    FTransfers[easy] = transfer;
    return true;
}

void TCurlMulti::Remove(CURL *easy)
{
    Q_ASSERT(!InCallback());
    // Only a handle still in the map is removed from the multi, so a second Remove of the same
    // handle does nothing.
    if (FTransfers.erase(easy) > 0)
        curl_multi_remove_handle(FMulti, easy);
}

int TCurlMulti::SocketCallback(CURL *, curl_socket_t fd, int what, void *self, void *)
{
    auto *multi = static_cast<TCurlMulti *>(self);
    if (what == CURL_POLL_REMOVE) {
        // Erasing the entry destroys both notifiers through the deleter.
        multi->FSockets.erase(fd);
        return 0;
    }
    std::unique_ptr<TSocket> &socket = multi->FSockets[fd];
    if (!socket)
        socket = std::make_unique<TSocket>();
    // A watch that is off drops its notifier; one already on is kept; otherwise a new notifier
    // reports the event for this socket.
    const auto watch = [&](TNotifierPtr &notifier, QSocketNotifier::Type type, bool on, int event) {
        if (!on) {
            notifier.reset();
            return;
        }
        if (notifier)
            return;
        notifier.reset(new QSocketNotifier(fd, type));
        connect(notifier.get(), &QSocketNotifier::activated, multi,
                [multi, fd, event] { multi->SocketAction(fd, event); });
    };
    watch(socket->Read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT, CURL_CSELECT_IN);
    watch(socket->Write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT, CURL_CSELECT_OUT);
    return 0;
}

int TCurlMulti::TimerCallback(CURLM *, long timeoutMs, void *self)
{
    auto *multi = static_cast<TCurlMulti *>(self);
    if (timeoutMs < 0)
        multi->FTimer.stop();
    else
        multi->FTimer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void TCurlMulti::SocketAction(curl_socket_t fd, int events)
{
    // A nested call is refused while libcurl is already working.
    if (InCallback())
        return; // a nested event loop inside a callback: libcurl comes back to it
    int running = 0;
    ++FCallbackDepth;
    curl_multi_socket_action(FMulti, fd, events, &running);
    --FCallbackDepth;
    // Finished transfers are reported only after the depth is back down, so their handlers may
    // call Add and Remove.
    ReportFinished();
}

void TCurlMulti::ReportFinished()
{
    // Collected first: a report may run the event loop, which may come back here.
    struct TDone {
        QPointer<THttpTransfer> Transfer;
        quint64 Serial;
        CURLcode Code;
    };
    std::vector<TDone> done;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(FMulti, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const auto it = FTransfers.find(message->easy_handle);
        if (it != FTransfers.end())
            done.push_back({it->second, it->second->FSerial, message->data.result});
    }
    for (const TDone &entry : done) {
        // Only a transfer that still exists, has the same serial and is still attached hears of
        // its end.
        if (entry.Transfer && entry.Transfer->FSerial == entry.Serial && entry.Transfer->FAttached)
            entry.Transfer->Finished(entry.Code);
    }
}
