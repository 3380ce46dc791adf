// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbCreate.h"

#include <QDate>
#include <QLocale>
#include <QLoggingCategory>

// exiv2 0.27 still names std::auto_ptr in its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "thumbs/Exiv2Init.h"
#include "util/Cp1252.h"
#include "util/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcThumbMeta, "lumigrab.thumbs.meta", QtWarningMsg)

namespace {

// Returns the raw bytes of the first dataset with the key, or an empty array when there is none.
// Decoding happens later in ApplyMetadata.
QByteArray IptcText(const Exiv2::IptcData &iptc, const char *key)
{
    const auto it = iptc.findKey(Exiv2::IptcKey(key));
    if (it == iptc.end())
        return {};
    return QByteArray::fromStdString(it->toString());
}

QByteArray ExifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return {};
    return QByteArray::fromStdString(it->toString());
}

// Returns the bytes before the first NUL, or the whole array when there is none.
QByteArray CutAtZero(const QByteArray &text)
{
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.left(zero);
}

// Trims all control characters and blanks, as the cache's texts always were.
QString TrimBlanks(const QString &text)
{
    // Everything at or below U+0020, including tab, newline and NUL, is removed from both ends,
    // while such characters inside the text are kept.
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

// A two-digit year pattern is widened, for example "dd/MM/yy" becomes "dd/MM/yyyy". A format that
// already has "yyyy" is left alone.
QString ShortDateFormatLongYear()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(u"yyyy"_s))
        format.replace(u"yy"_s, u"yyyy"_s);
    return format;
}

// Stores raw, undecoded bytes; any key that is missing leaves its field empty.
void TakeTexts(const Exiv2::IptcData &iptc, const Exiv2::ExifData &exif, TPictureMeta &meta)
{
    meta.Headline = IptcText(iptc, "Iptc.Application2.Headline");
    meta.Caption = IptcText(iptc, "Iptc.Application2.Caption");
    meta.Country = IptcText(iptc, "Iptc.Application2.CountryName");
    meta.Copyright = IptcText(iptc, "Iptc.Application2.Copyright");
    meta.Make = ExifText(exif, "Exif.Image.Make");
    meta.Model = ExifText(exif, "Exif.Image.Model");
    meta.DateTime = ExifText(exif, "Exif.Image.DateTime");
}

// Runs read, which fills meta with exiv2; damaged metadata only costs the
// texts (the picture is still shown), so any exception leaves meta empty.
template <typename TRead>
bool Guarded(TPictureMeta &meta, TRead read)
{
    // Clearing meta after an exception keeps fields that read() filled before the failure from
    // being returned.
    try {
        return read();
    } catch (const std::exception &e) {
        qCDebug(lcThumbMeta) << "metadata not readable:" << e.what();
    } catch (...) {
    }
    meta = {};
    return false;
}

} // namespace

bool ReadPictureMeta(const QByteArray &data, TPictureMeta &meta)
{
    meta = {};
    if (data.isEmpty())
        return false;
    InitExiv2();
    return Guarded(meta, [&] {
        auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data.constData()), long(data.size()));
        if (!image.get())
            return false;
        image->readMetadata();
        TakeTexts(image->iptcData(), image->exifData(), meta);
        return true;
    });
}

