// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st;

// Incremental SHA-256 by libcrypto, which uses the processor's SHA
// instructions: several times faster than QCryptographicHash in Qt 6.4, and a
// harvest hashes every byte it saves.
class TSha256
{
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256 &) = delete;
    TSha256 &operator=(const TSha256 &) = delete;

    void AddData(QByteArrayView data);
    // The digest (32 bytes) of everything added so far; adding may go on.
    QByteArray Result() const;
    void Reset();

private:
    evp_md_ctx_st *FContext;
};
