// Placeholder for the tag, cue-sheet and play-list readers: every path is a
// plain entry and no tags are read. The reader module replaces this file
// (delete it when adding the real implementation of entryexpansion.h).

#include "library/entryexpansion.h"

PathExpansion ExpansionOf(const QString &) { return PathExpansion::kNone; }

bool ExpandPath(const QString &, std::vector<std::unique_ptr<MusicEntry>> &) { return false; }

bool ReadFileTrackDetails(const QString &, TrackDetails &) { return false; }

bool ReadCueTrackDetails(const QString &, int, TrackDetails &) { return false; }
