// The album model's view of play-list files, cue sheets and tags: the
// readers of filekind, playlistimport, cuesheet and tagreader behind the
// small interface the entry factory uses.

#include "library/entryexpansion.h"

#include "library/cuesheet.h"
#include "library/filekind.h"
#include "library/playlistimport.h"
#include "library/tagreader.h"

namespace {

bool IsUrl(const QString &text) {
    // Only these three schemes count as URLs, matched in any letter case and ignoring surrounding
    // blanks. ExpansionOf tests this first, so a URL ending in .m3u or .cue is never expanded.
    const QString t = text.trimmed();
    return t.startsWith("http://", Qt::CaseInsensitive) ||
           t.startsWith("https://", Qt::CaseInsensitive) ||
           t.startsWith("ftp://", Qt::CaseInsensitive);
}

std::unique_ptr<MusicEntry> EntryFromItem(const PlaylistItem &item) {
    // A positive cueTrack marks a cue sheet track, whose title, artist and length come from the
    // item's cueTag. Other items go through EntryFromText.
    if (item.cueTrack > 0)
        return EntryFromCueTrack(item.path, item.cueTrack, item.cueTag.title, item.cueTag.artist,
                                 item.cueTag.durationSec);
    return EntryFromText(item.path);
}

void FillDetails(const TagInfo &info, TrackDetails &details) {
    // Title and artist are trimmed, so blank-only tags read as empty. The whole record is kept as
    // a shared copy in tags.
    details.title = info.title.trimmed();
    details.artist = info.artist.trimmed();
    details.durationSec = info.durationSec;
    details.tags = std::make_shared<const TagInfo>(info);
}

}  // namespace

PathExpansion ExpansionOf(const QString &path) {
    if (IsUrl(path))
        return PathExpansion::kNone;
    // Play-list extensions are tested before .cue. Anything else, a media file included, is kNone.
    if (IsPlaylistFile(path))
        return PathExpansion::kPlaylistFile;
    if (IsCueSheet(path))
        return PathExpansion::kCueSheet;
    return PathExpansion::kNone;
}

bool ExpandPath(const QString &path, std::vector<std::unique_ptr<MusicEntry>> &entries) {
    QVector<PlaylistItem> items;
    switch (ExpansionOf(path)) {
        case PathExpansion::kPlaylistFile:
            if (!ImportPlaylistFile(path, items))
                return false;
            break;
        case PathExpansion::kCueSheet:
            items = CueSheetItems(path, 0);
            // An empty cue sheet counts as unreadable, while a readable play list with no items
            // still gives true.
            if (items.isEmpty())
                return false;
            break;
        case PathExpansion::kNone:
            return false;
    }
    for (const PlaylistItem &item : items) {
        // Items for which no entry is made are skipped.
        if (auto entry = EntryFromItem(item))
            entries.push_back(std::move(entry));
    }
    return true;
}

bool ReadFileTrackDetails(const QString &path, TrackDetails &details) {
    TagInfo info;
    if (!ReadTagInfo(path, info))
        return false;
    FillDetails(info, details);
    return true;
}

bool ReadCueTrackDetails(const QString &sheetPath, int subtk, TrackDetails &details) {
    CueSheet sheet;
    // The whole sheet is read and completed again for each track asked for.
    if (!ReadCueSheet(sheetPath, sheet))
        return false;
    const std::optional<TagInfo> track = CueTrack(sheet, subtk);
    if (!track)
        return false;
    FillDetails(*track, details);
    return true;
}
