// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/PictureDetails.h"

#include <cmath>

#include <QLoggingCategory>
#include <QStringList>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "thumbs/Exiv2Init.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

// Debug messages from this category stay off unless the category is enabled, since only warnings
// and above are on by default.
Q_LOGGING_CATEGORY(lcPictureDetails, "lumigrab.thumbs.details", QtWarningMsg)

namespace {

// Looks up the first datum with the exact key; the pointer points into exif and is valid only
// while that container is unchanged.
const Exiv2::Exifdatum *Find(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? nullptr : &*it;
}

// Yields an empty string when the tag is missing, so callers can treat "absent" and "blank" alike.
// Text after the first NUL is dropped before decoding, because EXIF ASCII values are often padded
// with zeros.
QString Text(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *d = Find(exif, key);
    if (!d)
        return {};
    QByteArray text = QByteArray::fromStdString(d->toString());
    if (const qsizetype zero = text.indexOf('\0'); zero >= 0)
        text.truncate(zero);
    return DecodeUtf8OrCp1252(text).trimmed();
}

// Reads component n of a rational tag as a double; for example 1/250 gives 0.004. A tag with too
// few components, or a zero denominator, yields nothing rather than an infinity or a NaN.
std::optional<double> Number(const Exiv2::Exifdatum *d, long n = 0)
{
    if (!d || d->count() <= n)
        return std::nullopt;
    const Exiv2::Rational r = d->toRational(n);
    if (r.second == 0)
        return std::nullopt;
    return double(r.first) / r.second;
}

// A coordinate needs all three degree, minute and second components plus a non-empty reference
// tag; only the first letter of the reference is passed on, so "North" counts as 'N'.
std::optional<double> Coordinate(const Exiv2::ExifData &exif, const char *key, const char *refKey)
{
    const Exiv2::Exifdatum *value = Find(exif, key);
    const QString ref = Text(exif, refKey);
    if (!value || value->count() < 3 || ref.isEmpty())
        return std::nullopt;
    double dms[3];
    for (long i = 0; i < 3; ++i) {
        const auto part = Number(value, i);
        if (!part)
            return std::nullopt;
        dms[i] = *part;
    }
    // Validation and the sign come from GpsDegrees, so a malformed coordinate ends up as nothing
    // here too.
    return GpsDegrees(dms, char(ref.at(0).toLatin1()));
}

// Each part is added only when its tag is present and positive, and the parts are joined with two
// spaces. With focal 35 the result ends in "35 mm", because the 'g' format drops the trailing
// zeros.
QString Exposure(const Exiv2::ExifData &exif)
{
    QStringList parts;
    if (const auto time = Number(Find(exif, "Exif.Photo.ExposureTime")); time && *time > 0)
        parts << FormatExposureTime(*time);
    if (const auto f = Number(Find(exif, "Exif.Photo.FNumber")); f && *f > 0)
        parts << u"f/"_s + QString::number(*f, 'g', 3);
    // Only the first ISO value is shown, even if the tag holds several.
    if (const Exiv2::Exifdatum *iso = Find(exif, "Exif.Photo.ISOSpeedRatings"); iso && iso->count() > 0)
        parts << u"ISO "_s + QString::number(iso->toLong());
    if (const auto focal = Number(Find(exif, "Exif.Photo.FocalLength")); focal && *focal > 0)
        parts << QString::number(*focal, 'g', 4) + u" mm"_s;
    return parts.join(u"  "_s);
}

} // namespace

QString FormatExposureTime(double seconds)
{
    if (seconds < 1 && seconds > 0)
        return u"1/"_s + QString::number(std::lround(1 / seconds)) + u" s"_s;
    return QString::number(seconds, 'g', 3) + u" s"_s;
}

// Each component must be finite and non-negative, and minutes and seconds must be below 60. For
// example 48, 8, 13.632 with 'N' gives 48 + 0.133333 + 0.003787 = 48.13712. 'S' and 'W' negate the
// value, and any other letter is refused.
std::optional<double> GpsDegrees(const double dms[3], char ref)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(dms[i]) || dms[i] < 0)
            return std::nullopt;
    if (dms[1] >= 60 || dms[2] >= 60)
        return std::nullopt;
    const double degrees = dms[0] + dms[1] / 60 + dms[2] / 3600;
    const bool negative = ref == 'S' || ref == 'W';
    if (!negative && ref != 'N' && ref != 'E')
        return std::nullopt;
    // Latitudes may reach 90 and longitudes 180, both inclusive. The limit is applied to the
    // unsigned sum before the sign is added.
    const double limit = (ref == 'N' || ref == 'S') ? 90 : 180;
    if (degrees > limit)
        return std::nullopt;
    return negative ? -degrees : degrees;
}

QString FormatGps(double latitude, double longitude)
{
    // Prints the absolute value to six decimals and puts the hemisphere letter after it, so -11.5
    // as a longitude prints as "11.500000° W".
    const auto part = [](double value, QChar positive, QChar negative) -> QString {
        return QString::number(std::abs(value), 'f', 6) + u"° "_s + (value < 0 ? negative : positive);
    };
    return part(latitude, u'N', u'S') + u", "_s + part(longitude, u'E', u'W');
}

TPictureDetails ReadPictureDetails(const QByteArray &data)
{
    TPictureDetails details;
    if (data.isEmpty())
        return details;
    // Exiv2 is set up before any ImageFactory call, and this is repeated on each read.
    InitExiv2();
    // readMetadata and the key constructors can throw. Every exception resets details completely,
    // so fields filled before the failure are never returned half-done.
    try {
        auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data.constData()), long(data.size()));
        if (!image.get())
            return details;
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        details.DateTaken = Text(exif, "Exif.Photo.DateTimeOriginal");
        // Falls back to the file's modification stamp in IFD0 when the original capture time is
        // absent.
        if (details.DateTaken.isEmpty())
            details.DateTaken = Text(exif, "Exif.Image.DateTime");
        const QString make = Text(exif, "Exif.Image.Make");
        QString model = Text(exif, "Exif.Image.Model");
        // Many cameras repeat the make in the model.
        details.Camera = model.startsWith(make, Qt::CaseInsensitive) || make.isEmpty() ? model
                         : model.isEmpty()                                             ? make
                                                                                       : make + u' ' + model;
        details.Exposure = Exposure(exif);
        const auto lat = Coordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef");
        const auto lon = Coordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef");
        // GPS is shown only when both latitude and longitude parse.
        if (lat && lon)
            details.Gps = FormatGps(*lat, *lon);
        const Exiv2::IptcData &iptc = image->iptcData();
        const auto caption = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        if (caption != iptc.end())
            details.Caption = DecodeUtf8OrCp1252(QByteArray::fromStdString(caption->toString())).trimmed();
    } catch (const std::exception &e) {
        qCDebug(lcPictureDetails) << "details not readable:" << e.what();
        details = {};
    } catch (...) {
        details = {};
    }
    return details;
}
#pragma GCC diagnostic pop
