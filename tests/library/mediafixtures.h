#pragma once
// Audio files for the library tests, generated once per test program with
// the command-line encoders (sox, lame, flac, wavpack, ffmpeg) into a
// temporary folder, and the real sample files of tests/data/media.

#include <QByteArray>
#include <QString>

#include "tests/common/testutil.h"

#include <ostream>

// A 3-second 44.1 kHz stereo tone in the given format ("wav", "mp3", "flac",
// "wv", "tta", "wma", "ogg"), tagged where the encoder can tag: title
// "Fixture <format>", artist "Fixture Artist", album "Fixture Album",
// year 2003, track 4, genre "Pop" (TTA gets an APE tag, which TagLib does
// not read there). Empty when the encoder is missing or fails.
QString GeneratedMedia(const QString &format);

// A sample file of tests/data/media, or empty when it is missing.
QString SampleMedia(const QString &name);

// A fresh copy of a file in a new temporary folder kept for the program's
// life; empty when the source is empty or cannot be copied.
QString TempCopy(const QString &source, const QString &name = QString());

// A fresh folder inside the program's temporary folder.
QString NewTempFolder();

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}
