#pragma once
// CEntryClipboard: the list of entries that cut, copy and paste of the
// play-list window's components share (the window owns it and hands it to
// them). The clipboard owns its entries
// (they belong to no album); each Set destroys the previous content, and a
// paste takes independent copies so the content can be pasted again.
//
// User-interface thread only.

#include "library/musicentry.h"

#include <memory>
#include <vector>

class CEntryClipboard {
public:
    // Replaces the content (the old entries are destroyed).
    void Set(std::vector<std::unique_ptr<MusicEntry>> entries);
    // Copies of the content, in order, belonging to no album.
    std::vector<std::unique_ptr<MusicEntry>> Copies() const;
    bool IsEmpty() const { return m_entries.empty(); }
    int Count() const { return static_cast<int>(m_entries.size()); }
    void Clear() { m_entries.clear(); }

private:
    std::vector<std::unique_ptr<MusicEntry>> m_entries;
};
