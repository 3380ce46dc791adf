// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes arbitrary bytes as a PCX file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>

#include "thumbs/PcxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    // A small bound keeps the fuzzer fast; the decoder's bound check is what is tested.
    const QImage image = DecodePcx(bytes, &error, 4'000'000);
    if (image.isNull() == error.isEmpty())
        std::abort();
    return 0;
}
