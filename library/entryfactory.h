#pragma once
// Turning paths and URLs into new entries, and refreshing an entry from its
// file. Safe on any thread: the entries made here belong to no album until
// the caller inserts them.

#include "library/musicentry.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// New entries for a list of paths or URLs, in input order: a play-list file
// gives one entry per item, a cue sheet one entry per track (subtk, name,
// author and duration from the sheet), anything else one entry made by
// EntryFromText. An unreadable play-list file or cue sheet gives nothing.
std::vector<std::unique_ptr<MusicEntry>> EntriesFromPaths(const QStringList &paths);

// The files under folder whose names end (any letter case) with one of the
// extensions (".mp3", ...), in the file system's order, descending into
// subfolders when recursive is set. Hidden files count; a folder reached
// twice through symbolic links is read once, so link loops end.
QStringList FilesInFolder(const QString &folder, const QStringList &extensions, bool recursive);

// Re-reads an entry's details. With fromCue set and a cue track (subtk not
// 0) the track of the sheet at localPath gives name, author (each only when
// not empty) and duration (only when above 0). A local file entry (type 0,
// subtk 0) takes the same from its tags, and its fileSize becomes the size
// of the file. Returns false when nothing could be read; other entries are
// left as they are (false).
bool RefreshEntry(MusicEntry &entry, bool fromCue);
