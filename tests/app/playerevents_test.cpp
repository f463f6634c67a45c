/*
 * Checks how CMusicEventListener turns a raw event code and an intptr_t value into virtual calls,
 * and how CPlayerEventHub delivers events. HandlePlayerEvent reads the value through the pointer
 * it carries and skips calls when that value is missing. Broadcast sends to each registered
 * listener that is still alive, from any thread, and posts the event for later handling when its
 * last argument is true.
 */
#include "app/playerevents.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Records each callback it overrides so the tests can count calls and read the values passed.
class Listener : public CMusicEventListener {
public:
    void OnPlayTick() override { ++ticks; }
    void OnPlayState(int state) override { states.push_back(state); }
    void OnHueChanged(int angle) override { hue = angle; }
    void OnLyricReady(const QString &path) override { lyric = path; }
    void OnListsReloaded() override { ++reloads; }
    int ticks = 0;
    // -1 marks that no hue call has happened yet.
    int hue = -1;
    int reloads = 0;
    std::vector<int> states;
    QString lyric;
};

}  // namespace

TEST(PlayerEvents, TickDivisorThinsOutTicks) {
    struct Case { int divisor, ticks, expected; };
    // Divisor 0 lets all 6 ticks through, 1 lets 3 of 6 through, and 2 lets 3 of 7 through.
    for (const Case &c : {Case{0, 6, 6}, Case{1, 6, 3}, Case{2, 7, 3}}) {
        Listener l;
        l.SetTickDivisor(c.divisor);
        for (int i = 0; i < c.ticks; ++i)
            l.HandlePlayerEvent(PlayerEventTick, 0);
        EXPECT_EQ(l.ticks, c.expected) << c.divisor;
    }
}

TEST(PlayerEvents, ValuesAreDereferencedAndMissingOnesSkipped) {
    Listener l;
    int state = 5, angle = 90;
    const QString path = "/lyrics/a.lrc";
    // The value is passed as the address of the int, which the listener reads.
    l.HandlePlayerEvent(PlayerEventPlayState, reinterpret_cast<std::intptr_t>(&state));
    l.HandlePlayerEvent(PlayerEventPlayState, 0);  // no value: no call
    l.HandlePlayerEvent(PlayerEventHueChanged, reinterpret_cast<std::intptr_t>(&angle));
    l.HandlePlayerEvent(PlayerEventLyricReady, reinterpret_cast<std::intptr_t>(&path));
    l.HandlePlayerEvent(PlayerEventListsReloaded, 0);
    // An unknown code triggers no callback.
    l.HandlePlayerEvent(42, 0);
    EXPECT_EQ(l.states, std::vector<int>{5});
    EXPECT_EQ(l.hue, 90);
    EXPECT_EQ(l.lyric, path);
    EXPECT_EQ(l.reloads, 1);
}

TEST(PlayerEvents, BroadcastSendsToLiveListenersAndPostsTicks) {
    CPlayerEventHub hub;
    Listener a;
    // Allocated on the heap so it can be deleted while it is still registered.
    auto *b = new Listener;
    hub.AddListener(&a);
    hub.AddListener(b);
    int state = 8;
    // Sent from a worker: handled on this thread before the worker goes on.
    std::thread worker([&] { hub.Broadcast(PlayerEventPlayState, reinterpret_cast<std::intptr_t>(&state), false); });
    // Both listeners see the state before the worker is joined, so an unposted broadcast from
    // another thread is handled on this one.
    ASSERT_TRUE(WaitFor([&] { return a.states.size() == 1 && b->states.size() == 1; }, 5000));
    worker.join();

    delete b;  // destroyed without removing itself: skipped from now on
    // The deleted listener is no longer counted.
    EXPECT_EQ(hub.ListenerCount(), 1);
    hub.Broadcast(PlayerEventTick, 0, true);
    // A posted tick is not handled at once; it arrives only once this thread processes events
    // inside WaitFor.
    EXPECT_EQ(a.ticks, 0);
    ASSERT_TRUE(WaitFor([&] { return a.ticks == 1; }, 2000));

    hub.RemoveListener(&a);
    hub.Broadcast(PlayerEventListsReloaded, 0, false);
    // After removal, a broadcast no longer reaches the listener.
    EXPECT_EQ(a.reloads, 0);
}
