// The player core with the real engine (null renderer), the real bridge and
// the real downloader: what a user sees when tracks end, fail or arrive.
#include "app/playercore.h"
#include "library/entryfactory.h"
#include "library/musicentry.h"
#include "net/downloadbridge.h"
#include "playback/dshowplayerwrapper.h"
#include "playback/midiparser.h"
#include "tests/common/fileserver.h"
#include "tests/common/playerinstall.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class Recorder : public CMusicEventListener {
public:
    void OnPlayState(int state) override { states.push_back(state); }
    void OnFetchState(int status) override { fetches.push_back(status); }
    bool Saw(int state) const {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    std::vector<int> states;
    std::vector<int> fetches;
};

class CorePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(m_dir.filePath("served"));
        QDir().mkpath(m_dir.filePath("dl"));
        ASSERT_TRUE(InstallDownloaderUnderTestName(m_dir.filePath("downloader") + "/"));
        m_bridge = NewBridge();
    }

    // A bridge that starts the real downloader.
    std::unique_ptr<CDownloadBridge> NewBridge() {
        DownloadBridgeOptions options;
        options.installDir = m_dir.filePath("downloader") + "/";
        options.socketPath = m_dir.filePath("kettrel.sock");
        options.freeSpaceMb = [](const QString &) { return qint64(1000); };
        options.systemProxy = [] { return SystemProxy{}; };
        return std::make_unique<CDownloadBridge>(options);
    }

    // A tone of the given length as MP3 (sox, then lame).
    QString Tone(const QString &name, double seconds) {
        const QString mp3 = m_dir.filePath(name + ".mp3");
        return MakeTone(mp3, seconds, 440) ? mp3 : QString();
    }

    std::unique_ptr<PlayerCore> MakeCore(int playMode, bool repeat,
                                         const std::function<void(AppConfig &)> &adjust = {}) {
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        auto config = std::make_unique<AppConfig>(
            ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true));
        config->downloadPath = m_dir.filePath("dl");
        config->playMode = playMode;
        config->repeat = repeat ? 1 : 0;
        if (adjust)
            adjust(*config);
        auto engine =
            std::make_unique<CDShowPlayerWrapper>(m_bridge.get(), QString(QV_DIST_DIR) + "/");
        auto core = std::make_unique<PlayerCore>(std::move(config), std::move(engine),
                                                 m_bridge.get(), nullptr);
        EXPECT_TRUE(core->Initialize());
        return core;
    }

    // Runs the main window's 100 ms timers until pred() or the timeout.
    static bool Drive(PlayerCore &core, const std::function<bool()> &pred, int timeoutMs) {
        CPlayerCoreDriver driver(&core);
        driver.Start(100);
        return WaitFor(pred, timeoutMs);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CDownloadBridge> m_bridge;
};

}  // namespace

TEST_F(CorePlaybackTest, TheEngineStartsWithTheConfiguredEqualiser) {
    auto core = MakeCore(1, false, [](AppConfig &config) {
        config.eqEnable = 1;
        config.eqValues[3] = -4.5f;
    });
    CEqualizer *eq = core->Engine()->Equalizer();
    ASSERT_TRUE(eq);
    EXPECT_TRUE(eq->Enabled());
    EXPECT_FLOAT_EQ(eq->BandGain(3), -4.5f);
    EXPECT_FLOAT_EQ(eq->BandGain(0), 0.0f);
}

TEST_F(CorePlaybackTest, InOrderWithoutRepeatStopsOnTheLastEntry) {
    const QString a = Tone("a", 1), b = Tone("b", 1);
    ASSERT_FALSE(a.isEmpty());
    auto ea = EntryFromText(a), eb = EntryFromText(b);
    auto core = MakeCore(1, false);
    Recorder rec;
    core->AddListener(&rec);
    core->Queue().SetEntries({ea.get(), eb.get()}, 0);
    core->PlayIndex(0);
    ASSERT_TRUE(Drive(
        *core, [&] { return core->Queue().CurrentIndex() == 1 && core->Idle(); }, 20000));
    EXPECT_EQ(core->Queue().CurrentIndex(), 1);  // stays on the last entry
    // Both tracks played; the end of the first is reported as the opening
    // of the next, since the core's state moved on before the broadcast.
    EXPECT_EQ(std::count(rec.states.begin(), rec.states.end(), 5), 2)
        << ::testing::PrintToString(rec.states);
    EXPECT_EQ(rec.states.back(), 8);
    EXPECT_GE(ea->durationSec, 1);  // learnt while playing
    core->RemoveListener(&rec);
}

