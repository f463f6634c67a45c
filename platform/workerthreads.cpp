/*
 * Runs jobs on std::threads owned by CWorkerThreads and lets them post results back to the owner's
 * thread. Each job gets a shared CWorkerJob, built with the results gate, whose cancel and finish
 * flags share one mutex and condition variable. Posted CPostedCall events run in a hidden
 * ResultBox that lives on the owner's thread. Start reaps finished workers before adding a new
 * one. The destructor drops undelivered results, cancels every job, joins those that finish within
 * the bound and detaches the rest.
 */
#include "platform/workerthreads.h"

#include <chrono>

namespace {

const QEvent::Type kPostedCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

CPostedCall::CPostedCall() : QEvent(kPostedCallEvent) {}

// Runs the posted results on the owner's thread. Destroying it closes the
// gate first, then QObject's destructor frees the results still queued.
class CWorkerThreads::ResultBox : public QObject {
public:
    ResultBox() : m_gate(std::make_shared<CPostGate>(this)) {}
    ~ResultBox() override { m_gate->Close(); }
    const std::shared_ptr<CPostGate> &Gate() const { return m_gate; }

protected:
    bool event(QEvent *event) override {
        MarkEventTakenOver(event);
        if (event->type() != kPostedCallEvent)
            return QObject::event(event);
        static_cast<CPostedCall *>(event)->Run();
        return true;
    }

private:
    std::shared_ptr<CPostGate> m_gate;
};

// Returns true as soon as Cancel was called and false after ms, so a job can use it as an
// interruptible sleep.
bool CWorkerJob::WaitCancelled(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return m_cancelled.load(); });
}

void CWorkerJob::Cancel() {
    {
        // The flag is set under the mutex, so a waiter between its predicate check and its sleep
        // cannot miss the notify.
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = true;
    }
    m_changed.notify_all();
}

void CWorkerJob::MarkFinished() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_finished = true;
    }
    m_changed.notify_all();
}

// Returns true at once when the job has already finished, false when the deadline passes first.
bool CWorkerJob::WaitFinished(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_until(lock, deadline, [this] { return m_finished; });
}

bool CWorkerJob::Finished() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_finished;
}

CWorkerThreads::CWorkerThreads(int joinBoundMs)
    : m_joinBoundMs(joinBoundMs), m_box(std::make_unique<ResultBox>()), m_results(m_box->Gate()) {}

CWorkerThreads::~CWorkerThreads() {
    // Results not delivered yet are dropped now, before any job can post
    // another one into a half-destroyed owner.
    m_box.reset();
    Cancel();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_joinBoundMs);
    // All workers share one deadline, so the total wait is bounded by joinBoundMs. Example: with a
    // bound of 1000 ms and three stuck jobs, the wait is about 1 s, not 3.
    for (Worker &worker : m_workers) {
        if (worker.job->WaitFinished(deadline))
            worker.thread.join();
        else
            worker.thread.detach();  // it owns its job function and state
    }
}

void CWorkerThreads::Start(std::function<void(CWorkerJob &)> job) {
    ReapFinished();
    auto state = std::make_shared<CWorkerJob>(m_results);
    // The lambda holds the shared state, so a detached thread keeps its job alive after the owner
    // is gone.
    std::thread thread([job = std::move(job), state] {
        job(*state);
        state->MarkFinished();
    });
    m_workers.push_back(Worker{std::move(thread), std::move(state)});
}

void CWorkerThreads::Cancel() {
    for (Worker &worker : m_workers)
        worker.job->Cancel();
}

int CWorkerThreads::Running() {
    int running = 0;
    for (Worker &worker : m_workers)
        running += worker.job->Finished() ? 0 : 1;
    return running;
}

bool CWorkerThreads::WaitIdle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool idle = true;
    // The wait comes before "&&", so every worker is waited on even after one has missed the
    // deadline.
    for (Worker &worker : m_workers)
        idle = worker.job->WaitFinished(deadline) && idle;
    return idle;
}

void CWorkerThreads::ReapFinished() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->job->Finished()) {
            // The finished flag is set just before the thread's lambda returns, so this join waits
            // at most for that return.
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}
