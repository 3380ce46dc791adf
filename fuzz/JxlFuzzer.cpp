// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes arbitrary bytes as a JPEG XL file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>

#include "thumbs/JxlCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QImage image = DecodeJxl(bytes, &error, 4'000'000);
    if (image.isNull() == error.isEmpty() || qint64(image.width()) * image.height() > 4'000'000)
        std::abort();
    return 0;
}
