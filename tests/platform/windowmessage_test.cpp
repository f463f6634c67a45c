#include "platform/windowmessage.h"
#include "tests/common/testutil.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Recorder : public CMessageTarget {
public:
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        received.push_back({message, wParam, lParam});
        handledOn = QThread::currentThread();
        return message + wParam;
    }
    struct Message { int message; std::intptr_t wParam, lParam; };
    std::vector<Message> received;
    QThread *handledOn = nullptr;
};

}  // namespace

TEST(WindowMessages, PostIsQueuedSendIsImmediate) {
    Recorder target;
    PostWindowMessage(&target, 9811, 0, 7);
    EXPECT_TRUE(target.received.empty());
    EXPECT_EQ(SendWindowMessage(&target, 10448, 2, 0), 10450);
    ASSERT_EQ(target.received.size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return target.received.size() == 2; }, 2000));
    EXPECT_EQ(target.received[1].message, 9811);
    EXPECT_EQ(target.received[1].lParam, 7);
}

TEST(WindowMessages, SendFromAWorkerRunsOnTheTargetsThreadWithAPointerValue) {
    Recorder target;
    std::atomic<std::intptr_t> result{0};
    int state = 5;
    std::thread worker([&] {
        result = SendWindowMessage(&target, 9811, 4, reinterpret_cast<std::intptr_t>(&state));
    });
    ASSERT_TRUE(WaitFor([&] { return result.load() != 0; }, 5000));
    worker.join();
    EXPECT_EQ(result.load(), 9815);
    EXPECT_EQ(target.handledOn, QThread::currentThread());
    EXPECT_EQ(*reinterpret_cast<int *>(target.received[0].lParam), 5);
}

TEST(WindowMessages, MessagesToADestroyedTargetAreDropped) {
    auto *target = new Recorder;
    PostWindowMessage(target, 1, 0, 0);
    delete target;  // the queued message goes with it
    QCoreApplication::processEvents();
    EXPECT_EQ(SendWindowMessage(nullptr, 1, 0, 0), 0);
}
