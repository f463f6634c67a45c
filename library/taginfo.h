#pragma once
// TagInfo: what an audio file (or one track of a cue sheet) says about
// itself, and the file kind codes of DetectFileKind.

#include <QString>

struct TagInfo {
    QString title;
    QString artist;
    QString album;
    unsigned year = 0;
    QString comment;
    unsigned track = 0;
    unsigned disc = 0;  // number of the disc in a set; 0 when not tagged
    QString genre;
    // kbit/s, except for ASF files, which store bits per second here: a
    // reader takes a value above 1000 as bits per second.
    int bitrate = 0;
    int sampleRate = 0;  // Hz
    int channels = 0;
    int durationSec = 0;  // whole seconds

    // Cue-sheet tracks only: the audio file the track lives in, and the
    // pregap start (INDEX 00), start (INDEX 01) and end of the track in
    // seconds of that file; -1.0 when not set.
    QString filePath;
    double pregapStartSec = -1.0;
    double startSec = -1.0;
    double endSec = -1.0;
};

// The number the leading decimal digits of a text form ("2003-05-01" gives
// 2003), after leading blanks; 0 without digits or when it does not fit.
inline unsigned LeadingUnsigned(const QString &text) {
    const QString trimmed = text.trimmed();
    int digits = 0;
    while (digits < trimmed.size() && trimmed[digits].isDigit() && trimmed[digits].unicode() < 128)
        ++digits;
    return trimmed.left(digits).toUInt();
}

// Normalises the bitrate convention above to kbit/s.
inline int BitrateKbps(int bitrate) {
    return bitrate > 1000 ? bitrate / 1000 : bitrate;
}

// File kind codes returned by DetectFileKind.
enum FileKind : int {
    kFileKindUnknown = 0,
    kFileKindMpeg = 1,
    kFileKindAsf = 2,
    kFileKindWave = 3,
    kFileKindMidi = 4,
    kFileKindApe = 5,
    kFileKindFlac = 6,
    kFileKindOgg = 7,
    kFileKindTta = 8,
    kFileKindMpc = 9,
    kFileKindWavPack = 10,
};