TEST_F(CorePlaybackTest, NextWhilePlayingReportsTheNewTrackPlaying) {
    // The engine reports "running" before and after the switch: the poll
    // must still tell the core that the new track plays.
    const QString a = Tone("a", 8), b = Tone("b", 8);
    ASSERT_FALSE(a.isEmpty());
    auto ea = EntryFromText(a), eb = EntryFromText(b);
    auto core = MakeCore(1, true);
    core->Queue().SetEntries({ea.get(), eb.get()}, 0);
    core->PlayIndex(0);
    auto polledUntilPlaying = [&] {
        return WaitFor(
            [&] {
                core->PollEngineState();
                return core->PlayState() == 5;
            },
            5000);
    };
    ASSERT_TRUE(polledUntilPlaying());
    core->Next();
    EXPECT_EQ(core->PlayState(), 1);
    EXPECT_TRUE(polledUntilPlaying());
    EXPECT_EQ(core->Queue().Current(), eb.get());
    core->Stop();
}

TEST_F(CorePlaybackTest, SingleModeWithRepeatRestartsTheSameTrack) {
    const QString a = Tone("a", 1), b = Tone("b", 1);
    ASSERT_FALSE(a.isEmpty());
    auto ea = EntryFromText(a), eb = EntryFromText(b);
    auto core = MakeCore(0, true);
    Recorder rec;
    core->AddListener(&rec);
    core->Queue().SetEntries({ea.get(), eb.get()}, 0);
    core->PlayIndex(0);
    ASSERT_TRUE(Drive(
        *core, [&] { return std::count(rec.states.begin(), rec.states.end(), 5) >= 2; }, 20000));
    EXPECT_EQ(core->Queue().CurrentIndex(), 0);
    core->Stop();
    core->RemoveListener(&rec);
}

TEST_F(CorePlaybackTest, ASingleEntryThatFailsStopsInsteadOfRetrying) {
    const QString broken = m_dir.filePath("broken.mp3");
    ASSERT_TRUE(WriteFileBytes(broken, QByteArray(4096, '\x5a')));
    auto entry = EntryFromText(broken);
    auto core = MakeCore(1, true);
    Recorder rec;
    core->AddListener(&rec);
    core->Queue().SetEntries({entry.get()}, 0);
    EXPECT_FALSE(core->PlayEntry(entry.get()));
    EXPECT_TRUE(core->Idle());
    Drive(
        *core, [] { return false; }, 500);  // nothing more happens
    EXPECT_EQ(std::count(rec.states.begin(), rec.states.end(), 1), 1);
    core->RemoveListener(&rec);
}

// The track (24 KB) is smaller than the 32 KB that buffering waits for, so
// it also shows that a file which arrived whole resumes.
TEST_F(CorePlaybackTest, AUrlTrackPlaysWhileItDownloadsAndLaterFromDisk) {
    const QString tone = Tone("song", 3);
    ASSERT_FALSE(tone.isEmpty());
    QFile::copy(tone, m_dir.filePath("served/song.mp3"));
    const qint64 bytes = QFileInfo(tone).size();
    CFileServer server(m_dir.filePath("served"), static_cast<int>(bytes / 2));  // about 2 s
    auto entry = EntryFromText(server.Url("song.mp3"), "Song");
    auto core = MakeCore(1, false);
    Recorder rec;
    core->AddListener(&rec);
    core->Queue().SetEntries({entry.get()}, 0);
    core->PlayIndex(0);
    ASSERT_TRUE(Drive(
        *core, [&] { return rec.Saw(5) && rec.states.back() == 8; }, 30000))
        << ::testing::PrintToString(rec.states) << ::testing::PrintToString(rec.fetches);
    EXPECT_EQ(rec.states[0], 1);
    ASSERT_TRUE(Drive(
        *core, [&] { return PlayerCore::IsLocallyPlayable(*entry); }, 10000));
    EXPECT_EQ(ReadFileBytes(entry->localPath), ReadFileBytes(tone));

    // The second time it plays from disk: no connecting state, no request.
    const int requests = server.Log().count("GET /song.mp3");
    rec.states.clear();
    core->PlayIndex(0);
    ASSERT_TRUE(Drive(
        *core, [&] { return rec.Saw(5); }, 10000));
    EXPECT_FALSE(rec.Saw(2));
    EXPECT_EQ(server.Log().count("GET /song.mp3"), requests);
    core->Stop();
    core->RemoveListener(&rec);
}

