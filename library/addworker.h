#pragma once
// The add worker's entry-making half: turns the paths of an "add" request
// into refreshed entries on a thread of its own. The play-list window (the
// other half) disables itself, starts the worker, and inserts the entries
// when the result arrives.

#include "library/musicentry.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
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
// entry. Runs on the calling thread; only one job runs at a time in the
// process (a second caller waits). cancel, when given and set, stops
// the work between entries (the result then holds what was made so far).
AddEntriesResult MakeEntriesForAdd(const AddEntriesJob &job,
                                   const std::atomic<bool> *cancel = nullptr);

// One worker thread at a time per object. The destructor cancels and joins.
class CAddWorker {
public:
    using DoneFn = std::function<void(AddEntriesResult)>;

    CAddWorker() = default;
    ~CAddWorker();
    CAddWorker(const CAddWorker &) = delete;
    CAddWorker &operator=(const CAddWorker &) = delete;

    // Starts the job; done is called once on the worker thread with the
    // result (post it on to the user-interface thread). False when a job of
    // this worker is still running.
    bool Start(AddEntriesJob job, DoneFn done);
    bool IsRunning() const { return m_running.load(); }
    void Cancel() { m_cancel.store(true); }
    // Waits for the running job to end.
    void Wait();

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
};
