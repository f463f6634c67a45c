/*
 * Tests the message helpers used to reach a target object. A post queues the message and returns
 * at once, while a send calls the handler immediately and returns its result. A worker thread can
 * post a payload through a target ref, but a send from that thread returns 0 without reaching the
 * handler. Payloads are counted: each one is freed exactly once, and a payload meant for a target
 * deleted before delivery is never handled, even when posts race the deletion.
 */
#include "platform/windowmessage.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts how often it was handled and freed.
struct CountedPayload : CMessagePayload {
    // The counters belong to the test, so they can still be read after the payload itself is gone.
    CountedPayload(std::atomic<int> *freedCount, std::atomic<int> *handledCount)
        : freed(freedCount), handled(handledCount) {}
    // This runs whether or not the payload was handled, so freed counts deletions and handled
    // counts deliveries.
    ~CountedPayload() override { ++*freed; }
    std::atomic<int> *freed;
    std::atomic<int> *handled;
};

class Recorder : public CMessageTarget {
public:
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                  std::intptr_t lParam) override {
        received.push_back({message, wParam, lParam});
        handledOn = QThread::currentThread();
        // The result can be checked from the caller's side, for example 10448 + 2 gives 10450.
        return message + wParam;
    }
    void OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload) override {
        handledOn = QThread::currentThread();
        if (auto *counted = dynamic_cast<CountedPayload *>(&payload))
            ++*counted->handled;
        // This yields a pointer only for payloads that carry a QString, so CountedPayload adds no
        // text.
        if (const QString *text = PayloadValue<QString>(payload))
            texts.push_back(*text);
    }
    struct Message {
        int message;
        std::intptr_t wParam, lParam;
    };
    std::vector<Message> received;
    std::vector<QString> texts;
    QThread *handledOn = nullptr;
};

}  // namespace

TEST(WindowMessages, PostIsQueuedSendIsImmediate) {
    Recorder target;
    PostWindowMessage(&target, 9811, 0, 7);
    // The handler has not run yet, so Post only queued the message.
    EXPECT_TRUE(target.received.empty());
    EXPECT_EQ(SendWindowMessage(&target, 10448, 2, 0), 10450);
    // The send ran before the earlier post was delivered, so the posted message arrives second.
    ASSERT_EQ(target.received.size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return target.received.size() == 2; }, 2000));
    EXPECT_EQ(target.received[1].message, 9811);
    EXPECT_EQ(target.received[1].lParam, 7);
}

TEST(WindowMessages, AWorkerPostsACopyAndCannotSend) {
    Recorder target;
    const CMessageTargetRef ref = target.Ref();
    std::intptr_t sent = -1;
    std::thread worker([&] {
        const QString local = QStringLiteral("from the worker");
        // The payload must hold its own copy of the string, because local is destroyed before
        // delivery.
        ref.Post(10459, 1, MakePayload(local));
        sent = SendWindowMessage(&target, 9811, 4, 0);  // refused: would block on this thread
    });
    worker.join();  // the worker never waits on this thread; its locals are gone
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(target.received.empty());
    ASSERT_TRUE(WaitFor([&] { return target.texts.size() == 1; }, 5000));
    EXPECT_EQ(target.texts[0], "from the worker");
    // The handler ran on the test's thread, not on the worker's.
    EXPECT_EQ(target.handledOn, QThread::currentThread());
}

TEST(WindowMessages, APayloadForADestroyedTargetIsFreedAndNeverHandled) {
    // Posted while the target lived (then deleted before delivery), and
    // posted from a worker after the target was deleted.
    for (const bool postedBeforeDelete : {true, false}) {
        SCOPED_TRACE(postedBeforeDelete);
        std::atomic<int> freed{0}, handled{0};
        auto *target = new Recorder;
        const CMessageTargetRef ref = target->Ref();
        const auto post = [&] {
            ref.Post(10459, 0, std::make_unique<CountedPayload>(&freed, &handled));
        };
        if (postedBeforeDelete)
            post();
        delete target;
        if (!postedBeforeDelete)
            std::thread(post).join();
        // In both cases the payload is freed at once: by the target's deletion, or by the post to
        // a dead ref.
        EXPECT_EQ(freed.load(), 1);
        QCoreApplication::processEvents();
        // Running the event loop must neither deliver the payload nor free it a second time.
        EXPECT_EQ(freed.load(), 1);
        EXPECT_EQ(handled.load(), 0);
        EXPECT_FALSE(ref.IsAlive());
    }
    // A null target gets the same 0 result as a refused send.
    EXPECT_EQ(SendWindowMessage(nullptr, 1, 0, 0), 0);
}

TEST(WindowMessages, PostsRacingTheTargetsDestructionAreEachFreedOnce) {
    constexpr int kPosts = 5000;
    std::atomic<int> freed{0}, handled{0};
    auto *target = new Recorder;
    const CMessageTargetRef ref = target->Ref();
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i)
            ref.Post(10459, i, std::make_unique<CountedPayload>(&freed, &handled));
    });
    // Handle some, then destroy the target while the worker is still posting.
    ASSERT_TRUE(WaitFor([&] { return handled.load() > 0; }, 5000));
    // Some posts land before the deletion, some are dropped with it, and some go to a dead ref.
    delete target;
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(freed.load(), kPosts);
    // How many were handled depends on timing, but each of the 5000 is freed exactly once.
    EXPECT_LE(handled.load(), kPosts);
}