TEST_F(CorePlaybackTest, DownloadsThatCannotCompleteNeverHangThePlayer) {
    const QString tone = Tone("song", 3);
    ASSERT_FALSE(tone.isEmpty());
    QFile::copy(tone, m_dir.filePath("served/song.mp3"));
    struct Case {
        const char *file;
        qint64 stopAfter;
    };
    for (const Case &c : {Case{"missing.mp3", 0}, Case{"song.mp3", 8000}}) {
        SCOPED_TRACE(c.file);
        CFileServer server(m_dir.filePath("served"), 50000, c.stopAfter);
        auto entry = EntryFromText(server.Url(c.file), QString("T%1").arg(c.stopAfter));
        auto core = MakeCore(1, false);
        Recorder rec;
        core->AddListener(&rec);
        core->Queue().SetEntries({entry.get()}, 0);
        core->PlayIndex(0);
        QElapsedTimer poll;
        qint64 slowest = 0;
        Drive(
            *core,
            [&] {
                poll.restart();
                return !rec.states.empty() && (rec.states.back() == -1 || rec.states.back() == 8);
            },
            c.stopAfter ? 6000 : 15000);
        if (c.stopAfter == 0) {
            EXPECT_EQ(rec.states.back(), -1);  // failed, and a one-entry queue stops
            EXPECT_TRUE(core->Idle());
        }
        if (c.stopAfter == 0) {
            EXPECT_FALSE(PlayerCore::IsLocallyPlayable(*entry));
        }
        // (A server that drops the connection mid-file is resumed by the
        // downloader piece by piece.) Commands still answer at once.
        poll.restart();
        core->Stop();
        slowest = poll.elapsed();
        EXPECT_LT(slowest, 2000);
        core->RemoveListener(&rec);
    }
}

TEST_F(CorePlaybackTest, EndOfTrackPolicyByMode) {
    const QString a = Tone("a", 1), b = Tone("b", 1);
    ASSERT_FALSE(a.isEmpty());
    struct Case {
        int mode;
        bool repeat;
        int playsBeforeCheck;  // tracks started when the check is made
        int expectedIndex;     // queue position then
        bool idle;
    };
    const Case cases[] = {
        {0, false, 1, 0, true},   // single, no repeat: stops after the track
        {1, true, 3, 0, false},   // in order with repeat: wraps to the start
        {2, false, 2, -1, true},  // shuffle without repeat: every entry once, then stops
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.repeat);
        auto ea = EntryFromText(a), eb = EntryFromText(b);
        auto core = MakeCore(c.mode, c.repeat);
        Recorder rec;
        core->AddListener(&rec);
        core->Queue().SetEntries({ea.get(), eb.get()}, 0);
        core->PlayIndex(0);
        const int expectedPlays = c.playsBeforeCheck;
        auto plays = [&] { return std::count(rec.states.begin(), rec.states.end(), 5); };
        ASSERT_TRUE(Drive(
            *core, [&] { return plays() >= expectedPlays && (!c.idle || core->Idle()); }, 20000))
            << ::testing::PrintToString(rec.states);
        if (c.idle) {
            EXPECT_EQ(plays(), expectedPlays);
        }
        if (c.expectedIndex >= 0) {
            EXPECT_EQ(core->Queue().CurrentIndex(), c.expectedIndex);
        }
        EXPECT_EQ(core->Idle(), c.idle);
        core->Stop();
        core->RemoveListener(&rec);
    }
}

// An album of tracks that never download, played in order with repeat: each
// is tried a few times, later tries after a growing pause, then it is
// marked and passed over, and playing stops instead of going round for ever.
TEST_F(CorePlaybackTest, TracksThatKeepFailingAreMarkedAndPlayingStops) {
    DownloadBridgeOptions options;
    options.installDir = m_dir.filePath("empty") + "/";  // no downloader program
    QDir().mkpath(options.installDir);
    options.socketPath = m_dir.filePath("none.sock");
    options.freeSpaceMb = [](const QString &) { return qint64(1000); };
    options.systemProxy = [] { return SystemProxy{}; };
    m_bridge = std::make_unique<CDownloadBridge>(options);
    auto a = EntryFromText("http://127.0.0.1:9/a.mp3", "A");
    auto b = EntryFromText("http://127.0.0.1:9/b.mp3", "B");
    auto core = MakeCore(1, true);
    Recorder rec;
    core->AddListener(&rec);
    core->Queue().SetEntries({a.get(), b.get()}, 0);
    core->PlayIndex(0);
    ASSERT_TRUE(Drive(
        *core, [&] { return a->Unplayable() && b->Unplayable() && core->Idle(); }, 60000))
        << ::testing::PrintToString(rec.states);
    EXPECT_EQ(a->failures, MusicEntry::kMaxFailures);
    EXPECT_EQ(b->failures, MusicEntry::kMaxFailures);
    // Nothing more is tried.
    const size_t seen = rec.states.size();
    Drive(
        *core, [] { return false; }, 1500);
    EXPECT_EQ(rec.states.size(), seen);
    core->RemoveListener(&rec);
}

