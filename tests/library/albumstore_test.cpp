/*
 * Tests Album and AlbumStore through their public calls only. Helpers build entries and albums
 * with predictable ids ("e0", "e1", ...) and a storage whose paths lie under a folder that should
 * not exist, so each store is expected to start with nothing loaded. A recording listener checks
 * that removal notices arrive while the entries are still listed. The tests cover the 999-entry
 * cap, removal notices, the fixed preview and radio albums, insertion-index rules, new-album
 * naming, merging and the singleton's recreation. The singleton test must detach its local
 * listener and destroy the instance before it returns.
 */
#include "library/albumstore.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <set>

namespace {

// Records what it is told, and checks every entry named is still alive
// (its album still lists it) at the time of the call.
class RecordingListener : public EntryRemovalListener {
public:
    // Ids are appended in call order with repeats kept, so the size checks count announcements
    // rather than distinct entries. An entry counts as dead when it has no album or its album no
    // longer finds it, so a nonzero deadEntries means a notice came after the removal.
    void OnEntriesRemoving(const std::vector<const MusicEntry *> &entries) override {
        for (const MusicEntry *e : entries) {
            ids.push_back(e->id);
            if (!e->album || e->album->IndexOf(e) < 0)
                ++deadEntries;
        }
    }
    std::vector<QString> ids;
    int deadEntries = 0;
};

// The name is "n" plus the id, so Entry("3") gives id "3" and name "n3". The album back-pointer is
// left for Append or Insert to set, as the tests check.
std::unique_ptr<MusicEntry> Entry(const QString &id) {
    auto e = std::make_unique<MusicEntry>();
    e->id = id;
    e->name = "n" + id;
    return e;
}

// Entry ids are the prefix plus the index, so AlbumWith("a", 3, "a") holds "a0", "a1" and "a2".
// The name is "name " plus the id, which the merge test relies on.
std::unique_ptr<Album> AlbumWith(const QString &id, int entries, const QString &idPrefix = "e") {
    auto album = std::make_unique<Album>(id, "name " + id, 0);
    for (int i = 0; i < entries; ++i)
        album->Append(Entry(idPrefix + QString::number(i)));
    return album;
}

// Both directories are expected to be absent, so the store finds no saved state and the tests see
// only its defaults.
AlbumStorage NoFiles() {
    AlbumStorage s;
    s.configDir = "/nonexistent-qv/config/";
    s.userDataDir = "/nonexistent-qv/data/";
    return s;
}

// Only albums counted by AlbumCount are listed; the tests expect the radio album never to appear
// here.
std::vector<QString> AlbumIds(const AlbumStore &store) {
    std::vector<QString> ids;
    for (int i = 0; i < store.AlbumCount(); ++i)
        ids.push_back(store.AlbumAt(i)->Id());
    return ids;
}

}  // namespace

// Of 1200 appends only the first 999 are kept, ids "0" to "998", and any further Append returns
// false.
TEST(Album, KeepsAtMost999EntriesWhateverTheWayIn) {
    Album album("a", "A", 0);
    for (int i = 0; i < 1200; ++i)
        album.Append(Entry(QString::number(i)));
    EXPECT_EQ(album.Count(), 999);
    EXPECT_EQ(album.EntryAt(998)->id, "998");
    EXPECT_FALSE(album.Append(Entry("x")));

    // Removing one entry frees exactly one slot, so inserting two returns 1: only "m1" goes in and
    // "m2" is dropped.
    album.RemoveEntryAt(0);
    std::vector<std::unique_ptr<MusicEntry>> more;
    more.push_back(Entry("m1"));
    more.push_back(Entry("m2"));
    EXPECT_EQ(album.Insert(0, std::move(more)), 1);
    EXPECT_EQ(album.EntryAt(0)->id, "m1");
    EXPECT_EQ(album.EntryAt(0)->album, &album);
    EXPECT_EQ(album.Count(), 999);

    // Indexes below zero or at the count are ignored and leave the count at 999.
    album.RemoveEntryAt(-1);
    album.RemoveEntryAt(999);
    EXPECT_EQ(album.Count(), 999);
    EXPECT_EQ(album.EntryAt(999), nullptr);
    // Moving index 0 to 2 shifts the two entries after it up by one, so "m1" ends up at index 2. A
    // target of 999 is out of range and refused.
    EXPECT_TRUE(album.MoveEntry(0, 2));
    EXPECT_EQ(album.EntryAt(2)->id, "m1");
    EXPECT_FALSE(album.MoveEntry(0, 999));
}

