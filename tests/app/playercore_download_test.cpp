// Online tracks through the player core: the real bridge and the real
// downloader fetching from a local HTTP server.
#include "app/playercore.h"
#include "library/musicentry.h"
#include "net/downloadbridge.h"
#include "tests/common/fileserver.h"
#include "tests/common/playerinstall.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

namespace {

// The service is outside the system: this one answers only when released.
class HeldService : public CPlayerServices {
public:
    // Marks that it was asked and wakes WaitAsked. It then blocks the core's calling thread until
    // Answer releases it, which keeps the core's request open while the test switches track.
    bool GetDownloadAddresses(const MusicEntry &, TrackDownloadAddresses &out) override {
        std::unique_lock<std::mutex> lock(m_lock);
        m_asked = true;
        m_wake.notify_all();
        // The predicate covers spurious wakeups and an Answer that came before the wait.
        m_wake.wait(lock, [this] { return m_released; });
        out.urls = m_urls;
        return true;
    }
    void Answer(const QStringList &urls) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_urls = urls;
        m_released = true;
        m_wake.notify_all();
    }
    // The ten-second bound returns false if the core never asks, so the test fails instead of
    // hanging.
    bool WaitAsked() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_asked; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_released = false;
    QStringList m_urls;
};

class CoreDownloadTest : public ::testing::Test {
protected:
    // A 300000-byte file is served. Free space is fixed at 1000 and the system proxy is empty, so
    // the bridge does not depend on the machine.
    void SetUp() override {
        QDir().mkpath(m_dir.filePath("served"));
        QDir().mkpath(m_dir.filePath("dl"));
        ASSERT_TRUE(WriteFileBytes(m_dir.filePath("served/song.mp3"), QByteArray(300000, 'a')));
        DownloadBridgeOptions options;
        options.installDir = m_dir.filePath("downloader") + "/";
        ASSERT_TRUE(InstallDownloaderUnderTestName(options.installDir));
        options.socketPath = m_dir.filePath("kettrel.sock");
        options.freeSpaceMb = [](const QString &) { return qint64(1000); };
        options.systemProxy = [] { return SystemProxy{}; };
        m_bridge = std::make_unique<CDownloadBridge>(options);
    }

    // The services are optional. Downloads are directed to the dl folder, where the checks below
    // look.
    std::unique_ptr<PlayerCore> MakeCore(std::unique_ptr<CPlayerServices> services = nullptr) {
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        auto config = std::make_unique<AppConfig>(
            ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true));
        config->downloadPath = m_dir.filePath("dl");
        auto core = std::make_unique<PlayerCore>(std::move(config), nullptr, m_bridge.get(),
                                                 nullptr, std::move(services));
        return core;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CDownloadBridge> m_bridge;
};

}  // namespace

// Playing index 0 starts a held service request for "Old". The test then switches to the URL track
// "New" and only after that releases the old answer, which must not start a download for "Old".
TEST_F(CoreDownloadTest, AServiceAnswerForAnOlderRequestIsIgnored) {
    CFileServer server(m_dir.filePath("served"), 2000000);
    auto service = std::make_unique<HeldService>();
    HeldService *held = service.get();
    auto core = MakeCore(std::move(service));
    MusicEntry online;
    online.type = kEntryOnlineTrack;
    online.name = "Old";
    online.onlinePath = "music/1";
    auto url = EntryFromText(server.Url("song.mp3"), "New");
    core->Queue().SetEntries({&online, url.get()}, 0);
    core->PlayIndex(0);
    ASSERT_TRUE(held->WaitAsked());
    core->PlayIndex(1);  // the user chose another track meanwhile
    held->Answer({server.Url("song.mp3")});
    // PollOnce drives the core's polling on the test's own thread.
    CPlayerCoreDriver driver(core.get());
    ASSERT_TRUE(WaitFor(
        [&] {
            driver.PollOnce();
            return m_bridge->QueryStatus() == FetchStateFinished;
        },
        20000));
    // Only "New" finished, no index file exists for "Old", and the song was fetched exactly once,
    // so the late answer started nothing.
    EXPECT_TRUE(m_bridge->StatusText().endsWith("New.mp3"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("dl/Old.idx")));
    EXPECT_EQ(server.Log().count("GET /song.mp3"), 1);
}