TEST_F(CorePlaybackTest, ADownloaderThatCannotStartFailsTheTrack) {
    // An install folder without the downloader program.
    DownloadBridgeOptions options;
    options.installDir = m_dir.filePath("empty") + "/";
    QDir().mkpath(options.installDir);
    options.socketPath = m_dir.filePath("none.sock");
    options.freeSpaceMb = [](const QString &) { return qint64(1000); };
    options.systemProxy = [] { return SystemProxy{}; };
    m_bridge = std::make_unique<CDownloadBridge>(options);
    auto entry = EntryFromText("http://127.0.0.1:9/never.mp3", "Never");
    auto core = MakeCore(1, false);
    Recorder rec;
    core->AddListener(&rec);
    core->Queue().SetEntries({entry.get()}, 0);
    core->PlayIndex(0);
    ASSERT_TRUE(Drive(
        *core, [&] { return !rec.states.empty() && rec.states.back() == -1; }, 15000))
        << ::testing::PrintToString(rec.states);
    EXPECT_TRUE(core->Idle());
    core->RemoveListener(&rec);
}

namespace {

// A MIDI file of one note held for 8 s (7680 ticks at 480 a beat, 120 bpm).
QByteArray LongMidiFile() {
    const QByteArray track("\x00\x90\x45\x64\xBC\x00\x80\x45\x00\x00\xFF\x2F\x00", 13);
    return QByteArray("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14) + "MTrk" +
           QByteArray("\x00\x00\x00", 3) + static_cast<char>(track.size()) + track;
}

}  // namespace

// Quitting as the application does, the core with its engine first and then
// the bridge the engine reads from, while each kind of file plays: nothing
// is left running on freed objects (scripts/asan.sh runs this under
// AddressSanitizer), and quitting takes no longer than a blocked read.
TEST_F(CorePlaybackTest, QuittingWhileEachKindOfFilePlays) {
    const QString wav = m_dir.filePath("tone.wav"), wavPack = m_dir.filePath("tone.wv");
    const QString wma = m_dir.filePath("tone.wma"), tta = m_dir.filePath("tone.tta");
    const QString mp3 = Tone("tone", 8);
    const QString midi = m_dir.filePath("tune.mid");
    const QString cue = m_dir.filePath("album.cue");
    ASSERT_TRUE(WriteFileBytes(midi, LongMidiFile()));
    ASSERT_TRUE(WriteFileBytes(cue,
                               "FILE \"tone.wav\" WAVE\n  TRACK 01 AUDIO\n"
                               "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                               "    INDEX 01 00:02:00\n"));
    const auto encode = [&](const QString &to, const QString &codec) {
        return RunTool("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", codec, to});
    };
    QStringList missing;
    if (!MakeTone(wav, 8, 440) || !MakeTone(wavPack, 8, 440) || mp3.isEmpty() ||
        !encode(wma, "wmav2") || !encode(tta, "tta"))
        missing << "sox, lame, wavpack or ffmpeg";
    if (FindSoundFont().isEmpty())
        missing << "a General MIDI SoundFont";
    const QString ape = FixturePath("media/mac-399.ape");  // 3.55 s
    if (ape.isEmpty())
        missing << "sample file mac-399.ape";
    if (!missing.isEmpty())
        QV_SKIP_MISSING(missing.join(", ").toStdString());
    ASSERT_TRUE(QFile::copy(mp3, m_dir.filePath("served/online.mp3")));
    // The online track arrives over about four seconds, so the engine reads
    // a growing file when the player quits.
    CFileServer server(m_dir.filePath("served"), static_cast<int>(QFileInfo(mp3).size() / 4));
    auto cueTracks = EntriesFromPaths({cue});
    ASSERT_EQ(cueTracks.size(), 2u);

    struct Case {
        const char *kind;
        std::unique_ptr<MusicEntry> entry;
    };
    Case cases[] = {
        {"WAVE", EntryFromText(wav)},
        {"MP3", EntryFromText(mp3)},
        {"Windows Media", EntryFromText(wma)},
        {"Monkey's Audio (codec library)", EntryFromText(ape)},
        {"TTA (codec library)", EntryFromText(tta)},
        {"WavPack (codec library)", EntryFromText(wavPack)},
        {"MIDI", EntryFromText(midi)},
        {"cue track", std::move(cueTracks[1])},
        {"online track", EntryFromText(server.Url("online.mp3"), "Online")},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.kind);
        auto core = MakeCore(1, false);
        core->Queue().SetEntries({c.entry.get()}, 0);
        core->PlayIndex(0);
        EXPECT_TRUE(Drive(
            *core, [&] { return core->PlayState() == 5; }, 30000));
        QElapsedTimer quitting;
        quitting.start();
        core.reset();
        m_bridge.reset();
        EXPECT_LT(quitting.elapsed(), 3000);
        m_bridge = NewBridge();
    }
}
