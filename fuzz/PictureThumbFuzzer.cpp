// SPDX-License-Identifier: GPL-3.0-or-later
// The whole road from a picture file's bytes to its thumbnail: format check,
// every decoder, metadata, scaling. The first byte picks the file name's
// extension and the options, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QGuiApplication>
#include <QByteArray>
#include <QImage>
#include <QString>

#include "thumbs/ThumbCreate.h"

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Image plugins are found through the application's library paths.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first ten as the seeds were made for; the formats added later follow.
    static const QString names[] = {u"a.jpg"_s,  u"a.jpeg"_s, u"a.png"_s, u"a.gif"_s, u"a.bmp"_s,  u"a.ico"_s,
                                    u"a.tif"_s,  u"a.tiff"_s, u"a.pcx"_s, u"a.j2k"_s, u"a.webp"_s, u"a.avif"_s,
                                    u"a.heic"_s, u"a.jxl"_s,  u"a.svg"_s, u"a.tga"_s};
    const uint8_t selector = data[0];
    const QString &name = names[(selector & 0x0F) % std::size(names)];
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TThumbRequest request;
    request.Fast = selector & 0x10;
    request.CheckFormat = !(selector & 0x20);
    request.ReadMeta = selector & 0x40 ? TThumbRequest::Meta::All : TThumbRequest::Meta::JpegOnly;
    const TPictureThumb thumb = LoadPictureThumbFromData(bytes, name, request);
    if (thumb.Ok) {
        const QSize expected = ThumbSizeFor(thumb.Image.width(), thumb.Image.height());
        if (thumb.Image.isNull() || thumb.PicWidth <= 0 || thumb.PicHeight <= 0
            || (thumb.Image.width() != 80 && thumb.Image.height() != 80) || expected != thumb.Image.size())
            std::abort();
    } else if (thumb.Error.isEmpty()) {
        std::abort();
    }
    return 0;
}
