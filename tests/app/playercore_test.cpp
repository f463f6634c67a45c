/*
 * Drives PlayerCore through its public calls and checks what a listener and a scripted lyric
 * service observe. The fixture gives every core a fresh config whose paths and download folder lie
 * under a temporary folder. Lyric tests rebuild the core with a LyricService and register a
 * LyricRecorder before PlayEntry. They then wait for the workers to go idle, and after that for
 * the result to be handled on this thread. The network switch is the QVTUNARO_NETWORK variable,
 * set through NetworkUp or directly.
 */
#include "app/playercore.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The lyric finder is outside the system. This one answers at once with a
// path made from the track's name, except for the track "stuck", whose
// answer waits until released.
struct LyricServiceState {
    TestSignal asked;    // the stuck track was asked for
    TestSignal release;  // lets it answer
    TestSignal gone;     // the service was destroyed
};
class LyricService : public CPlayerServices {
public:
    // The state is shared so the test can still signal the service and watch it after the core
    // owns it, and after it is destroyed.
    explicit LyricService(std::shared_ptr<LyricServiceState> state) : m_state(std::move(state)) {}
    // Setting gone here shows when the last owner released the service, even if that happens on a
    // worker thread.
    ~LyricService() override { m_state->gone.Set(); }
    QString FindLyric(const QString &name, const QString &, const QString &, bool) override {
        if (name == "stuck") {
            m_state->asked.Set();
            // The wait of up to 60000 ms is far longer than the join bound checked at destruction,
            // so the worker is still inside this call when the core is reset.
            m_state->release.Wait(60000);
        }
        // For "a" this gives "/lyrics/a.lrc"; the stuck track gets its path only once released.
        return "/lyrics/" + name + ".lrc";
    }

private:
    std::shared_ptr<LyricServiceState> m_state;
};

// Records lyric events in arrival order; handledOn keeps the thread of the last OnLyricReady so
// tests can compare it with the test thread.
class LyricRecorder : public CMusicEventListener {
public:
    // Stores the entry's address, so tests compare pointers, not contents.
    void OnLyricLoading(const MusicEntry *entry) override { loading.push_back(entry); }
    void OnLyricReady(const QString &path) override {
        lyrics.push_back(path);
        handledOn = QThread::currentThread();
    }
    std::vector<const MusicEntry *> loading;
    std::vector<QString> lyrics;
    QThread *handledOn = nullptr;
};

// Only type and name are set; every other field keeps its MusicEntry default.
MusicEntry OnlineEntry(const QString &name) {
    MusicEntry entry;
    entry.type = kEntryOnlineTrack;
    entry.name = name;
    return entry;
}

class PlayerCoreTest : public ::testing::Test {
protected:
    // Home and install paths come from the temporary folder, so nothing outside m_dir is read or
    // written.
    void SetUp() override {
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_paths = ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true);
        // The default core has no lyric service; tests that need lyrics replace it.
        m_core = MakeCore(nullptr);
    }
    // Each call builds a new config and hands ownership of it and of the services to the new core.
    std::unique_ptr<PlayerCore> MakeCore(std::unique_ptr<CPlayerServices> services) {
        auto config = std::make_unique<AppConfig>(m_paths);
        config->downloadPath = m_dir.filePath("dl");
        return std::make_unique<PlayerCore>(std::move(config), nullptr, nullptr, nullptr,
                                            std::move(services));
    }
    // Declared before m_core, so it is destroyed after the core, which may still use files inside
    // it.
    QTemporaryDir m_dir;
    AppPaths m_paths;
    std::unique_ptr<PlayerCore> m_core;
};

// Workers that need the network start only when it is up.
class NetworkUp {
public:
    // Keeps the previous value for the destructor; an empty previous value is restored as unset.
    NetworkUp() : m_old(qgetenv("QVTUNARO_NETWORK")) { qputenv("QVTUNARO_NETWORK", "up"); }
    ~NetworkUp() {
        if (m_old.isEmpty())
            qunsetenv("QVTUNARO_NETWORK");
        else
            qputenv("QVTUNARO_NETWORK", m_old);
    }

private:
    QByteArray m_old;
};

}  // namespace

