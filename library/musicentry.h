#pragma once
// MusicEntry: one playable track (a local file, an online track of the
// service or a URL given by the user), owned by the Album that lists it.
//
// Entries are plain records. They are built on any thread (the add worker
// makes them off-line); once inserted into an album of the store they are
// read and changed on the user-interface thread only.

#include <QString>

#include <memory>

class Album;
struct TagInfo;  // tags and audio properties of a file (the tag reader's record)

// Entry types, as stored in the "type" element.
enum MusicEntryType {
    kEntryLocalFile = 0,
    kEntryOnlineTrack = 1,
    kEntryUrl = 2,
};

struct MusicEntry {
    QString id;      // generated when made, or given by the service
    QString name;    // title shown
    QString author;  // artist
    int type = kEntryLocalFile;
    QString localPath;    // the file, or the downloaded copy of an online track or URL
    QString onlinePath;   // the URL, or the service's location of an online track
    qint64 fileSize = 0;  // bytes at localPath (the expected size for a download)
    QString onlineLrc;    // the service's lyric reference
    int durationSec = 0;  // whole seconds; 0 when not yet known
    int subtk = 0;        // cue-sheet track number when localPath is a ".cue"; 0 otherwise

    // Not stored in files.
    Album *album = nullptr;               // set by the album that owns the entry
    std::shared_ptr<const TagInfo> tags;  // tags last read from the file, if any
    // Failed attempts to play the entry in a row (a file that cannot be
    // opened, a download that fails); playing it resets the count.
    int failures = 0;
    static constexpr int kMaxFailures = 3;
    // The entry failed too often: it is skipped and its row says so.
    bool Unplayable() const { return failures >= kMaxFailures; }

    // author + " - " + name, or name alone when there is no author.
    QString DisplayName() const;
};

// A copy of entry that belongs to no album yet.
std::unique_ptr<MusicEntry> CloneEntry(const MusicEntry &entry);

// A new identifier for an album or an entry: the local date and time as
// year, month, day, hour, minute, second and milliseconds (decimal, no
// leading zeros, run together), "-", then a number. Thread-safe; two calls
// in one process never give the same identifier.
QString GenerateId();

// One entry made from a path or URL typed, dropped or listed by the user.
// The text is trimmed; texts starting with "http://", "https://" or
// "ftp://" (any letter case) become a URL entry (type 2, onlinePath),
// anything else a local file entry (type 0, localPath). The name is `name`
// when not empty, else the URL itself, else the file title (the file name
// without its last extension; both '/' and '\' separate folders).
std::unique_ptr<MusicEntry> EntryFromText(const QString &text, const QString &name = QString());

// The entry for track subtk (from 1) of the cue sheet at sheetPath: a local
// file entry on the sheet, named title (the sheet's file title when empty),
// with the track's artist and length.
std::unique_ptr<MusicEntry> EntryFromCueTrack(const QString &sheetPath, int subtk,
                                              const QString &title, const QString &artist,
                                              int durationSec);

// The file name without folders and without the part from its last '.'.
QString FileTitle(const QString &path);
