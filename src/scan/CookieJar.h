// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QString>

#include <curl/curl.h>

// The cookies of a run, in libcurl's cookie engine on a share that every
// transfer using the jar is attached to, so that each request carries only the
// cookies its domain and path rules allow. Kept in memory only: nothing is
// ever written back to the file.
//
// The share has no lock functions: every transfer of the program runs on the
// thread that owns the jar.
class TCookieJar
{
public:
    // Each cookie libcurl takes in costs time in proportion to those it holds
    // already: 5,000 load in about a second, more than a browser keeps for the
    // sites of one harvest.
    static constexpr int kMaxCookies = 5000;
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

    struct TLoad {
        std::shared_ptr<TCookieJar> Jar; // null when the file could not be used
        QString Error;                   // why not
        QString Warning;                 // lines skipped or left out; empty when every line was taken
        QString WarningText;             // the same in the window's language
        int Cookies = 0;
    };

    // Reads a Netscape cookies.txt ("domain, subdomains, path, secure,
    // expires, name, value" separated by tabs; "#HttpOnly_" in front of the
    // domain marks an HttpOnly cookie). Broken lines are skipped and counted.
    static TLoad Load(const QString &fileName);

    TCookieJar();
    ~TCookieJar();
    TCookieJar(const TCookieJar &) = delete;
    TCookieJar &operator=(const TCookieJar &) = delete;

    CURLSH *Share() const { return FShare; }

private:
    CURLSH *FShare = nullptr;
};
