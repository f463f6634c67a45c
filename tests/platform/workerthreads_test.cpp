/*
 * Tests the worker pool, whose jobs send results back to the owning thread through job.Post.
 * Cancel wakes a job blocked in WaitCancelled, and the job's posted result then runs on the test's
 * thread. Destroying the pool waits only a bounded time for running jobs. A result queued before
 * that, or posted by a stuck job afterwards, is destroyed once and never run. Counted counts these
 * deliveries and destructions through shared counters.
 */
#include "platform/workerthreads.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// A result that counts its deliveries and its destruction (not of moved-from
// copies).
struct CountedResult {
    // The counters are shared, so the copy captured by the job and the one the test reads see the
    // same numbers.
    std::shared_ptr<std::atomic<int>> freed = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> delivered = std::make_shared<std::atomic<int>>(0);
};
class Counted {
public:
    // The copy still points at the same counters as the test's CountedResult.
    explicit Counted(const CountedResult &c) : m_c(std::make_shared<CountedResult>(c)) {}
    Counted(Counted &&other) noexcept = default;
    ~Counted() {
        // A moved-from Counted has a null m_c, so only the last owner counts the destruction.
        if (m_c)
            ++*m_c->freed;
    }
    void operator()() { ++*m_c->delivered; }

private:
    std::shared_ptr<CountedResult> m_c;
};

}  // namespace

TEST(WorkerThreads, AResultRunsOnTheOwnersThreadAndCancelEndsAWait) {
    CWorkerThreads workers;
    QThread *ranOn = nullptr;
    bool cancelled = false;
    workers.Start([&](CWorkerJob &job) {
        // This returns true here because Cancel wakes it long before the 60000 ms limit.
        const bool woken = job.WaitCancelled(60000);
        job.Post([&, woken] {
            cancelled = woken;
            ranOn = QThread::currentThread();
        });
    });
    EXPECT_EQ(workers.Running(), 1);
    workers.Cancel();
    ASSERT_TRUE(WaitFor([&] { return ranOn != nullptr; }, 10000));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_TRUE(workers.WaitIdle(10000));
    EXPECT_EQ(workers.Running(), 0);
}

TEST(WorkerThreads, AResultWhoseOwnerIsGoneIsFreedNotDelivered) {
    // Queued before the owner was destroyed; posted by a stuck job that
    // outlived the owner's bounded join.
    constexpr int kBoundMs = 200;
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        const CountedResult counts;
        auto release = std::make_shared<TestSignal>();
        auto posted = std::make_shared<TestSignal>();
        // kBoundMs bounds how long destroying the pool waits for its jobs.
        auto workers = std::make_unique<CWorkerThreads>(kBoundMs);
        workers->Start([release, posted, counts, stuck](CWorkerJob &job) {
            if (stuck)
                release->Wait(60000);  // does not look at the cancel flag
            job.Post(Counted(counts));
            posted->Set();
        });
        if (!stuck) {
            ASSERT_TRUE(posted->Wait(10000));  // queued; no events handled yet
        }
        QElapsedTimer timer;
        timer.start();
        // Even with a stuck job, this must return within about the bound.
        workers.reset();
        EXPECT_LT(timer.elapsed(), kBoundMs + 2000);
        release->Set();
        ASSERT_TRUE(posted->Wait(10000));
        // Running events after the pool is gone must free the posted Counted, never call it.
        QCoreApplication::processEvents();
        EXPECT_EQ(counts.freed->load(), 1);
        EXPECT_EQ(counts.delivered->load(), 0);
    }
}
