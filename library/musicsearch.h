#pragma once
// The local music search: walks a folder tree, or every fixed drive, for
// music files of chosen types, reads their tags and reports each file it
// accepts. The search dialog starts one scan at a time on a worker thread
// (CMusicSearch) and receives the scan's findings as posted messages.

#include "library/musicentry.h"
#include "platform/windowmessage.h"
#include "platform/workerthreads.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// Messages from the scan to the dialog.
constexpr int WM_SEARCH_DONE = 10469;   // the scan ended
constexpr int WM_SEARCH_FOUND = 10470;  // payload: std::unique_ptr<MusicEntry>, tags read
constexpr int WM_SEARCH_PATH = 10471;   // payload: QString, the path looked at now

struct MusicSearchJob {
    QString root;               // empty: every fixed drive
    double minDurationSec = 0;  // shorter files are left out (cue sheets never)
    QSet<QString> extensions;   // lower case, with the dot (".mp3")
    QSet<QString> skipPaths;    // files not to list (cleaned paths)
    int pauseMs = 5;            // rest before each entry, so a scan does not hog the disk
};

// What a scan reports, on the scanning thread.
struct MusicSearchSink {
    std::function<void(const QString &path)> looking;
    std::function<void(std::unique_ptr<MusicEntry> entry)> found;
};

// Scans job.root (or every fixed drive) depth first on the calling thread.
// stop is tested before every entry: once it is set, no further entry is
// looked at. Folders that are symbolic links are not followed, and a scan
// stays on the file system of the folder it started in, so it neither
// loops nor wanders into pseudo or network file systems mounted below.
void ScanForMusic(const MusicSearchJob &job, const std::atomic<bool> &stop,
                  const MusicSearchSink &sink);

// The mount points of the local fixed file systems in /proc/self/mountinfo
// order: block devices that are not removable, and no pseudo, network or
// in-memory file system. removable(device) says whether the block device
// with that "major:minor" number is removable.
QStringList FixedDriveRoots(const QString &mountInfo,
                            const std::function<bool(const QString &device)> &removable);
// The same for this system (/proc/self/mountinfo and /sys/dev/block).
QStringList FixedDriveRoots();

// One scan at a time on a worker thread, reporting to a message target:
// 10471 for every path looked at, 10470 for every file accepted, and 10469
// when the scan ended (stopped or not). Each message's wParam is the number
// of the scan that sent it (Sequence()), so that what a stopped scan still
// had on its way is told apart from the findings of the next. Owner's
// thread only.
class CMusicSearch {
public:
    // False while a scan that was not stopped is still running (a stopped
    // one is given a moment to end).
    bool Start(MusicSearchJob job, CMessageTargetRef target);
    // Asks the running scan to end; it stops before its next entry.
    void Stop();
    // Set by Stop, cleared by Start: findings still queued when the user
    // stopped the scan are to be ignored.
    bool StopRequested() const { return m_stopRequested; }
    bool IsRunning() { return m_threads.Running() > 0; }
    // The number of the last scan started (from 1).
    int Sequence() const { return m_sequence; }

private:
    static constexpr int kRestartWaitMs = 1000;
    bool m_stopRequested = false;
    int m_sequence = 0;
    CWorkerThreads m_threads;
};
