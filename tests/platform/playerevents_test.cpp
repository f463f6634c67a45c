/*
 * Checks how player events reach their handlers. HandlePlayerEvent maps each event type to one
 * virtual method, drops events whose value is missing and ignores unknown types, and
 * SetTickDivisor thins out ticks. CPlayerEventHub delivers a broadcast to its listeners, straight
 * away or posted to the event loop, and keeps working when listeners are destroyed without
 * removing themselves, even in the middle of a broadcast. A broadcast from another thread is
 * delivered later on the listener's thread, with its string copied and any entry pointer dropped.
 */
#include "platform/playerevents.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QThread>

#include <functional>
#include <thread>

// Handlers only store and compare its address, so an empty type is enough.
struct MusicEntry {};  // only its address matters here

namespace {

// Records every handler call so the tests can check which ones ran, with what values and on which
// thread.
class Listener : public CMusicEventListener {
public:
    void OnPlayTick() override { ++ticks; }
    void OnPlayState(int state) override { states.push_back(state); }
    void OnHueChanged(int angle) override { hue = angle; }
    void OnLyricLoading(const MusicEntry *entry) override { loading.push_back(entry); }
    void OnLyricReady(const QString &path) override {
        lyrics.push_back(path);
        lyricThread = QThread::currentThread();
    }
    void OnListsReloaded() override {
        ++reloads;
        if (onReload)
            onReload();
    }
    int ticks = 0;
    int hue = -1;
    int reloads = 0;
    std::vector<int> states;
    std::vector<const MusicEntry *> loading;
    std::vector<QString> lyrics;
    QThread *lyricThread = nullptr;
    // Runs inside OnListsReloaded, letting a test act in the middle of a broadcast.
    std::function<void()> onReload;
};

}  // namespace

TEST(PlayerEvents, TickDivisorThinsOutTicks) {
    struct Case {
        int divisor, ticks, expected;
    };
    // The counts fit passing the first tick and then every (divisor+1)-th. Divisor 2 over 7 ticks
    // passes ticks 1, 4 and 7, which gives 3; divisor 1 over 6 ticks passes 1, 3 and 5.
    for (const Case &c : {Case{0, 6, 6}, Case{1, 6, 3}, Case{2, 7, 3}}) {
        Listener l;
        l.SetTickDivisor(c.divisor);
        for (int i = 0; i < c.ticks; ++i)
            l.HandlePlayerEvent(PlayerEventTick);
        EXPECT_EQ(l.ticks, c.expected) << c.divisor;
    }
}

TEST(PlayerEvents, ValuesReachTheHandlersAndMissingOnesAreSkipped) {
    Listener l;
    const MusicEntry entry;
    l.HandlePlayerEvent({PlayerEventPlayState, 5});
    l.HandlePlayerEvent({PlayerEventHueChanged, 90});
    l.HandlePlayerEvent({PlayerEventLyricReady, QStringLiteral("/lyrics/a.lrc")});
    l.HandlePlayerEvent({PlayerEventLyricReady, QString()});  // no path: no call
    l.HandlePlayerEvent({PlayerEventLyricLoading, &entry});
    l.HandlePlayerEvent({PlayerEventLyricLoading, static_cast<const MusicEntry *>(nullptr)});
    l.HandlePlayerEvent(PlayerEventListsReloaded);
    // 42 is not an event type; it must call no handler.
    l.HandlePlayerEvent(static_cast<PlayerEventType>(42));
    EXPECT_EQ(l.states, std::vector<int>{5});
    EXPECT_EQ(l.hue, 90);
    EXPECT_EQ(l.lyrics, std::vector<QString>{"/lyrics/a.lrc"});
    EXPECT_EQ(l.loading, std::vector<const MusicEntry *>{&entry});
    EXPECT_EQ(l.reloads, 1);
}

TEST(PlayerEvents, BroadcastHandlesOnTheListenersThreadAndPostsTicks) {
    CPlayerEventHub hub;
    Listener a;
    auto *b = new Listener;
    auto *c = new Listener;
    hub.AddListener(&a);
    hub.AddListener(b);
    hub.AddListener(c);
    const MusicEntry entry;
    hub.Broadcast({PlayerEventLyricLoading, &entry});  // handled before it returns
    EXPECT_EQ(a.loading, std::vector<const MusicEntry *>{&entry});
    EXPECT_EQ(b->loading.size(), 1u);

    // Only a, b and c were ever added, and the count drops from 3 to 2.
    delete b;  // destroyed without removing itself: skipped from now on
    EXPECT_EQ(hub.ListenerCount(), 2);
    a.onReload = [&c] {
        delete c;
        c = nullptr;
    };  // closes a later listener
    // c is destroyed by a's handler during this broadcast. It must not be called afterwards, and
    // the count drops to 1.
    hub.Broadcast(PlayerEventListsReloaded);
    EXPECT_EQ(a.reloads, 1);
    EXPECT_EQ(hub.ListenerCount(), 1);

    hub.Broadcast(PlayerEventTick, true);
    // A posted broadcast calls nothing before it returns; the tick arrives once this thread
    // processes events.
    EXPECT_EQ(a.ticks, 0);
    ASSERT_TRUE(WaitFor([&] { return a.ticks == 1; }, 2000));

    hub.RemoveListener(&a);
    hub.Broadcast(PlayerEventListsReloaded);
    EXPECT_EQ(a.reloads, 1);
}

TEST(PlayerEvents, AWorkersBroadcastArrivesAsACopyWithoutItsEntry) {
    CPlayerEventHub hub;
    Listener l;
    hub.AddListener(&l);
    const MusicEntry entry;
    std::thread worker([&] {
        QString path = QStringLiteral("/lyrics/from-worker.lrc");
        hub.Broadcast({PlayerEventLyricReady, path});
        hub.Broadcast({PlayerEventLyricLoading, &entry});
        path.fill(QLatin1Char('x'));  // the worker's own value changes before delivery
    });
    // From here on, delivery depends only on the copies the hub made.
    worker.join();  // never waited on this thread; its locals are gone
    EXPECT_TRUE(l.lyrics.empty());
    // Posted events are handled in order, so once this state arrives, the worker's events have
    // been delivered too.
    hub.Broadcast({PlayerEventPlayState, 5}, true);  // posted after the worker's events
    ASSERT_TRUE(WaitFor([&] { return !l.states.empty(); }, 5000));
    EXPECT_EQ(l.lyrics, std::vector<QString>{"/lyrics/from-worker.lrc"});
    EXPECT_EQ(l.lyricThread, QThread::currentThread());
    EXPECT_TRUE(l.loading.empty());  // a worker never hands out an entry
}
