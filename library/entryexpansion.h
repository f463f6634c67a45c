#pragma once
// The seam between the album model and the file readers: play-list files
// and cue sheets expand into several entries, and an entry's title, artist
// and length come from its file's tags. The album model calls only these
// functions; entryexpansion_stub.cpp implements them until the tag, cue
// sheet and play-list readers exist, and is then replaced by them.
//
// Contract for the implementation:
// - Every function may run on any thread (the add worker calls them off the
//   user-interface thread) and on several threads at once.
// - Bad, missing or hostile files give false (or kNone) quietly; nothing
//   throws, nothing is shown to the user, every length read is bounded.

#include <QString>

#include <memory>
#include <vector>

struct TagInfo;

// What a path given to EntriesFromPaths holds.
enum class PathExpansion {
    kNone,          // one entry per path (a media file or a URL)
    kPlaylistFile,  // ".wpl", ".m3u", ".m3u8", ".qvpl" (extension, any case)
    kCueSheet,      // a cue sheet: one entry per track
};

// One item found inside a play-list file or a cue sheet.
struct ExpandedItem {
    QString path;         // file path or URL, absolute or as written
    int subtk = 0;        // cue track number (1...) when path is a cue sheet, else 0
    QString name;         // title; empty lets the model use the file title
    QString author;       // artist, may be empty
    int durationSec = 0;  // 0 when not known
};

// Title, artist and length read for one file or cue track.
struct TrackDetails {
    QString title;        // empty when the file has none
    QString artist;       // empty when the file has none
    int durationSec = 0;  // 0 when not known
    std::shared_ptr<const TagInfo> tags;  // the full record, may be null
};

// Classifies a path (never a URL) without opening it.
PathExpansion ExpansionOf(const QString &path);

// Appends the items held by the play-list file or cue sheet at path, in
// their order. A play-list item that is itself a cue sheet is expanded into
// its tracks. False (nothing appended) when the file cannot be read.
bool ExpandPath(const QString &path, std::vector<ExpandedItem> &items);

// Reads the tags and length of the audio file at path; false when nothing
// could be read.
bool ReadFileTrackDetails(const QString &path, TrackDetails &details);

// Reads track number subtk (from 1) of the cue sheet at sheetPath; false
// when the sheet or the track cannot be read.
bool ReadCueTrackDetails(const QString &sheetPath, int subtk, TrackDetails &details);
