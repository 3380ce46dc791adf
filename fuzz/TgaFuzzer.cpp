// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes arbitrary bytes as a TGA file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>

#include "thumbs/TgaDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QImage image = DecodeTga(bytes, &error, 4'000'000);
    if (image.isNull() == error.isEmpty())
        std::abort();
    return 0;
}
