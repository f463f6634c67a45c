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

#include "library/musicentry.h"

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

// Title, artist and length read for one file or cue track.
struct TrackDetails {
    QString title;                        // empty when the file has none
    QString artist;                       // empty when the file has none
    int durationSec = 0;                  // 0 when not known
    std::shared_ptr<const TagInfo> tags;  // the full record, may be null
};

// Classifies a path or URL given by the user, without opening it (by the
// extension; a URL is kNone). EntriesFromPaths calls ExpandPath only for
// the other two kinds.
PathExpansion ExpansionOf(const QString &path);

// Appends new entries for what the play-list file or cue sheet at path
// holds, in its order: plain items made with EntryFromText, cue tracks with
// EntryFromCueTrack (musicentry.h). False (nothing appended) when the file
// cannot be read.
bool ExpandPath(const QString &path, std::vector<std::unique_ptr<MusicEntry>> &entries);

// Reads the tags and length of the audio file at path; false when nothing
// could be read.
bool ReadFileTrackDetails(const QString &path, TrackDetails &details);

// Reads track number subtk (from 1) of the cue sheet at sheetPath; false
// when the sheet or the track cannot be read.
bool ReadCueTrackDetails(const QString &sheetPath, int subtk, TrackDetails &details);
