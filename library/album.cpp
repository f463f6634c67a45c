/*
 * Implements the album: it owns its entries through unique pointers and sets each added entry's
 * album pointer to itself. It tells the listener before any entry is destroyed by RemoveEntryAt,
 * Clear or the destructor. Insert and Append stop at kMaxEntries.
 */
#include "library/album.h"

#include <algorithm>

Album::Album(const QString &id, const QString &name, int modifiedTime)
    : m_id(id), m_name(name), m_modifiedTime(modifiedTime) {}

Album::~Album() {
    // Clearing here lets the listener hear about the entries while they still exist; otherwise the
    // vector's destructor would free them unannounced.
    Clear();
}

MusicEntry *Album::EntryAt(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].get();
}

std::vector<MusicEntry *> Album::Entries() const {
    std::vector<MusicEntry *> entries;
    entries.reserve(m_entries.size());
    for (const std::unique_ptr<MusicEntry> &entry : m_entries)
        entries.push_back(entry.get());
    return entries;
}

int Album::IndexOf(const MusicEntry *entry) const {
    for (int i = 0; i < Count(); ++i) {
        if (m_entries[static_cast<size_t>(i)].get() == entry)
            return i;
    }
    return -1;
}

bool Album::HoldsEntryId(const QString &id) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&id](const std::unique_ptr<MusicEntry> &e) { return e->id == id; });
}

bool Album::Append(std::unique_ptr<MusicEntry> entry) {
    if (!entry || IsFull())
        return false;
    entry->album = this;
    m_entries.push_back(std::move(entry));
    return true;
}

int Album::Insert(int index, std::vector<std::unique_ptr<MusicEntry>> entries) {
    // For example, Insert(-1, ...) on an album of 5 entries inserts at 5, the end.
    if (index < 0 || index > Count())
        index = Count();
    int inserted = 0;
    for (std::unique_ptr<MusicEntry> &entry : entries) {
        if (IsFull())
            break;
        if (!entry)
            continue;
        entry->album = this;
        // Offsetting by inserted keeps the batch in order: inserting A and B at 2 puts A at 2 and
        // B at 3. A skipped null entry does not advance the offset.
        m_entries.insert(m_entries.begin() + index + inserted, std::move(entry));
        ++inserted;
    }
    return inserted;
}

bool Album::MoveEntry(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count())
        return false;
    std::unique_ptr<MusicEntry> entry = std::move(m_entries[static_cast<size_t>(from)]);
    m_entries.erase(m_entries.begin() + from);
    // After the erase, to indexes the shortened list, so moving 0 to 2 in [A,B,C] gives [B,C,A].
    m_entries.insert(m_entries.begin() + to, std::move(entry));
    return true;
}

void Album::RemoveEntryAt(int index) {
    MusicEntry *entry = EntryAt(index);
    if (!entry)
        return;
    // Notify first, because the erase destroys the entry.
    NotifyRemoving({entry});
    m_entries.erase(m_entries.begin() + index);
}

void Album::Clear() {
    if (m_entries.empty())
        return;
    std::vector<const MusicEntry *> doomed;
    doomed.reserve(m_entries.size());
    for (const std::unique_ptr<MusicEntry> &entry : m_entries)
        doomed.push_back(entry.get());
    NotifyRemoving(doomed);
    while (!m_entries.empty())
        m_entries.pop_back();
}

void Album::NotifyRemoving(const std::vector<const MusicEntry *> &entries) const {
    if (m_listener)
        m_listener->OnEntriesRemoving(entries);
}
