#pragma once
// AlbumStore: the process-wide list of albums, with the preview album "-500"
// (always in the list, shared by every account on the machine) and the
// radio album "-2000" (held beside the list, never saved).
//
// Files: the signed-in account's albums are saved in "playlist.xml" in the
// account's config folder; the preview album, together with where each
// account keeps it in its list, is saved in "globallist.xml" in the user data
// folder. Both are replaced atomically: a failed save leaves the old file.
//
// Threads: Instance() may be called from any thread (creation is locked).
// The store's contents are read and changed on the user-interface thread
// only; workers build entries off-line and hand them over.

#include "library/album.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

constexpr char PREVIEW_ALBUM_ID[] = "-500";
constexpr char RADIO_ALBUM_ID[] = "-2000";
constexpr char PREVIEW_ALBUM_NAME[] = "音乐试听";
constexpr char RADIO_ALBUM_NAME[] = "随心听听";
constexpr char NEW_ALBUM_PREFIX[] = "新的列表";

// Where the store keeps its two files, and whose albums it holds.
struct AlbumStorage {
    QString configDir;       // the config folder (ends with '/')
    QString userDataDir;     // folder of globallist.xml (ends with '/')
    QString styleSheetPath;  // style sheet applied when saving
    // Full account name (account name followed by the domain) of the
    // signed-in user; empty when nobody is signed in.
    QString accountName;

    // The process's folders (Paths()) for the given account.
    static AlbumStorage FromPaths(const QString &accountName = QString());

    // config, or config + account + '/' when someone is signed in. Path
    // separators and "."/".." in the account name are replaced so that the
    // folder always lies directly inside config.
    QString AccountDir() const;
    QString PlaylistPath() const { return AccountDir() + "playlist.xml"; }
    QString GlobalListPath() const { return userDataDir + "globallist.xml"; }
    // "local" when nobody is signed in, else the full account name.
    QString PositionKey() const;
};

class AlbumStore {
public:
    // A store holding only a fresh preview album and an empty radio album.
    explicit AlbumStore(const AlbumStorage &storage);
    ~AlbumStore();
    AlbumStore(const AlbumStore &) = delete;
    AlbumStore &operator=(const AlbumStore &) = delete;

    // The process-wide store, made on first use. With recreate set an
    // existing store is replaced by a fresh one that keeps copies of the old
    // radio album's entries, its storage and its listener; the old store is
    // destroyed (pointers to it become invalid).
    static AlbumStore *Instance(bool recreate = false);
    // Destroys the process-wide store (exit).
    static void DestroyInstance();

    // Which folders and account the store loads and saves.
    const AlbumStorage &Storage() const { return m_storage; }
    void SetStorage(const AlbumStorage &storage) { m_storage = storage; }

    // Told before any entry of the store's albums is destroyed (the player
    // core, which must drop its reference to an entry being fetched). Set it
    // to null before the listener itself is destroyed.
    void SetEntryListener(EntryRemovalListener *listener);

    const QString &CurrentAlbumId() const { return m_currentAlbumId; }
    void SetCurrentAlbumId(const QString &id) { m_currentAlbumId = id; }
    const QString &PlayingAlbumId() const { return m_playingAlbumId; }
    void SetPlayingAlbumId(const QString &id) { m_playingAlbumId = id; }

    int AlbumCount() const { return static_cast<int>(m_albums.size()); }
    Album *AlbumAt(int index) const;             // null outside the list
    int IndexOfAlbum(const Album *album) const;  // -1 when not in the list
    Album *PreviewAlbum() const;
    Album *RadioAlbum() const { return m_radio.get(); }

    // The first album of the list with this id, else the radio album when it
    // has the id, else null.
    Album *FindAlbum(const QString &id) const;
    // The album of the playing album id; while the radio plays, the album of
    // the current album id instead.
    Album *PlayingAlbum() const;

    // A new empty album with a generated id and the next "新的列表" name; it
    // is not inserted.
    std::unique_ptr<Album> NewAlbum() const;
    // Inserts before index when 0 <= index <= count, appends otherwise.
    // Returns the album (now owned by the store).
    Album *InsertAlbum(std::unique_ptr<Album> album, int index);
    // Removes and destroys one album; outside the list: nothing.
    void RemoveAlbumAt(int index);
    // Moves the album at from to index to; false when either is outside.
    bool MoveAlbum(int from, int to);
    // Removes every album but the preview album, the last first.
    void RemoveAllButPreview();
    // Each incoming album whose id is in the list gives every album with
    // that id copies of the entries whose ids it lacks (appended in order,
    // up to 999); an incoming album with an unknown id is appended as it is.
    // Incoming albums with the radio album's id are dropped.
    void MergeAlbums(std::vector<std::unique_ptr<Album>> albums);

    bool HasEntries() const;            // an album other than the preview holds entries
    bool OnlyPreview() const;           // the list is just the preview album
    int FirstAlbumWithEntries() const;  // index of the first non-empty album, else 0

    // Loading: a missing file changes nothing. A damaged file (cut short,
    // garbled, not a regular file) is set aside as
    // "<name>.damaged-<time>", the user is told once, the complete albums
    // read before the damage are kept and saved under the file's name. When
    // the damaged file cannot be set aside, it is never replaced in this
    // run (the saves of that file fail).
    // playlist.xml of the account: appends its albums (not "-500", nor
    // "-2000", which is never in the list).
    void LoadAlbums();
    // globallist.xml: the preview album's content, then its position.
    void LoadGlobal();
    // Only the position step of LoadGlobal: moves the preview album to the
    // account's saved index when that index is 1 or more.
    void LoadGlobalPosition();

    // Saving: false (old file untouched) when the file cannot be written.
    bool SaveAlbums() const;
    bool SaveGlobal() const;

    // After a user signed in or out: drops the albums but the preview,
    // loads the new account's albums, moves the preview album to the new
    // account's position and saves both files for the new account. Save the
    // old account's files before calling this.
    void ChangeAccount(const QString &accountName);

    static QString NextNewAlbumName(const std::vector<QString> &existingNames);

private:
    // The index saved for the current account in globallist.xml, if any.
    // positions: the texts of globallist.xml's "position" elements.
    std::optional<int> SavedPreviewIndex(const QStringList &positions) const;
    void PlacePreviewAt(int index);
    // Sets a damaged file aside and tells the user; false when it could not
    // be kept (the file is then protected from saves).
    bool KeepDamaged(const QString &path, int recovered);
    bool MayReplace(const QString &path) const;

    AlbumStorage m_storage;
    QString m_currentAlbumId = PREVIEW_ALBUM_ID;
    QString m_playingAlbumId = PREVIEW_ALBUM_ID;
    std::vector<std::unique_ptr<Album>> m_albums;
    std::unique_ptr<Album> m_radio;
    EntryRemovalListener *m_listener = nullptr;  // not owned
    // Damaged files that could not be set aside: never written.
    std::set<QString> m_protectedFiles;
};