// Seven entries are made, and each must be announced exactly once while its album still lists it,
// whether it goes by removal, Clear, album removal or store destruction.
TEST(Album, ListenerHearsOfEveryEntryBeforeItIsDestroyed) {
    RecordingListener listener;
    {
        AlbumStore store(NoFiles());
        store.SetEntryListener(&listener);
        Album *a = store.InsertAlbum(AlbumWith("a", 3, "a"), -1);
        Album *b = store.InsertAlbum(AlbumWith("b", 2, "b"), -1);
        // The radio entry is only destroyed with the store, so it is announced at the end.
        store.RadioAlbum()->Append(Entry("r0"));

        a->RemoveEntryAt(1);
        EXPECT_EQ(listener.ids, std::vector<QString>({"a1"}));
        // Clear announces the two entries that are left, "a0" and "a2", which brings the total to
        // 3.
        a->Clear();
        EXPECT_EQ(listener.ids.size(), 3u);
        // Removing album b announces "b0" and "b1", for 5.
        store.RemoveAlbumAt(store.IndexOfAlbum(b));
        EXPECT_EQ(listener.ids.size(), 5u);
        store.InsertAlbum(AlbumWith("c", 1, "c"), 0);
    }  // destroying the store destroys c0 and r0
    std::set<QString> heard(listener.ids.begin(), listener.ids.end());
    EXPECT_EQ(heard, std::set<QString>({"a0", "a1", "a2", "b0", "b1", "c0", "r0"}));
    // Seven notices that match a set of seven ids show that no entry was announced twice.
    EXPECT_EQ(listener.ids.size(), 7u);
    EXPECT_EQ(listener.deadEntries, 0);
}

// A fresh store lists only the preview album. The radio album is reachable through RadioAlbum and
// FindAlbum but is not counted by AlbumCount.
TEST(AlbumStore, StartsWithPreviewInListAndRadioBeside) {
    AlbumStore store(NoFiles());
    ASSERT_EQ(store.AlbumCount(), 1);
    EXPECT_EQ(store.AlbumAt(0)->Id(), "-500");
    EXPECT_EQ(store.AlbumAt(0)->Name(), QString::fromUtf8("音乐试听"));
    EXPECT_EQ(store.RadioAlbum()->Id(), "-2000");
    EXPECT_EQ(store.RadioAlbum()->Name(), QString::fromUtf8("随心听听"));
    EXPECT_EQ(store.FindAlbum("-2000"), store.RadioAlbum());
    EXPECT_EQ(store.FindAlbum("nope"), nullptr);
    EXPECT_EQ(store.CurrentAlbumId(), "-500");
    EXPECT_EQ(store.PlayingAlbum(), store.PreviewAlbum());
    EXPECT_TRUE(store.OnlyPreview());
    EXPECT_FALSE(store.HasEntries());
    // With no entries anywhere, FirstAlbumWithEntries still returns 0.
    EXPECT_EQ(store.FirstAlbumWithEntries(), 0);

    // The preview album cannot be removed; it must always be there to save.
    store.RemoveAlbumAt(0);
    EXPECT_TRUE(store.OnlyPreview());
}

TEST(AlbumStore, InsertFindRemoveAndPlayingAlbum) {
    AlbumStore store(NoFiles());
    // Traced order: "a" is appended after the preview, "b" goes to index 0, "c" is appended, and
    // "d" at index 4, equal to the count, is appended, which gives b, -500, a, c, d.
    store.InsertAlbum(AlbumWith("a", 0), 5);   // beyond the end: appended
    store.InsertAlbum(AlbumWith("b", 2), 0);   // before the preview
    store.InsertAlbum(AlbumWith("c", 0), -1);  // negative: appended
    store.InsertAlbum(AlbumWith("d", 0), 4);   // index == count: appended
    EXPECT_EQ(AlbumIds(store), std::vector<QString>({"b", "-500", "a", "c", "d"}));
    EXPECT_TRUE(store.HasEntries());
    EXPECT_FALSE(store.OnlyPreview());
    EXPECT_EQ(store.FirstAlbumWithEntries(), 0);

    // A duplicate id: the first in list order is found.
    Album *second = store.InsertAlbum(AlbumWith("a", 0), -1);
    EXPECT_NE(store.FindAlbum("a"), second);

    store.SetPlayingAlbumId("c");
    EXPECT_EQ(store.PlayingAlbum()->Id(), "c");
    // With the radio id playing, PlayingAlbum falls back to whichever album is current.
    store.SetPlayingAlbumId("-2000");
    store.SetCurrentAlbumId("b");
    EXPECT_EQ(store.PlayingAlbum()->Id(), "b");  // while the radio plays: the current album

    // An out-of-range removal is ignored; the count of 6 includes the duplicate "a".
    store.RemoveAlbumAt(99);
    EXPECT_EQ(store.AlbumCount(), 6);
    store.RemoveAllButPreview();
    EXPECT_TRUE(store.OnlyPreview());
}

