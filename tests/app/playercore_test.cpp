#include "app/playercore.h"
#include "tests/common/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PlayerCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_paths = ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true);
        auto config = std::make_unique<AppConfig>(m_paths);
        config->downloadPath = m_dir.filePath("dl");
        m_core = std::make_unique<PlayerCore>(std::move(config), nullptr, nullptr, nullptr);
    }
    QTemporaryDir m_dir;
    AppPaths m_paths;
    std::unique_ptr<PlayerCore> m_core;
};

}  // namespace

TEST_F(PlayerCoreTest, VolumeChangesClampAndClearMute) {
    AppConfig &config = m_core->Config();
    struct Case { int start, delta, expected; };
    for (const Case &c : {Case{97, 5, 100}, Case{3, -5, 0}, Case{50, 10, 60}}) {
        config.volume = c.start;
        config.mute = 1;
        m_core->ChangeVolume(c.delta);
        EXPECT_EQ(config.volume, c.expected);
        EXPECT_EQ(config.mute, 0);
    }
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
    m_core->PlayIndex(3);
    EXPECT_TRUE(m_core->Idle());
    EXPECT_FALSE(m_core->PlayEntry(nullptr));
    EXPECT_EQ(m_core->PlayState(), 0);
}

TEST_F(PlayerCoreTest, LocallyPlayableEntries) {
    const QString file = m_dir.filePath("a.mp3");
    ASSERT_TRUE(WriteFileBytes(file, QByteArray(100, 'x')));
    struct Case { int type; QString path; qint64 size; bool playable; };
    const Case cases[] = {
        {kEntryLocalFile, file, 0, true},
        {kEntryLocalFile, m_dir.filePath("gone.mp3"), 0, false},
        {kEntryOnlineTrack, file, 100, true},   // a finished download
        {kEntryOnlineTrack, file, 5000, false}, // still arriving
        {kEntryUrl, file, 100, true},
        {kEntryUrl, "", 0, false},
    };
    for (const Case &c : cases) {
        MusicEntry e;
        e.type = c.type;
        e.localPath = c.path;
        e.fileSize = c.size;
        EXPECT_EQ(PlayerCore::IsLocallyPlayable(e), c.playable) << c.type << " " << c.size;
    }
}

TEST_F(PlayerCoreTest, DownloadTargetsStayInTheDownloadFolder) {
    MusicEntry online;
    online.type = kEntryOnlineTrack;
    online.author = "Band";
    online.name = "../../etc/x";
    const QString folder = m_core->Config().downloadPath;
    QDir().mkpath(folder);
    const QString target = m_core->DownloadTargetPath(online);
    EXPECT_TRUE(target.startsWith(WithTrailingSlash(folder)));
    EXPECT_EQ(target.mid(WithTrailingSlash(folder).size()).count('/'), 0);
    EXPECT_TRUE(target.endsWith(".idx"));

    MusicEntry url;
    url.type = kEntryUrl;
    url.author = "A";
    url.name = "B";
    url.onlinePath = "http://127.0.0.1:8000/music/song.MP3?x=1";
    EXPECT_EQ(m_core->DownloadTargetPath(url), WithTrailingSlash(folder) + "A-B.mp3");

    m_core->Config().downloadPath = m_dir.filePath("missing");
    EXPECT_TRUE(m_core->DownloadTargetPath(url).startsWith(m_paths.downloadDir));
}

TEST(RequestPairs, CountUpAndWrap) {
    RequestPair pair;
    pair.low = 0xFFFFFFFFu;
    const RequestPair before = pair;
    pair.Next();
    EXPECT_EQ(pair.low, 0u);
    EXPECT_EQ(pair.high, 1u);
    EXPECT_FALSE(pair == before);
}
