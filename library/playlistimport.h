#pragma once
// Importing play-list files written by other players: M3U (".m3u",
// ".m3u8"), Windows Media play lists (".wpl") and QVPL (".qvpl").
//
// An import yields plain items in file order; the album code turns them into
// music entries. An entry is kept only when its extension is playable. A cue
// sheet entry is expanded into one item per track (or only the track the
// entry names); M3U and WPL lists expand the same sheet only once per file.
// Parsers live for one import and are used by one thread.

#include "library/taginfo.h"

#include <QSet>
#include <QString>
#include <QVector>

struct PlaylistItem {
    QString path;      // the audio file, or the cue sheet for a cue track
    int cueTrack = 0;  // 1-based track of the cue sheet; 0 for a whole file
    TagInfo cueTag;    // cue tracks: the track's record from the sheet
};

class CPlaylistParserBase {
public:
    CPlaylistParserBase(const QString &path, const QString &folder)
        : m_path(path), m_folder(folder) {}
    virtual ~CPlaylistParserBase() = default;
    CPlaylistParserBase(const CPlaylistParserBase &) = delete;
    CPlaylistParserBase &operator=(const CPlaylistParserBase &) = delete;

    // Appends the list's items; false when the file cannot be opened or
    // parsed (nothing is appended then).
    virtual bool Parse(QVector<PlaylistItem> &items) = 0;

protected:
    // Adds one entry by the shared rules: playable extensions only; a cue
    // sheet becomes its track cueTrack, or all its tracks for 0.
    void AddEntry(const QString &path, int cueTrack, QVector<PlaylistItem> &items) const;
    // AddEntry, expanding a cue sheet only the first time it occurs.
    void AddEntryOnce(const QString &path, QVector<PlaylistItem> &items);

    QString m_path;
    QString m_folder;
    QSet<QString> m_seenCueSheets;
};

class CM3UListParser : public CPlaylistParserBase {
public:
    using CPlaylistParserBase::CPlaylistParserBase;
    bool Parse(QVector<PlaylistItem> &items) override;
};

class CWPLListParser : public CPlaylistParserBase {
public:
    using CPlaylistParserBase::CPlaylistParserBase;
    bool Parse(QVector<PlaylistItem> &items) override;
};

class CQVPLListParser : public CPlaylistParserBase {
public:
    using CPlaylistParserBase::CPlaylistParserBase;
    bool Parse(QVector<PlaylistItem> &items) override;
};

// Chooses the parser by the extension of path (any letter case) and appends
// its items; false for an unknown extension or a failed parse.
bool ImportPlaylistFile(const QString &path, QVector<PlaylistItem> &items);

// The play list's folder joined with the entry (a backslash counts as a
// separator) when a file exists there, else the entry as written.
QString ResolveEntryPath(const QString &folder, const QString &entryText);

// The items of a cue sheet: track cueTrack only, or every track for 0.
// Nothing when the sheet cannot be read or has no such track.
QVector<PlaylistItem> CueSheetItems(const QString &sheetPath, int cueTrack);
