// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// What a picture's EXIF and IPTC say about how it was taken, as texts for
// the viewer's information panel; empty where the file says nothing.
struct TPictureDetails {
    QString DateTaken; // "yyyy:MM:dd hh:mm:ss" as stored
    QString Camera;    // make and model
    QString Exposure;  // "1/250 s  f/5.6  ISO 200  35 mm"
    QString Gps;       // "48.137120° N, 11.575490° E"
    QString Caption;   // IPTC caption
};

// Reads the details from a picture file's content; exiv2 errors leave the
// details empty.
TPictureDetails ReadPictureDetails(const QByteArray &data);

// An exposure time in seconds as photographers write it: "1/250 s" below
// a second, "2.5 s" above.
QString FormatExposureTime(double seconds);

// Degrees from EXIF degrees, minutes and seconds and a reference letter
// (S and W negative); nothing for a malformed value.
std::optional<double> GpsDegrees(const double dms[3], char ref);
QString FormatGps(double latitude, double longitude);
