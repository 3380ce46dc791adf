// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/Sha256.h"

#include <openssl/evp.h>

// Reset is called here so that AddData can be used at once on a new object.
TSha256::TSha256() : FContext(EVP_MD_CTX_new())
{
    Reset();
}

TSha256::~TSha256()
{
    EVP_MD_CTX_free(FContext);
}

void TSha256::Reset()
{
    // Starts the context afresh for SHA-256 and drops everything added before.
    EVP_DigestInit_ex(FContext, EVP_sha256(), nullptr);
}

void TSha256::AddData(QByteArrayView data)
{
    EVP_DigestUpdate(FContext, data.data(), size_t(data.size()));
}

QByteArray TSha256::Result() const
{
    // Finished on a copy, so that the running state stays usable.
    EVP_MD_CTX *copy = EVP_MD_CTX_new();
    // The buffer has room for the largest digest and is cut to the size written, 32 bytes here;
    // any failed step leaves size at 0, so an empty array comes back.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (!copy || !EVP_MD_CTX_copy_ex(copy, FContext) ||
        !EVP_DigestFinal_ex(copy, reinterpret_cast<unsigned char *>(digest.data()), &size))
        size = 0;
    EVP_MD_CTX_free(copy);
    digest.truncate(int(size));
    return digest;
}
