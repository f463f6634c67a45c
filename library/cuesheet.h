#pragma once
// Reading cue sheets into tracks.
//
// A sheet is decoded with the system ANSI code page (UTF-8 when it starts
// with a UTF-8 byte-order mark). Track records are TagInfo with the audio
// file path and the INDEX 00 / INDEX 01 / end times in seconds; after
// reading, tracks are completed: a track ends where the next track on the
// same file starts (its pregap when given), the last track of a file ends at
// the file's length, and each track takes the bitrate, sample rate and
// channels of its file.

#include "library/taginfo.h"

#include <QString>
#include <QVector>

#include <optional>

struct CueSheet {
    QString performer;
    QString title;
    QVector<TagInfo> tracks;  // in sheet order; track n is tracks[n - 1]
};

// False when the sheet cannot be read (missing, unreadable or implausibly
// large); a readable sheet with no tracks gives true and no tracks.
bool ReadCueSheet(const QString &sheetPath, CueSheet &sheet);

// The track numbered n (from 1), or none.
std::optional<TagInfo> CueTrack(const CueSheet &sheet, int n);

// Seconds of a cue time "mm:ss:ff" (75 frames a second) or "mm:ss"; an empty
// frames field counts as 0; any other form gives 0.
double ParseCueTime(const QString &text);

// Joins a file name taken from a cue sheet or play list with a folder; a
// backslash counts as a separator, and an absolute name stays as it is.
QString JoinListPath(const QString &folder, const QString &name);
