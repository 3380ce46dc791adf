// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QByteArray>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace Fixtures {

struct TTags {
    std::vector<std::pair<const char *, std::string>> iptc;
    std::vector<std::pair<const char *, std::string>> exif;
};

// Writes IPTC datasets and EXIF tags into a picture's bytes with exiv2.
inline QByteArray WithMetadata(const QByteArray &picture, const TTags &tags)
{
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(picture.constData()), long(picture.size()));
    image->readMetadata();
    for (const auto &[key, value] : tags.iptc)
        image->iptcData()[key] = value;
    for (const auto &[key, value] : tags.exif)
        image->exifData()[key] = value;
    image->writeMetadata();
    Exiv2::BasicIo &io = image->io();
    io.open();
    QByteArray out(long(io.size()), Qt::Uninitialized);
    io.read(reinterpret_cast<Exiv2::byte *>(out.data()), long(out.size()));
    io.close();
    return out;
}

} // namespace Fixtures
#pragma GCC diagnostic pop
