#pragma once
// Album: a named, ordered play list of at most 999 entries, which it owns.
//
// Before any entry is destroyed (removed, cleared, or the album itself
// destroyed) the album tells its EntryRemovalListener, so that whoever holds
// a reference to a playing or downloading entry can drop it first. The store
// sets the listener on every album it holds. An album is changed on the
// user-interface thread only; an album that is in no store may be built on a
// worker thread.

#include "library/musicentry.h"

#include <QString>

#include <memory>
#include <vector>

// Told before entries are destroyed; the entries are still valid during
// the call. Called on the thread that changes the album.
class EntryRemovalListener {
public:
    virtual ~EntryRemovalListener() = default;
    virtual void OnEntriesRemoving(const std::vector<const MusicEntry *> &entries) = 0;
};

class Album {
public:
    static constexpr int kMaxEntries = 999;

    Album(const QString &id, const QString &name, int modifiedTime);
    ~Album();
    Album(const Album &) = delete;
    Album &operator=(const Album &) = delete;

    const QString &Id() const { return m_id; }
    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    int ModifiedTime() const { return m_modifiedTime; }  // seconds since 1970
    void SetModifiedTime(int seconds) { m_modifiedTime = seconds; }

    int Count() const { return static_cast<int>(m_entries.size()); }
    bool IsFull() const { return Count() >= kMaxEntries; }
    // The entry at index, or null outside the list.
    MusicEntry *EntryAt(int index) const;
    // Every entry in order (the album keeps owning them).
    std::vector<MusicEntry *> Entries() const;
    int IndexOf(const MusicEntry *entry) const;  // -1 when not held
    bool HoldsEntryId(const QString &id) const;

    // Appends and takes ownership; a full album drops the entry (false).
    bool Append(std::unique_ptr<MusicEntry> entry);
    // Inserts before index (appends when index is outside 0..Count) as many
    // entries, in order, as fit under the limit; the rest are dropped.
    // Returns how many were inserted.
    int Insert(int index, std::vector<std::unique_ptr<MusicEntry>> entries);
    // Moves the entry at from to index to; false when either is outside.
    bool MoveEntry(int from, int to);

    // Removes and destroys the entry at index; outside the list: nothing.
    void RemoveEntryAt(int index);
    // Removes and destroys every entry, the last first.
    void Clear();

    void SetEntryListener(EntryRemovalListener *listener) { m_listener = listener; }

private:
    void NotifyRemoving(const std::vector<const MusicEntry *> &entries) const;

    QString m_id;
    QString m_name;
    int m_modifiedTime = 0;
    std::vector<std::unique_ptr<MusicEntry>> m_entries;
    EntryRemovalListener *m_listener = nullptr;  // not owned
};
