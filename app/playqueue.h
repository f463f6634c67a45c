#pragma once
// PlayQueue: the order in which the entries of the album being played are
// played. `order` is a permutation of the entry indices; `position` indexes
// `order`. The entries belong to their album; the queue only points at them.
// Used on the user-interface thread only.

#include <cstdint>
#include <ctime>
#include <vector>

struct MusicEntry;

// The C runtime's classic generator (values 0 to 32767). Its exact sequence
// decides the shuffled order, so it is reproduced here rather than taken
// from the platform's rand().
class CRuntimeRandom {
public:
    void Seed(std::uint32_t seed) { m_state = seed; }
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state = 1;
};

class PlayQueue {
public:
    using Entry = MusicEntry *;

    void SetEntries(const std::vector<Entry> &entries, int current);
    void Append(const std::vector<Entry> &entries);
    void RemoveAt(int index);
    void SetRandom(bool random);
    void SetRepeat(bool repeat) { m_repeat = repeat; }
    bool Random() const { return m_random; }
    bool Repeat() const { return m_repeat; }

    Entry Current() const;
    // Index into the entries (album order) of the current entry; -1 if empty.
    int CurrentIndex() const;
    Entry Select(int entryIndex);
    // Moves one step on; false (position kept) at the end of the pass
    // without repeat. An ordered pass is the album from its start; a
    // shuffled pass starts at the entry chosen (Select, SetEntries) and plays
    // every entry once, going round the order.
    bool Advance();
    // Moves one step back; none (position kept) at the start without repeat.
    Entry StepBack();
    Entry Ahead(int steps) const;

    int PositionOf(int entryIndex) const;
    int Size() const { return static_cast<int>(m_entries.size()); }
    bool Empty() const { return m_entries.empty(); }
    const std::vector<Entry> &Entries() const { return m_entries; }
    const std::vector<int> &Order() const { return m_order; }
    int Position() const { return m_position; }

    // The seed source of shuffles (the current time in seconds by default);
    // tests fix it to check the order.
    void SetSeedSource(std::uint32_t (*seedSource)()) { m_seedSource = seedSource; }

private:
    void Rebuild();
    void StartPassAt(int entryIndex);
    static std::uint32_t TimeSeed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

    std::vector<Entry> m_entries;
    std::vector<int> m_order;
    bool m_random = false;
    bool m_repeat = true;
    int m_position = 0;
    int m_passStart = 0;  // the position the current pass began at
    std::uint32_t (*m_seedSource)() = &PlayQueue::TimeSeed;
};
