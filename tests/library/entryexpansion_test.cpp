// Play lists, cue sheets and tags as the album model meets them.
#include "library/entryfactory.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Six entries are expected: list.m3u gives a.wav and then album.cue's two tracks, skipping
// missing.txt; album.cue named directly gives its two tracks again; the URL gives one; and the
// missing none.m3u gives nothing.
TEST(EntryExpansion, PlayListsAndCueSheetsBecomeTheirEntries) {
    const QString wav = GeneratedMedia("wav");
    ASSERT_FALSE(wav.isEmpty());
    const QString folder = NewTempFolder();
    QFile::copy(wav, folder + "/a.wav");
    ASSERT_TRUE(WriteFileBytes(folder + "/album.cue",
                               "PERFORMER \"Band\"\nFILE \"a.wav\" WAVE\n"
                               "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"));
    ASSERT_TRUE(WriteFileBytes(folder + "/list.m3u", "#EXTM3U\na.wav\nmissing.txt\nalbum.cue\n"));

    const auto entries = EntriesFromPaths({folder + "/list.m3u", folder + "/album.cue",
                                           "http://127.0.0.1/x.mp3", folder + "/none.m3u"});
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0]->localPath, folder + "/a.wav");
    // Cue tracks carry their TRACK number in subtk, and the sheet's PERFORMER becomes the author
    // of tracks that set none.
    EXPECT_EQ(entries[1]->subtk, 1);
    EXPECT_EQ(entries[1]->name, "One");
    EXPECT_EQ(entries[2]->name, "Two");
    EXPECT_EQ(entries[2]->author, "Band");
    // Track two runs from 1 second to the 3-second end of a.wav: 3 - 1 = 2.
    EXPECT_EQ(entries[2]->durationSec, 2);  // the last track ends with the file
    // Entry 4 is the second track of the directly named cue sheet.
    EXPECT_EQ(entries[4]->subtk, 2);
    EXPECT_EQ(entries[5]->type, kEntryUrl);
}

// RefreshEntry fills name, author and duration from the file's tags and takes the size from the
// file itself.
TEST(EntryExpansion, RefreshReadsTagsAndSize) {
    const QString mp3 = GeneratedMedia("mp3");
    ASSERT_FALSE(mp3.isEmpty());
    auto entry = EntryFromText(mp3);
    ASSERT_TRUE(RefreshEntry(*entry, false));
    EXPECT_EQ(entry->name, "Fixture mp3");
    EXPECT_EQ(entry->author, "Fixture Artist");
    EXPECT_EQ(entry->durationSec, 3);
    EXPECT_EQ(entry->fileSize, QFileInfo(mp3).size());

    auto broken = EntryFromText(NewTempFolder() + "/broken.mp3");
    WriteFileBytes(broken->localPath, "not audio");
    // The name "broken" comes from the file's base name when the entry is created, and it survives
    // a refresh that finds no tags.
    RefreshEntry(*broken, false);  // no tags: the entry keeps its name
    EXPECT_EQ(broken->name, "broken");
    EXPECT_EQ(broken->durationSec, 0);
}