TEST_F(PlayerCoreTest, LyricResultsArriveAsCopiesOnThisThreadAndStaleOnesAreDropped) {
    NetworkUp network;
    // Assigning here destroys the fixture's default core before this one is used.
    m_core = MakeCore(std::make_unique<LyricService>(std::make_shared<LyricServiceState>()));
    LyricRecorder listener;
    m_core->AddListener(&listener);
    MusicEntry a = OnlineEntry("a"), b = OnlineEntry("b"), c = OnlineEntry("c");

    m_core->PlayEntry(&a);
    EXPECT_EQ(listener.loading, std::vector<const MusicEntry *>{&a});  // before PlayEntry returned
    // The worker ends without this thread handling anything: it never waits
    // for the user-interface thread, and its own path is gone.
    ASSERT_TRUE(m_core->WaitWorkersIdle(10000));
    // The worker has finished, but its result is delivered only when this thread handles it, which
    // the WaitFor below allows.
    EXPECT_TRUE(listener.lyrics.empty());
    ASSERT_TRUE(WaitFor([&] { return listener.lyrics.size() == 1; }, 5000));
    EXPECT_EQ(listener.lyrics[0], "/lyrics/a.lrc");
    // A match shows that the listener ran on the test thread, not on the worker.
    EXPECT_EQ(listener.handledOn, QThread::currentThread());

    // b's result is on its way when c is chosen: it is dropped on arrival.
    m_core->PlayEntry(&b);
    // b's worker finishes and its result is pending, but not yet handled, when c is played.
    ASSERT_TRUE(m_core->WaitWorkersIdle(10000));
    m_core->PlayEntry(&c);
    ASSERT_TRUE(m_core->WaitWorkersIdle(10000));
    // A size of 2 means c's path has arrived; the extra processEvents gives any late b result a
    // chance to appear before the exact check.
    ASSERT_TRUE(WaitFor([&] { return listener.lyrics.size() == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.lyrics, (std::vector<QString>{"/lyrics/a.lrc", "/lyrics/c.lrc"}));
}

TEST_F(PlayerCoreTest, ALyricBesideTheTrackIsFoundFirstAndWithoutTheNetwork) {
    const QString track = m_dir.filePath("music/song.mp3");
    const QString lyric = m_dir.filePath("music/song.lrc");
    ASSERT_TRUE(WriteFileBytes(lyric, "[00:01.00]x\n"));
    // Each case holds the network switch, the entry's local track path and the expected lyric
    // path, where empty means no lyric at all.
    const struct {
        const char *network;
        QString localPath;
        QString found;
    } cases[] = {
        {"down", track, lyric},
        {"up", track, lyric},  // before the service is asked
        {"up", m_dir.filePath("music/other.mp3"), "/lyrics/song.lrc"},
        {"down", m_dir.filePath("music/other.mp3"), QString()},
    };
    // Saved so the loop's changes to the switch are written back at the end.
    const QByteArray oldNetwork = qgetenv("QVTUNARO_NETWORK");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.localPath.toStdString() + " network " + c.network);
        qputenv("QVTUNARO_NETWORK", c.network);
        // A new core and listener for each case, so no result from an earlier case reaches this
        // one.
        m_core = MakeCore(std::make_unique<LyricService>(std::make_shared<LyricServiceState>()));
        LyricRecorder listener;
        m_core->AddListener(&listener);
        MusicEntry entry = OnlineEntry("song");
        entry.localPath = c.localPath;
        m_core->PlayEntry(&entry);
        ASSERT_TRUE(m_core->WaitWorkersIdle(10000));
        // With the network down and no file beside the track, the check expects the count to stay
        // at 0.
        const size_t expected = c.found.isEmpty() ? 0 : 1;
        EXPECT_TRUE(WaitFor([&] { return listener.lyrics.size() == expected; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(listener.lyrics,
                  expected ? std::vector<QString>{c.found} : std::vector<QString>{});
        // The core lives on past this iteration until the next MakeCore, so the listener must be
        // removed before it goes out of scope.
        m_core->RemoveListener(&listener);
    }
    qputenv("QVTUNARO_NETWORK", oldNetwork);
}

TEST_F(PlayerCoreTest, DestroyingTheCoreWithAStuckWorkerReturnsWithinTheBound) {
    NetworkUp network;
    auto state = std::make_shared<LyricServiceState>();
    m_core = MakeCore(std::make_unique<LyricService>(state));
    LyricRecorder listener;
    m_core->AddListener(&listener);
    MusicEntry stuck = OnlineEntry("stuck");
    m_core->PlayEntry(&stuck);
    // Waiting for asked makes sure the worker is blocked inside FindLyric before the core is
    // destroyed.
    ASSERT_TRUE(state->asked.Wait(10000));

    QElapsedTimer timer;
    timer.start();
    // Destruction must not wait for the blocked call; the check allows kWorkerJoinBoundMs plus
    // 2000 ms of slack.
    m_core.reset();
    EXPECT_LT(timer.elapsed(), PlayerCore::kWorkerJoinBoundMs + 2000);

    // Left to finish on its own, the job ends when its call returns and
    // frees the services it kept alive; its result goes nowhere.
    state->release.Set();
    // gone is set only when the job that kept the service alive lets go of it after release.
    ASSERT_TRUE(state->gone.Wait(10000));
    QCoreApplication::processEvents();
    // The listener still exists but the core does not, so the late result reaches nobody.
    EXPECT_TRUE(listener.lyrics.empty());
}

TEST_F(PlayerCoreTest, VolumeChangesClampAndClearMute) {
    AppConfig &config = m_core->Config();
    struct Case {
        int start, delta, expected;
    };
    // 97+5 clamps to 100, 3-5 clamps to 0 and 50+10 gives 60; each case starts muted and must end
    // unmuted.
    for (const Case &c : {Case{97, 5, 100}, Case{3, -5, 0}, Case{50, 10, 60}}) {
        config.volume = c.start;
        config.mute = 1;
        m_core->ChangeVolume(c.delta);
        EXPECT_EQ(config.volume, c.expected);
        EXPECT_EQ(config.mute, 0);
    }
    // 140 is above the range, and after two toggles the volume reads 100, so toggling mute clamps
    // it as well.
    config.volume = 140;
    m_core->ToggleMute();
    EXPECT_EQ(config.mute, 1);
    m_core->ToggleMute();
    EXPECT_EQ(config.mute, 0);
    EXPECT_EQ(config.volume, 100);
}

TEST_F(PlayerCoreTest, AnEmptyQueuePlaysNothing) {
    m_core->Next();
    m_core->Previous();
    // An index into an empty queue is ignored.
    m_core->PlayIndex(3);
    EXPECT_TRUE(m_core->Idle());
    // A null entry is refused with false, and the play state stays 0.
    EXPECT_FALSE(m_core->PlayEntry(nullptr));
    EXPECT_EQ(m_core->PlayState(), 0);
}

TEST_F(PlayerCoreTest, LocallyPlayableEntries) {
    const QString file = m_dir.filePath("a.mp3");
    ASSERT_TRUE(WriteFileBytes(file, QByteArray(100, 'x')));
    struct Case {
        int type;
        QString path;
        qint64 size;
        bool playable;
    };
    // Local files count only when they exist. With the 100-byte file, online tracks and URLs count
    // when fileSize is 100 but not 5000. A URL with an empty path does not count.
    const Case cases[] = {
        {kEntryLocalFile, file, 0, true},
        {kEntryLocalFile, m_dir.filePath("gone.mp3"), 0, false},
        {kEntryOnlineTrack, file, 100, true},    // a finished download
        {kEntryOnlineTrack, file, 5000, false},  // still arriving
        {kEntryUrl, file, 100, true},
        {kEntryUrl, "", 0, false},
    };
    for (const Case &c : cases) {
        MusicEntry e;
        e.type = c.type;
        e.localPath = c.path;
        e.fileSize = c.size;
        // The streamed type and size identify which case failed.
        EXPECT_EQ(PlayerCore::IsLocallyPlayable(e), c.playable) << c.type << " " << c.size;
    }
}

TEST_F(PlayerCoreTest, DownloadTargetsStayInTheDownloadFolder) {
    MusicEntry online;
    online.type = kEntryOnlineTrack;
    online.author = "Band";
    // Parent-folder steps in the name must still give a file directly inside the download folder.
    online.name = "../../etc/x";
    const QString folder = m_core->Config().downloadPath;
    // The folder is created so that the configured path is used; a missing one is replaced, as the
    // last check shows.
    QDir().mkpath(folder);
    const QString target = m_core->DownloadTargetPath(online);
    EXPECT_TRUE(target.startsWith(WithTrailingSlash(folder)));
    // No slash after the folder prefix means the name cannot reach a subfolder.
    EXPECT_EQ(target.mid(WithTrailingSlash(folder).size()).count('/'), 0);
    EXPECT_TRUE(target.endsWith(".idx"));

    MusicEntry url;
    url.type = kEntryUrl;
    url.author = "A";
    url.name = "B";
    url.onlinePath = "http://127.0.0.1:8000/music/song.MP3?x=1";
    // For URLs the name is author-name with the extension lowercased and the query dropped:
    // song.MP3?x=1 gives A-B.mp3.
    EXPECT_EQ(m_core->DownloadTargetPath(url), WithTrailingSlash(folder) + "A-B.mp3");

    m_core->Config().downloadPath = m_dir.filePath("missing");
    // When the configured folder does not exist, the target falls back to the default download
    // folder.
    EXPECT_TRUE(m_core->DownloadTargetPath(url).startsWith(m_paths.downloadDir));
}

TEST(RequestPairs, CountUpAndWrap) {
    RequestPair pair;
    // Stepping low past 0xFFFFFFFF wraps it to 0 and carries 1 into high; the result must differ
    // from the saved copy.
    pair.low = 0xFFFFFFFFu;
    const RequestPair before = pair;
    pair.Next();
    EXPECT_EQ(pair.low, 0u);
    EXPECT_EQ(pair.high, 1u);
    EXPECT_FALSE(pair == before);
}
