// SPDX-License-Identifier: GPL-3.0-or-later
// Renders arbitrary bytes as an SVG document at a thumbnail's size; the
// first byte picks the size (0: the document's own, bounded).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include "thumbs/SvgRender.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Text needs the font database of a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int side = data[0] % 4 == 0 ? 0 : 32 * (data[0] % 4);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString error;
    QSize natural;
    const QImage image = RenderSvg(bytes, side, &natural, &error, 4'000'000);
    if (image.isNull() == error.isEmpty())
        std::abort();
    if (!image.isNull() && side > 0 && std::max(image.width(), image.height()) != side)
        std::abort();
    return 0;
}
