#pragma once
// The lyric index: which lyric file belongs to which track, for lyrics the
// user associated or downloaded (stored as "lyrics.xml" in the config
// folder), and the rules for where a track's lyric is looked for and stored.
//
// Threads: CLrcIndex is used from window threads and lyric workers; every
// lookup, change and save holds its lock. Instance() may be called from any
// thread (creation is locked).

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>

struct MusicEntry;

// The key a track's lyric is filed under: author + " - " + name, trimmed
// (a track without an author has the key "- " + name).
QString LyricKey(const QString &author, const QString &name);

class CLrcIndex {
public:
    // An index kept in filePath, saved through the style sheet; it starts
    // empty (Load reads the file).
    CLrcIndex(const QString &filePath, const QString &styleSheetPath);
    CLrcIndex(const CLrcIndex &) = delete;
    CLrcIndex &operator=(const CLrcIndex &) = delete;

    // The process-wide index of the config folder, read on first use.
    static CLrcIndex &Instance();

    // Reads the file. Entries whose lyric file is gone are dropped; a
    // missing file gives an empty index; a file that cannot be read is set
    // aside before the next save replaces it.
    void Load();
    // The lyric file of key; false when the key is absent or its file gone.
    bool Lookup(const QString &key, QString *path) const;
    // Files path under key, unless the key already holds a newer entry.
    // False (and nothing changes) when no file exists at path. With saveNow
    // the index is written at once.
    bool Add(const QString &key, const QString &path, std::uint32_t timeStamp, bool saveNow);
    // Writes the whole index, atomically. False when it could not.
    bool Save();
    int Count() const;

private:
    struct Entry {
        QString path;
        std::uint32_t timeStamp = 0;  // seconds since 1970, UTC
    };
    bool SaveLocked();

    const QString m_filePath;
    const QString m_styleSheetPath;
    mutable std::mutex m_lock;  // guards everything below
    std::map<QString, Entry> m_entries;
    bool m_damaged = false;  // the file could not be read and was not set aside yet
};

// A lyric file for the track: the one filed under its key in the index, else
// the ".lrc" file beside its local file. False when there is none.
bool FindLyricFile(const MusicEntry &entry, QString *path,
                   CLrcIndex &index = CLrcIndex::Instance());

// Where a lyric for author and name is stored: in lyricFolder when it exists
// or can be made, else in defaultFolder (the player's "lyrics" folder) under
// the same rule, else an empty folder. The name is "author - name.lrc", or
// "name.lrc" without an author; characters a file name cannot hold become
// "_".
QString MakeLyricPath(const QString &lyricFolder, const QString &author, const QString &name,
                      const QString &defaultFolder = QString());

// Files path as the track's lyric (now) and saves the index. False when the
// file does not exist.
bool RegisterLyricFile(const MusicEntry &entry, const QString &path,
                       CLrcIndex &index = CLrcIndex::Instance());
