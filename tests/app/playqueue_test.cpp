#include "app/playqueue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Stand-in entries: the queue only compares and returns their addresses.
std::vector<PlayQueue::Entry> Entries(int n) {
    static char storage[4096];
    std::vector<PlayQueue::Entry> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back(reinterpret_cast<PlayQueue::Entry>(&storage[i]));
    return entries;
}
int IndexOf(PlayQueue::Entry e) {
    return static_cast<int>(reinterpret_cast<char *>(e) - reinterpret_cast<char *>(Entries(1)[0]));
}

std::uint32_t FixedSeed() {
    return 12345;
}

}  // namespace

TEST(PlayQueue, RuntimeGeneratorSequence) {
    CRuntimeRandom r;
    r.Seed(1);
    // The classic runtime's first values for seed 1.
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
}

TEST(PlayQueue, ShuffleFollowsTheFormula) {
    PlayQueue q;
    q.SetSeedSource(FixedSeed);
    q.SetRandom(true);
    q.SetEntries(Entries(6), 0);
    // Seed 12345 draws 7584, 19164, 25795, 22125, 5828, 23405, so the
    // fractions (v mod 127)/127 of the remaining counts swap i with i+4,
    // i+4, i, i, i+1, i.
    EXPECT_EQ(q.Order(), (std::vector<int>{4, 5, 2, 3, 1, 0}));
    std::vector<int> sorted = q.Order();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(q.CurrentIndex(), 0);

    PlayQueue one;
    one.SetRandom(true);
    one.SetEntries(Entries(1), 0);
    EXPECT_EQ(one.Order(), std::vector<int>{0});
    one.Append(Entries(5));  // reshuffles, keeps the current entry current
    EXPECT_EQ(one.CurrentIndex(), 0);
}

// Chosen from the middle of the shuffled order, a pass without repeat still
// plays every entry once before it stops.
TEST(PlayQueue, AShuffledPassPlaysEveryEntryOnceFromTheChosenOne) {
    for (int chosen : {0, 3, 7, 9}) {
        SCOPED_TRACE(chosen);
        PlayQueue q;
        q.SetSeedSource(FixedSeed);
        q.SetRepeat(false);
        q.SetRandom(true);
        q.SetEntries(Entries(10), 0);
        q.Select(chosen);
        std::vector<int> played{q.CurrentIndex()};
        while (q.Advance())
            played.push_back(q.CurrentIndex());
        ASSERT_EQ(played.size(), 10u);
        EXPECT_EQ(played.front(), chosen);
        std::sort(played.begin(), played.end());
        EXPECT_EQ(std::unique(played.begin(), played.end()), played.end());
        // Stepping back leads to the chosen entry and no further.
        while (q.StepBack()) {
        }
        EXPECT_EQ(q.CurrentIndex(), chosen);
    }
}

TEST(PlayQueue, AdvanceAndStepBackAtTheEnds) {
    PlayQueue q;
    q.SetRepeat(false);
    q.SetEntries(Entries(3), 2);
    EXPECT_FALSE(q.Advance());
    EXPECT_EQ(q.CurrentIndex(), 2);  // stays on the last entry
    q.Select(0);
    EXPECT_EQ(q.StepBack(), nullptr);
    EXPECT_EQ(q.CurrentIndex(), 0);

    q.SetRepeat(true);
    EXPECT_EQ(IndexOf(q.StepBack()), 2);
    EXPECT_TRUE(q.Advance());
    EXPECT_EQ(q.CurrentIndex(), 0);
    EXPECT_EQ(IndexOf(q.Ahead(4)), 1);

    PlayQueue empty;
    EXPECT_FALSE(empty.Advance());
    EXPECT_EQ(empty.StepBack(), nullptr);
    EXPECT_EQ(empty.Current(), nullptr);
    EXPECT_EQ(empty.Ahead(1), nullptr);
    EXPECT_EQ(empty.Select(0), nullptr);
}

TEST(PlayQueue, RemovingKeepsTheSameTrackCurrent) {
    PlayQueue q;
    auto entries = Entries(5);
    q.SetEntries(entries, 3);
    q.RemoveAt(1);  // before the current one
    EXPECT_EQ(q.Current(), entries[3]);
    q.RemoveAt(3);  // after it (entry 4 of the original list)
    EXPECT_EQ(q.Current(), entries[3]);
    q.RemoveAt(7);  // outside: nothing happens
    EXPECT_EQ(q.Size(), 3);
}
