/*
 * Tests the music search. ScanForMusic walks a folder and reports through a sink: looking gets
 * each path the scan looks at, and found gets each accepted entry. The shared stop flag can end
 * the scan early. The job's extensions, minimum duration and skip set decide what is found.
 * CMusicSearch runs a scan on a worker and posts path, found and done messages to a message
 * target. Its done message carries a sequence number that changes on each Start. FixedDriveRoots
 * picks fixed local mount points out of mount-info text.
 */
#include "library/musicsearch.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A folder tree with tones of 59 and 60 seconds, a cue sheet for a short
// tone, and a file of a type the search does not look for.
struct SearchTree {
    // Members initialise in declaration order, so root is made first and the paths below build on
    // it.
    QString root = NewTempFolder();
    QString shortTone = root + "/short.flac";
    QString longTone = root + "/deeper/long.flac";
    QString cueTone = root + "/deeper/disc.flac";
    QString cueSheet = root + "/deeper/disc.cue";

    bool Make() {
        QDir(root).mkpath("deeper");
        WriteFileBytes(root + "/notes.txt", "not music");
        // Stops at the first tone that fails; the notes.txt write does not affect the result. The
        // cue sheet names disc.flac relatively and holds one track.
        return MakeTone(shortTone, 59) && MakeTone(longTone, 60) && MakeTone(cueTone, 2) &&
               WriteFileBytes(cueSheet,
                              "FILE \"disc.flac\" WAVE\n  TRACK 01 AUDIO\n"
                              "    TITLE \"One\"\n    INDEX 01 00:00:00\n");
    }
};

MusicSearchJob JobFor(const QString &root, double minDurationSec = 0) {
    MusicSearchJob job;
    job.root = root;
    job.minDurationSec = minDurationSec;
    job.extensions = {".flac", ".cue"};
    job.pauseMs = 0;
    return job;
}

// Sorted, so comparisons do not depend on directory order; stop is never raised, so the scan runs
// to its end.
QStringList FoundPaths(const MusicSearchJob &job) {
    std::atomic<bool> stop{false};
    QStringList found;
    MusicSearchSink sink;
    sink.found = [&](std::unique_ptr<MusicEntry> entry) { found << entry->localPath; };
    ScanForMusic(job, stop, sink);
    found.sort();
    return found;
}

}  // namespace

TEST(MusicSearch, MinimumDurationAndSkipSetLeaveFilesOut) {
    SearchTree tree;
    if (!tree.Make())
        QV_SKIP_MISSING("sox with FLAC support");

    // Without a minimum everything of the chosen types is found, tags read.
    EXPECT_EQ(FoundPaths(JobFor(tree.root)),
              (QStringList{tree.cueSheet, tree.cueTone, tree.longTone, tree.shortTone}));

    // 59 seconds is below a minimum of 60; the cue sheet stays whatever its length.
    EXPECT_EQ(FoundPaths(JobFor(tree.root, 60)), (QStringList{tree.cueSheet, tree.longTone}));

    MusicSearchJob skipping = JobFor(tree.root);
    // The sheet is skipped while disc.flac is still found, which shows the two are separate finds.
    skipping.skipPaths = {QDir::cleanPath(tree.longTone), QDir::cleanPath(tree.cueSheet)};
    EXPECT_EQ(FoundPaths(skipping), (QStringList{tree.cueTone, tree.shortTone}));
}

TEST(MusicSearch, FoundEntryCarriesItsTags) {
    // A copy in its own new folder, so the scan sees only this file. A missing encoder gives an
    // empty source, TempCopy returns empty, and the test is skipped.
    const QString file = TempCopy(GeneratedMedia("flac"), "tagged.flac");
    if (file.isEmpty())
        QV_SKIP_MISSING("flac encoder");
    std::atomic<bool> stop{false};
    std::unique_ptr<MusicEntry> found;
    MusicSearchSink sink;
    sink.found = [&](std::unique_ptr<MusicEntry> entry) { found = std::move(entry); };
    ScanForMusic(JobFor(QFileInfo(file).path()), stop, sink);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Fixture flac");
    EXPECT_EQ(found->author, "Fixture Artist");
    // Name and author come from the encoder's tags, and 3 is the generated tone's length in
    // seconds.
    EXPECT_EQ(found->durationSec, 3);
}

