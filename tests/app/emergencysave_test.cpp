// The emergency save beside the exit routine's own save. A fatal signal runs
// the emergency save in a copy of the crashed process, where a lock held at
// the crash is never released: the save waits for it a bounded time, and
// after the exit routine has saved it saves nothing more (what the exit
// routine then tears down would be written over good files).
#include "app/qvtunaroapp.h"
#include "tests/common/testutil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class EmergencySaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_paths = ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true);
        m_instancePaths.lockFile = m_dir.filePath("QvTunaro.lock");
        m_instancePaths.socketFile = m_dir.filePath("QvTunaro.sock");
        m_hooks.loadSkinCatalog = [] { return QStringList{"dark"}; };
        m_hooks.loadAlbums = []() -> AlbumStore * { return nullptr; };
    }

    QTemporaryDir m_dir;
    AppPaths m_paths;
    InstancePaths m_instancePaths;
    StartupHooks m_hooks;
};

}  // namespace

TEST_F(EmergencySaveTest, WaitsBoundedForTheExitSaveAndSavesNothingAfterIt) {
    std::atomic<int> saves{0};
    CQvTunaroApp *running = nullptr;
    qint64 besideExitSaveMs = -1;
    int savesAfterExitSave = -1;
    m_hooks.saveAlbums = [&] {
        ++saves;
        if (saves > 1)
            return;
        // The exit routine is saving: an emergency save from another thread
        // gives up after its bound instead of waiting for it or saving too.
        QElapsedTimer timer;
        timer.start();
        std::thread crashed([&] { running->EmergencySave(); });
        crashed.join();
        besideExitSaveMs = timer.elapsed();
    };
    m_hooks.deleteSingletons = [&] {
        // A fault while the exit routine tears down.
        running->EmergencySave();
        savesAfterExitSave = saves;
    };
    CQvTunaroApp app({"-local", ""}, m_paths, m_instancePaths, m_hooks);
    running = &app;
    EXPECT_EQ(app.Run(), 0);

    EXPECT_GE(besideExitSaveMs, CQvTunaroApp::kEmergencyLockWaitMs - 100);
    EXPECT_LT(besideExitSaveMs, CQvTunaroApp::kEmergencyLockWaitMs + 30000);
    EXPECT_EQ(savesAfterExitSave, 1);
    EXPECT_EQ(saves, 1);
}

TEST_F(EmergencySaveTest, SavesWhileThePlayerRuns) {
    std::atomic<int> saves{0};
    m_hooks.saveAlbums = [&] { ++saves; };
    m_hooks.runParentDialog = [&](CQvTunaroApp &app) {
        app.EmergencySave();
        EXPECT_EQ(saves, 1);
    };
    CQvTunaroApp app({"-local", ""}, m_paths, m_instancePaths, m_hooks);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(saves, 2);  // and once more by the exit routine
    EXPECT_TRUE(QFile::exists(m_paths.configDir + "config.xml"));
}
