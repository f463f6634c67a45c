#include "library/addworker.h"

#include "library/entryfactory.h"

#include <mutex>

AddEntriesResult MakeEntriesForAdd(const AddEntriesJob &job, const std::atomic<bool> *cancel) {
    static std::mutex oneJobAtATime;
    std::lock_guard<std::mutex> lock(oneJobAtATime);

    AddEntriesResult result;
    result.play = job.play;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    for (const QString &path : job.paths) {
        if (cancelled())
            break;
        std::vector<std::unique_ptr<MusicEntry>> made = EntriesFromPaths(QStringList{path});
        for (std::unique_ptr<MusicEntry> &entry : made) {
            if (cancelled())
                break;
            RefreshEntry(*entry, false);
            result.entries.push_back(std::move(entry));
        }
    }
    result.cancelled = cancelled();
    return result;
}

CAddWorker::~CAddWorker() {
    Cancel();
    Wait();
}

bool CAddWorker::Start(AddEntriesJob job, DoneFn done) {
    if (m_running.load())
        return false;
    Wait();  // reap a finished thread
    m_cancel.store(false);
    m_running.store(true);
    m_thread = std::thread([this, job = std::move(job), done = std::move(done)] {
        AddEntriesResult result = MakeEntriesForAdd(job, &m_cancel);
        if (done)
            done(std::move(result));
        m_running.store(false);
    });
    return true;
}

void CAddWorker::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}