bool ReadJpegMarkerMeta(const QByteArray &exifBlock, const QList<QByteArray> &photoshopSegments, TPictureMeta &meta)
{
    meta = {};
    InitExiv2();
    return Guarded(meta, [&] {
        Exiv2::ExifData exif;
        // Data whose byte order cannot be recognised counts as having no EXIF, rather than as an
        // error.
        if (!exifBlock.isEmpty() &&
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(exifBlock.constData()),
                                      uint32_t(exifBlock.size())) == Exiv2::invalidByteOrder)
            exif.clear();

        // Resources may span several segments; later segments after a
        // complete set are not part of it (as a file read sees it).
        QByteArray resources;
        // Segments are appended one after another until the concatenation forms a valid resource
        // set. If none is valid, all segments stay joined.
        for (const QByteArray &segment : photoshopSegments) {
            resources += segment;
            if (Exiv2::Photoshop::valid(reinterpret_cast<const Exiv2::byte *>(resources.constData()),
                                        long(resources.size())))
                break;
        }
        // All IPTC resources together make one IPTC block.
        QByteArray iptcBlock;
        const auto *base = reinterpret_cast<const Exiv2::byte *>(resources.constData());
        const qsizetype total = resources.size();
        qsizetype at = 0;
        const Exiv2::byte *record = nullptr;
        uint32_t headerSize = 0, dataSize = 0;
        // locateIptcIrb returns 0 while it finds another IPTC resource. The next search starts
        // after that resource's data, padded to an even length: a data size of 7 skips 8 bytes.
        while (at < total &&
               Exiv2::Photoshop::locateIptcIrb(base + at, long(total - at), &record, &headerSize, &dataSize) == 0) {
            iptcBlock.append(reinterpret_cast<const char *>(record + headerSize), qsizetype(dataSize));
            at = (record - base) + qsizetype(headerSize) + qsizetype(dataSize) + (dataSize & 1);
        }
        Exiv2::IptcData iptc;
        // An IPTC block that fails to decode is discarded, while the EXIF texts read above are
        // kept.
        if (!iptcBlock.isEmpty() &&
            Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte *>(iptcBlock.constData()),
                                      uint32_t(iptcBlock.size())) != 0)
            iptc.clear();
        TakeTexts(iptc, exif, meta);
        return true;
    });
}
#pragma GCC diagnostic pop

// Text that does not look like an EXIF stamp, with colons at positions 4 and 7 and more than 10
// characters, is returned unchanged. A stamp that does look like one but holds an impossible date
// returns an empty string. Otherwise the date part is shown in the locale's short format with a
// four-digit year, followed by two spaces and the time part from position 11 onward.
QString FormatExifDate(const QString &exifDateTime)
{
    if (exifDateTime.size() <= 10 || exifDateTime.at(4) != u':' || exifDateTime.at(7) != u':')
        return exifDateTime;
    QString day = exifDateTime.left(10);
    day[4] = u'.';
    day[7] = u'.';
    const QDate date = QDate::fromString(day, u"yyyy.MM.dd"_s);
    if (!date.isValid())
        return {};
    return QLocale().toString(date, ShortDateFormatLongYear()) + u"  "_s + exifDateTime.mid(11);
}

// Fields that are already filled always win, so texts taken from the cache or applied earlier are
// never overwritten. The iptc and exif flags select which groups may fill the remaining gaps.
void ApplyMetadata(TThumbTexts &texts, const TPictureMeta &meta, bool iptc, bool exif)
{
    if (iptc) {
        if (texts.Headline.isEmpty())
            texts.Headline = DecodeUtf8OrCp1252(meta.Headline);
        if (!texts.Caption)
            texts.Caption = SplitLines(DecodeUtf8OrCp1252(meta.Caption));
        if (texts.Country.isEmpty())
            texts.Country = DecodeUtf8OrCp1252(meta.Country);
        if (texts.Copyright.isEmpty())
            texts.Copyright = DecodeUtf8OrCp1252(meta.Copyright);
    }
    if (!exif)
        return;
    if (texts.Copyright.isEmpty()) {
        const QString make = TrimBlanks(DecodeUtf8OrCp1252(CutAtZero(meta.Make)));
        const QString model = TrimBlanks(DecodeUtf8OrCp1252(CutAtZero(meta.Model)));
        texts.Copyright = make.isEmpty() ? model : make + u' ' + model;
    }
    if (texts.DateTaken.isEmpty())
        texts.DateTaken = FormatExifDate(DecodeUtf8OrCp1252(CutAtZero(meta.DateTime)));
}