// NextNewAlbumName takes the largest number after the prefix and adds one. A bare prefix, a
// non-numeric suffix or a negative suffix counts as zero, so the result is 1. 2147483647 becomes
// 2147483648, so the count is not held in a 32-bit int.
TEST(AlbumStore, NewAlbumNamesCountOnFromTheLargestNumber) {
    const QString p = QString::fromUtf8("新的列表");
    struct Case {
        std::vector<QString> names;
        QString expected;
    };
    const Case cases[] = {
        {{}, p + "1"},
        {{p + "3", "other", p + "10"}, p + "11"},
        {{p, p + "abc"}, p + "1"},  // exactly the prefix counts as the minimum
        {{p + "2147483647"}, p + "2147483648"},
        {{p + "-5"}, p + "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlbumStore::NextNewAlbumName(c.names), c.expected);

    AlbumStore store(NoFiles());
    // NewAlbum is not yet listed, so only inserting "first" makes the next call count on to 2.
    auto first = store.NewAlbum();
    EXPECT_EQ(first->Name(), p + "1");
    EXPECT_EQ(first->Count(), 0);
    // The new album carries a modified time stamped at creation.
    EXPECT_GT(first->ModifiedTime(), 0);
    store.InsertAlbum(std::move(first), -1);
    auto second = store.NewAlbum();
    EXPECT_EQ(second->Name(), p + "2");
    EXPECT_NE(second->Id(), store.AlbumAt(1)->Id());
}

// Merging matches albums by id. A known album gains only entry ids it lacks, appended in incoming
// order, with repeats inside the incoming album dropped and its own name kept. The capped album
// takes new ids only up to 999 entries. Unknown ids are appended as new albums, and the radio id
// is skipped.
TEST(AlbumStore, MergeAddsOnlyNewEntryIdsUpToTheLimit) {
    AlbumStore store(NoFiles());
    store.InsertAlbum(AlbumWith("shared", 3), -1);  // e0 e1 e2
    store.InsertAlbum(AlbumWith("full", 998, "f"), -1);

    std::vector<std::unique_ptr<Album>> incoming;
    auto shared = AlbumWith("shared", 5);  // e0..e4: e3, e4 are new
    shared->Append(Entry("e3"));           // a repeat inside the incoming album
    incoming.push_back(std::move(shared));
    auto full = std::make_unique<Album>("full", "x", 0);
    for (const char *id : {"f0", "n1", "n2", "n3"})
        full->Append(Entry(id));
    incoming.push_back(std::move(full));
    incoming.push_back(AlbumWith("fresh", 2));
    incoming.push_back(AlbumWith("-2000", 1));  // the radio album is never listed
    store.MergeAlbums(std::move(incoming));

    const Album *merged = store.FindAlbum("shared");
    // Traced: e0 to e2 are kept, e3 and e4 from the incoming album are added, and the repeated e3
    // is skipped, giving 5.
    ASSERT_EQ(merged->Count(), 5);
    EXPECT_EQ(merged->EntryAt(3)->id, "e3");
    EXPECT_EQ(merged->EntryAt(4)->id, "e4");
    EXPECT_EQ(merged->EntryAt(4)->album, merged);
    EXPECT_EQ(merged->Name(), "name shared");

    const Album *capped = store.FindAlbum("full");
    // "full" holds 998 entries; "f0" is already there, so only "n1" fits as entry 999 and "n2" and
    // "n3" are dropped.
    ASSERT_EQ(capped->Count(), 999);
    EXPECT_EQ(capped->EntryAt(998)->id, "n1");

    EXPECT_EQ(AlbumIds(store), std::vector<QString>({"-500", "shared", "full", "fresh"}));
    EXPECT_EQ(store.FindAlbum("fresh")->Count(), 2);
    EXPECT_EQ(store.RadioAlbum()->Count(), 0);
}

TEST(AlbumStore, RecreatedInstanceKeepsOnlyTheRadioEntries) {
    AlbumStore *first = AlbumStore::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AlbumStore::Instance(), first);
    first->SetStorage(NoFiles());
    RecordingListener listener;
    first->SetEntryListener(&listener);
    first->InsertAlbum(AlbumWith("a", 2), -1);
    first->RadioAlbum()->Append(Entry("r1"));

    // Recreating the instance keeps the storage settings, the listener and the radio entries, but
    // drops every listed album except a new, empty preview.
    AlbumStore *second = AlbumStore::Instance(true);
    EXPECT_TRUE(second->OnlyPreview());
    ASSERT_EQ(second->RadioAlbum()->Count(), 1);
    EXPECT_EQ(second->RadioAlbum()->EntryAt(0)->id, "r1");
    EXPECT_EQ(second->Storage().configDir, NoFiles().configDir);
    EXPECT_EQ(listener.ids.size(), 3u);  // the old store's entries were announced

    second->RadioAlbum()->Clear();
    EXPECT_EQ(listener.ids.size(), 4u);  // the listener carried over
    // The singleton outlives the test, so the local listener is detached and the instance
    // destroyed, leaving later tests a fresh store with no pointer to this stack object.
    second->SetEntryListener(nullptr);
    AlbumStore::DestroyInstance();
}