TEST(MusicSearch, StopEndsTheScanBeforeTheNextEntry) {
    const QString root = NewTempFolder();
    // 20 files spread over sub0 to sub3 (i % 4), so the scan crosses several folders.
    for (int i = 0; i < 20; ++i)
        WriteFileBytes(root + QString("/sub%1/f%2.flac").arg(i % 4).arg(i), "x");
    std::atomic<bool> stop{false};
    int looked = 0;
    MusicSearchSink sink;
    sink.looking = [&](const QString &) {
        // Stop is raised inside the third looking call; a count of exactly 3 shows that no further
        // path is looked at afterwards.
        if (++looked == 3)
            stop = true;
    };
    ScanForMusic(JobFor(root), stop, sink);
    EXPECT_EQ(looked, 3);
}

TEST(MusicSearch, WorkerPostsPathsFindingsAndEnd) {
    const QString root = NewTempFolder();
    for (int i = 0; i < 30; ++i)
        WriteFileBytes(root + QString("/t%1.flac").arg(i), "not really flac");

    // Receives the worker's posts. done is set only by a done message whose wParam equals the
    // current Sequence, so a done message from an earlier run is ignored.
    struct Target : CMessageTarget {
        CMusicSearch *search = nullptr;
        int paths = 0, found = 0, pathsAfterStop = -1;
        bool done = false;
        std::intptr_t OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t) override {
            done = done || (message == WM_SEARCH_DONE && wParam == search->Sequence());
            return 0;
        }
        void OnPayloadMessage(int message, std::intptr_t, CMessagePayload &payload) override {
            if (message == WM_SEARCH_FOUND && PayloadValue<std::unique_ptr<MusicEntry>>(payload))
                ++found;
            // Stops from the receiving side, inside the second path message, while the worker is
            // still posting.
            if (message == WM_SEARCH_PATH && PayloadValue<QString>(payload) && ++paths == 2)
                search->Stop();
        }
    } target;
    CMusicSearch search;
    target.search = &search;

    MusicSearchJob job = JobFor(root);
    job.pauseMs = 20;  // slow enough that the stop lands long before the end
    ASSERT_TRUE(search.Start(job, target.Ref()));
    ASSERT_TRUE(WaitFor([&] { return target.done; }, 20000));
    // At least the two paths before the stop arrived, but fewer than all 30, so the stop took
    // effect.
    EXPECT_GE(target.paths, 2);
    EXPECT_LT(target.paths, 30);
    // Every name ends in .flac, so each path is matched by one found message even though the
    // content is not real FLAC.
    EXPECT_EQ(target.found, target.paths);  // every file was of a searched type

    // A stopped search can be started again at once; the new scan runs to its end.
    const int first = search.Sequence();
    target.done = false;
    // Set above 2 so that ++paths == 2 can never hold again.
    target.paths = 1000;  // no second stop
    job.pauseMs = 0;
    ASSERT_TRUE(search.Start(job, target.Ref()));
    // A new Sequence lets this run's done message be told apart from the first run's.
    EXPECT_NE(search.Sequence(), first);
    ASSERT_TRUE(WaitFor([&] { return target.done; }, 20000));
}

TEST(MusicSearch, FixedDrivesAreLocalNonRemovableFileSystems) {
    // Lines follow the Linux mountinfo layout. Only /, /home and the ext4 mount are expected: the
    // proc, tmpfs, nfs4, sshfs and squashfs mounts, the /srv bind, the removable 8:17 and the
    // garbage line are all left out. The \040 in a mount point reads as a space.
    const QString mountInfo =
        "22 28 0:21 / /proc rw - proc proc rw\n"
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "29 28 0:26 / /tmp rw - tmpfs tmpfs rw\n"
        "30 28 8:1 / /home rw shared:1 - btrfs /dev/sda1 rw\n"
        "31 28 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
        "32 28 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
        "33 28 0:41 / /mnt/ssh rw - fuse.sshfs me@host:/ rw\n"
        "34 28 254:0 /srv /bound rw - ext4 /dev/vda rw\n"
        "35 28 8:2 / /mnt/my\\040music rw - ext4 /dev/sda2 rw\n"
        "36 28 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
        "garbage line\n";
    // Removability comes from this callback, keyed by the major:minor device, so the test needs no
    // real devices.
    const auto removable = [](const QString &device) { return device == "8:17"; };
    EXPECT_EQ(FixedDriveRoots(mountInfo, removable), (QStringList{"/", "/home", "/mnt/my music"}));
}
