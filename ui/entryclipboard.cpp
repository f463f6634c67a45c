/*
 * Holds owned entries for cut, copy and paste, handing out fresh clones so one content can be
 * pasted many times.
 */
#include "ui/entryclipboard.h"

void CEntryClipboard::Set(std::vector<std::unique_ptr<MusicEntry>> entries) {
    for (std::unique_ptr<MusicEntry> &entry : entries)
        entry->album = nullptr;
    m_entries = std::move(entries);
}

std::vector<std::unique_ptr<MusicEntry>> CEntryClipboard::Copies() const {
    std::vector<std::unique_ptr<MusicEntry>> copies;
    copies.reserve(m_entries.size());
    for (const std::unique_ptr<MusicEntry> &entry : m_entries)
        copies.push_back(CloneEntry(*entry));
    return copies;
}
