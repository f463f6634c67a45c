// The emergency save beside the exit routine's own save. A fatal signal runs
// the emergency save in a copy of the crashed process, where a lock held at
// the crash is never released: the save waits for it a bounded time, and
// after the exit routine has saved it saves nothing more (what the exit
// routine then tears down would be written over good files).
#include "app/qvtunaroapp.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// The skin layer and windows of a player, reduced to what the test does in
// the parent dialog's loop and while the exit routine tears down.
class CTestShell : public CAppShell {
public:
    std::function<void(CQvTunaroApp &)> run;
    std::function<void()> release;

    void SetHueAngle(int) override {}
    QStringList LoadSkinCatalog(const QString &) override { return {"dark"}; }
    void ChooseSkin(const QString &) override {}
    void RunParentDialog(CQvTunaroApp &app) override {
        if (run)
            run(app);
    }
    void ReleaseSkin() override {
        if (release)
            release();
    }
};

class EmergencySaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_paths = ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true);
        m_instancePaths.lockFile = m_dir.filePath("QvTunaro.lock");
        m_instancePaths.socketFile = m_dir.filePath("QvTunaro.sock");
        m_shell = std::make_unique<CTestShell>();
    }
    QString ConfigFile() const { return m_paths.configDir + "config.xml"; }

    QTemporaryDir m_dir;
    AppPaths m_paths;
    InstancePaths m_instancePaths;
    std::unique_ptr<CTestShell> m_shell;
};

}  // namespace

// Once the exit routine has saved, what it tears down must not be saved
// over the files: a fault then saves nothing.
TEST_F(EmergencySaveTest, SavesNothingAfterTheExitRoutineSaved) {
    CQvTunaroApp *running = nullptr;
    bool savedAtExit = false;
    m_shell->release = [&] {
        savedAtExit = QFile::exists(ConfigFile());
        QFile::remove(ConfigFile());
        running->EmergencySave();  // a fault while the exit routine tears down
    };
    CQvTunaroApp app({"-local", ""}, m_paths, m_instancePaths, std::move(m_shell));
    running = &app;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(savedAtExit);
    EXPECT_FALSE(QFile::exists(ConfigFile()));
}

// While the player runs, a fault saves; the exit routine saves again.
TEST_F(EmergencySaveTest, SavesWhileThePlayerRuns) {
    bool savedByFault = false;
    m_shell->run = [&](CQvTunaroApp &app) {
        app.EmergencySave();
        savedByFault = QFile::exists(ConfigFile());
        QFile::remove(ConfigFile());
    };
    CQvTunaroApp app({"-local", ""}, m_paths, m_instancePaths, std::move(m_shell));
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(savedByFault);
    EXPECT_TRUE(QFile::exists(ConfigFile()));
}
