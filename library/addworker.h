#pragma once
// The add worker's entry-making half: turns the paths of an "add" request
// into refreshed entries on a thread of its own. The play-list window (the
// other half) disables itself, starts the worker, and inserts the entries
// when the result arrives.

#include "library/musicentry.h"
#include "platform/workerthreads.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct AddEntriesJob {
    QStringList paths;
    bool play = false;  // the window starts the first new entry
};

struct AddEntriesResult {
    std::vector<std::unique_ptr<MusicEntry>> entries;
    bool play = false;
    bool cancelled = false;
};

// EntriesFromPaths, then RefreshEntry (not from a cue sheet) on every new
// entry. A folder stands for the playable files below it. The files come
// in path order: folder by folder (a folder before its sub-folders), inside
// a folder by disc and track number when every file there is tagged with a
// track number, else by name ("2" before "10"); a play list or cue sheet
// keeps its own order; URLs come last, in the order given. A local file
// that cannot be played (unreadable, empty, or of a format the tag reader
// knows but could not read) is added marked as unplayable. Runs on the
// calling thread; only one job runs at a time in the process (a second
// caller waits). cancel, when given and set, stops the work between entries
// (the result then holds what was made so far).
AddEntriesResult MakeEntriesForAdd(const AddEntriesJob &job,
                                   const std::atomic<bool> *cancel = nullptr);

// One job at a time per object, on a worker thread; the result comes back
// on the thread that owns the worker.
class CAddWorker {
public:
    using DoneFn = std::function<void(AddEntriesResult)>;

    // Starts the job; done is called once, on this object's thread, with the
    // result. False when a job of this worker has not delivered its result
    // yet. Destroying the worker cancels the job; its result is then freed,
    // not delivered.
    bool Start(AddEntriesJob job, DoneFn done);
    // A job was started and its result not delivered yet.
    bool IsRunning() const { return m_running; }
    // Stops the running job between entries; it still delivers what it made.
    void Cancel() { m_threads.Cancel(); }

private:
    bool m_running = false;  // owner's thread only
    CWorkerThreads m_threads;
};
