// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// AVIF and HEIC decoded in the helper program lumigrab-decode: a decoder
// fault on a hostile file (a crash in one of its threads, a hang, memory
// running away) ends that process, never the caller. Thread-safe: each call
// starts, feeds, reads and reaps its own process.

// Where the helper is and how long it may take.
struct THeifHelper {
    QString Program;        // empty: "decoder program not found"
    int TimeoutMs = 20'000; // wall clock for start, decode and answer
};

// The helper as installed: beside the running program (a build tree), else in
// the installed helper folder. Empty when neither holds it.
QString FindHeifHelper();

// The default set-up: FindHeifHelper(), looked up once.
const THeifHelper &DefaultHeifHelper();

// DecodeHeif through the helper. A crash, a time-out, a missing helper or an
// answer that does not add up gives a null image and one of the texts below;
// a size the answer claims beyond `maxPixels` is refused before any memory
// is taken for it.
QImage DecodeHeifInHelper(const QByteArray &data, QString *error, qint64 maxPixels,
                          const THeifHelper &helper = DefaultHeifHelper());

inline constexpr char kErrHeifNoHelper[] = "decoder program not found";
inline constexpr char kErrHeifNotStarted[] = "decoder could not be started";
inline constexpr char kErrHeifCrashed[] = "decoder crashed";
inline constexpr char kErrHeifTimedOut[] = "decoding took too long";
inline constexpr char kErrHeifBadAnswer[] = "decoder gave a damaged answer";
inline constexpr char kErrPictureTooLarge[] = "picture too large";

// A failure text of the decoders in the language of the windows (the texts
// above, and the size bound every decoder shares); any other text unchanged.
// For the GUI thread: it reads the language lookup.
QString DecodeErrorText(const QString &error);
