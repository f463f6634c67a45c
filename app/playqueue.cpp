/*
 * Keeps the play order of an album's entries as a permutation of their indices, with a position
 * into it and the position where the current pass began. Every edit rebuilds the order, shuffled
 * with a fresh seed in random mode, and restarts the pass at the entry that was current. Advance
 * and StepBack walk the order and rebuild it when they wrap with repeat on.
 */
#include "app/playqueue.h"

#include <cmath>
#include <utility>

void PlayQueue::Rebuild() {
    const int n = Size();
    m_order.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        m_order[static_cast<size_t>(i)] = i;
    if (!m_random)
        return;
    // Only 127 distinct fractions are drawn, so with more than 127 entries
    // some swap targets are never chosen; the order users see depends on it.
    CRuntimeRandom random;
    random.Seed(m_seedSource());
    int remaining = n;
    for (int i = 0; i < n; ++i, --remaining) {
        const int v = random.Next();
        // Because v % 127 is at most 126, x is always less than remaining, so the swap target
        // stays within the entries not yet placed. For example, with 3 remaining and v % 127 =
        // 100, x is floor(2.36) = 2.
        const int x = static_cast<int>(std::floor((v % 127) / 127.0 * remaining));
        std::swap(m_order[static_cast<size_t>(i)],
                  m_order[static_cast<size_t>(i) + static_cast<size_t>(x)]);
    }
}

int PlayQueue::PositionOf(int entryIndex) const {
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_order[i] == entryIndex)
            return static_cast<int>(i);
    }
    // An index that is not found, such as -1 from an empty queue, maps to position 0.
    return 0;
}

void PlayQueue::SetEntries(const std::vector<Entry> &entries, int current) {
    m_entries = entries;
    Rebuild();
    StartPassAt(current);
}

void PlayQueue::Append(const std::vector<Entry> &entries) {
    const int current = CurrentIndex();
    m_entries.insert(m_entries.end(), entries.begin(), entries.end());
    Rebuild();
    StartPassAt(current);
}

void PlayQueue::RemoveAt(int index) {
    if (index < 0 || index >= Size())
        return;
    const int current = CurrentIndex();
    m_entries.erase(m_entries.begin() + index);
    Rebuild();
    // Removing an entry before the current one shifts it down by one. Removing the current entry
    // keeps its index, so the next entry becomes current, or position 0 if the removed entry was
    // the last.
    StartPassAt(index < current ? current - 1 : current);
}

void PlayQueue::SetRandom(bool random) {
    if (random == m_random)
        return;
    const int current = CurrentIndex();
    m_random = random;
    Rebuild();
    StartPassAt(current);
}

void PlayQueue::StartPassAt(int entryIndex) {
    m_position = PositionOf(entryIndex);
    // A shuffled pass begins with the entry the user chose and goes round
    // the order once from there; an ordered pass is the album from its start.
    m_passStart = m_random ? m_position : 0;
}

int PlayQueue::CurrentIndex() const {
    if (m_entries.empty() || m_position < 0 || m_position >= Size())
        return -1;
    return m_order[static_cast<size_t>(m_position)];
}

PlayQueue::Entry PlayQueue::Current() const {
    const int index = CurrentIndex();
    return index < 0 ? nullptr : m_entries[static_cast<size_t>(index)];
}

PlayQueue::Entry PlayQueue::Select(int entryIndex) {
    if (entryIndex < 0 || entryIndex >= Size())
        return nullptr;
    StartPassAt(entryIndex);
    return Current();
}

bool PlayQueue::Advance() {
    if (m_entries.empty())
        return false;
    // For example, with 4 entries and a pass starting at position 2, stepping on from position 1
    // reaches 2, so the pass is over.
    const int next = (m_position + 1) % Size();
    if (next != m_passStart) {
        m_position = next;
        return true;
    }
    // Every entry of the pass has played.
    if (!m_repeat)
        return false;
    // Repeat reshuffles in random mode and starts the new pass at the first position.
    Rebuild();
    m_position = m_passStart = 0;
    return true;
}

PlayQueue::Entry PlayQueue::StepBack() {
    if (m_entries.empty())
        return nullptr;
    if (m_position != m_passStart) {
        m_position = (m_position - 1 + Size()) % Size();
        return Current();
    }
    if (!m_repeat)
        return nullptr;
    Rebuild();
    m_passStart = 0;
    m_position = Size() - 1;
    return Current();
}

PlayQueue::Entry PlayQueue::Ahead(int steps) const {
    const int n = Size();
    if (n == 0)
        return nullptr;
    // The double modulo also wraps negative steps: with position 1, steps -3 and 4 entries, (-2 %
    // 4 + 4) % 4 gives slot 2.
    const int slot = ((m_position + steps) % n + n) % n;
    return m_entries[static_cast<size_t>(m_order[static_cast<size_t>(slot)] % n)];
}
