// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes arbitrary bytes as an AVIF/HEIC file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>

#include "thumbs/HeifCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    // A small bound keeps the fuzzer fast; the decoder's bound check is what is tested.
    const QImage image = DecodeHeif(bytes, &error, 4'000'000);
    if (image.isNull() == error.isEmpty() || qint64(image.width()) * image.height() > 4'000'000)
        std::abort();
    return 0;
}
