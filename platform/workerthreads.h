#pragma once
// CWorkerThreads: the one way the player runs work off the user-interface
// thread. Each Start runs a job on a thread of its own; the owner can cancel
// the jobs (they poll the flag or wait on it), and a job hands its result
// back by posting a function that runs later on the owner's thread.
//
// Ownership and lifetime:
// - A posted result runs only while the CWorkerThreads object still exists;
//   results still queued when it is destroyed are freed unrun (with
//   everything they hold), never delivered. A result may therefore capture
//   the owner's `this`; the job itself must not (see below).
// - The destructor cancels every job and joins them, but waits at most the
//   join bound: quitting must not hang on a job stuck in a network call.
//   A job still running then is detached. It keeps running on its own
//   state - the job function with its captures and its CWorkerJob, both
//   held by shared_ptr - so a job must capture by value (or shared_ptr)
//   what it uses, never the owner; it ends when its blocking call returns,
//   and its late results are dropped. A detached job still running when the
//   process exits ends with the process.
// Create, use and destroy the object on one thread (the owner's thread).

#include "platform/postgate.h"

#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// A function to run on the owner's thread; freed unrun if it never gets there.
class CPostedCall : public QEvent {
public:
    CPostedCall();
    virtual void Run() = 0;
};

template <class F>
class CPostedCallOf : public CPostedCall {
public:
    explicit CPostedCallOf(F fn) : m_fn(std::move(fn)) {}
    // Freed on the owner's thread, or on the job's when the owner is gone.
    ~CPostedCallOf() override { MarkEventTakenOver(this); }
    void Run() override { m_fn(); }

private:
    F m_fn;
};

// What a running job sees of its worker set. Any thread.
class CWorkerJob {
public:
    explicit CWorkerJob(std::shared_ptr<CPostGate> results) : m_results(std::move(results)) {}

    // True once the owner cancelled the job (or is being destroyed).
    bool Cancelled() const { return m_cancelled.load(); }
    // The same flag, for code that polls a std::atomic<bool>.
    const std::atomic<bool> &CancelFlag() const { return m_cancelled; }
    // Waits up to ms for a cancel; true when the job was cancelled.
    bool WaitCancelled(int ms);

    // Runs fn (movable, callable with no arguments) on the owner's thread
    // later, unless the owner is gone by then; fn is then freed unrun.
    template <class F>
    void Post(F fn) {
        m_results->Post(std::make_unique<CPostedCallOf<F>>(std::move(fn)));
    }

private:
    friend class CWorkerThreads;
    void Cancel();
    void MarkFinished();
    bool WaitFinished(std::chrono::steady_clock::time_point deadline);
    bool Finished();

    std::shared_ptr<CPostGate> m_results;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;  // guards m_finished, and pairs with m_changed for both flags' waits
    std::condition_variable m_changed;
    bool m_finished = false;
};

class CWorkerThreads {
public:
    static constexpr int kDefaultJoinBoundMs = 3000;

    explicit CWorkerThreads(int joinBoundMs = kDefaultJoinBoundMs);
    ~CWorkerThreads();
    CWorkerThreads(const CWorkerThreads &) = delete;
    CWorkerThreads &operator=(const CWorkerThreads &) = delete;

    // Runs job on a new thread. Threads of finished jobs are joined here.
    void Start(std::function<void(CWorkerJob &)> job);
    // Cancels every job started so far.
    void Cancel();
    // Jobs started whose function has not returned yet.
    int Running();
    // Blocks (handling no events) until every job's function returned, at
    // most timeoutMs; true when they all did. Results they posted are still
    // queued afterwards.
    bool WaitIdle(int timeoutMs);

private:
    class ResultBox;
    struct Worker {
        std::thread thread;
        std::shared_ptr<CWorkerJob> job;
    };
    void ReapFinished();

    const int m_joinBoundMs;
    std::unique_ptr<ResultBox> m_box;  // receives the posted results
    std::shared_ptr<CPostGate> m_results;
    std::list<Worker> m_workers;  // owner's thread only
};
