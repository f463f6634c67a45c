// Start-up as a user meets it: the real player program, started twice.
#include "app/qvtunaroapp.h"
#include "platform/processes.h"
#include "tests/common/playerinstall.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <map>

namespace {

// A private install folder (a copy of the player), user folders and runtime
// folder, so that the test never touches the real build output.
class PlayerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_install = m_root.filePath("install/");
        ASSERT_TRUE(InstallPlayerCopy(m_root.path()));
    }
    void TearDown() override {
        for (QProcess *p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    // The player needs a skin that holds its main window, and its engine.
    void AddSkin() { ASSERT_TRUE(InstallSkinAndEngine(m_install)); }

    QProcess *Start(const QStringList &args) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("run"));
        env.insert("XDG_CONFIG_HOME", m_root.filePath("cfg"));
        env.insert("XDG_DATA_HOME", m_root.filePath("data"));
        env.insert("XDG_CACHE_HOME", m_root.filePath("cache"));
        env.insert("HOME", m_root.filePath("home"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QVTUNARO_DEBUG", "1");  // the progress lines the tests wait for
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(m_install + "QvTunaro", args);
        p->waitForStarted(10000);
        m_processes.push_back(p);
        return p;
    }

    // Waits until the player reports that its event loop runs.
    static bool WaitRunning(QProcess *p, QByteArray &err) {
        return WaitFor(
            [&] {
                p->waitForReadyRead(50);
                err += p->readAllStandardError();
                return err.contains("QvTunaro: running");
            },
            15000);
    }

    // Every file below the temporary root with its size and modification time.
    std::map<QString, std::pair<qint64, qint64>> Snapshot() const {
        std::map<QString, std::pair<qint64, qint64>> files;
        QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files[info.filePath()] = {info.size(), info.lastModified().toMSecsSinceEpoch()};
        }
        return files;
    }

    QTemporaryDir m_root;
    QString m_install;
    std::vector<QProcess *> m_processes;
};

}  // namespace

TEST_F(PlayerProcessTest, WithoutSkinsItSaysSoAndSavesTheConfiguration) {
    const QByteArray albums = "<?xml version='1.0'?><albums><album><id>7</id></album></albums>";
    ASSERT_TRUE(WriteFileBytes(m_install + "config/playlist.xml", albums));
    QProcess *p = Start({"-local", ""});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(p->readAllStandardError().contains(NoSkinMessage().toUtf8()));
    const QByteArray config = ReadFileBytes(m_install + "config/config.xml");
    EXPECT_TRUE(config.contains("\n  <main>\n    <skin>")) << config.constData();
    EXPECT_TRUE(QFileInfo::exists(m_root.filePath("cfg/QvTunaro/loginConfig.xml")));
    // The albums were never loaded, so they are not saved over.
    EXPECT_EQ(ReadFileBytes(m_install + "config/playlist.xml"), albums);
}

// Not portable, the player keeps the user's files in the XDG folders and
// takes along what an older install left in the program folder.
TEST_F(PlayerProcessTest, SettingsMoveFromTheProgramFolderToTheUsersFolders) {
    ASSERT_TRUE(QFile::remove(m_install + "portable"));
    const QByteArray config = "<?xml version='1.0'?><config><download><downloadPath>" +
                              m_install.toUtf8() + "download/</downloadPath></download></config>";
    ASSERT_TRUE(WriteFileBytes(m_install + "config/config.xml", config));
    ASSERT_TRUE(WriteFileBytes(m_install + "lyrics/song.lrc", "[00:01]la"));
    QProcess *p = Start({"-local", ""});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0);

    const QString data = m_root.filePath("data/QvTunaro/");
    const QByteArray saved = ReadFileBytes(m_root.filePath("cfg/QvTunaro/config.xml"));
    EXPECT_TRUE(saved.contains("<downloadPath>" + data.toUtf8() + "download/</downloadPath>"))
        << saved.constData();
    EXPECT_EQ(ReadFileBytes(data + "lyrics/song.lrc"), "[00:01]la");
    EXPECT_TRUE(QFileInfo(m_root.filePath("cache/QvTunaro")).isDir());
    // The program folder holds only what ships with the program.
    for (const char *gone : {"lyrics", "download", "cache", "config/config.xml"})
        EXPECT_FALSE(QFileInfo::exists(m_install + gone)) << gone;
}

TEST_F(PlayerProcessTest, SecondStartHandsItsPathsOverAndTouchesNothing) {
    AddSkin();
    QProcess *first = Start({"-local", ""});
    QByteArray firstErr;
    ASSERT_TRUE(WaitRunning(first, firstErr)) << firstErr.constData();

    const auto before = Snapshot();
    QProcess *second = Start({"-add", "/music/a b.mp3"});
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0);
    QProcess *third = Start({});  // no path: only brought forward
    ASSERT_TRUE(third->waitForFinished(15000));
    EXPECT_EQ(Snapshot(), before);

    ASSERT_TRUE(WaitFor(
        [&] {
            first->waitForReadyRead(50);
            firstErr += first->readAllStandardError();
            return firstErr.count("message 10451 0 514") == 2;
        },
        10000))
        << firstErr.constData();
    EXPECT_TRUE(firstErr.contains("hand-over: add /music/a b.mp3"));
    EXPECT_EQ(firstErr.count("hand-over:"), 1);

    // Asked to end, the first player runs its exit routine and saves.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(ReadFileBytes(m_install + "config/config.xml").contains("<skin>dark</skin>"));
    EXPECT_TRUE(QFileInfo::exists(m_install + "config/playlist.xml"));
    EXPECT_TRUE(QFileInfo::exists(m_root.filePath("cfg/QvTunaro/globallist.xml")));
}

TEST_F(PlayerProcessTest, ForceEndsTheRunningPlayerAndTakesOver) {
    AddSkin();
    QProcess *first = Start({"-local", ""});
    QByteArray firstErr;
    ASSERT_TRUE(WaitRunning(first, firstErr)) << firstErr.constData();

    QProcess *second = Start({"-force", "-local", ""});
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);  // ended, not asked
    QByteArray secondErr;
    ASSERT_TRUE(WaitRunning(second, secondErr)) << secondErr.constData();
    EXPECT_EQ(ReadFileBytes(m_root.filePath("run/QvTunaro.lock")).trimmed().toLongLong(),
              second->processId());
    second->terminate();
    ASSERT_TRUE(second->waitForFinished(15000));
}

TEST_F(PlayerProcessTest, ASecondStartSaysSoWhenTheRunningPlayerDoesNotAnswer) {
    AddSkin();
    QProcess *first = Start({"-local", ""});
    QByteArray firstErr;
    ASSERT_TRUE(WaitRunning(first, firstErr)) << firstErr.constData();
    const pid_t hung = static_cast<pid_t>(first->processId());
    ::kill(hung, SIGSTOP);  // holds its lock, its socket takes bytes, nothing answers

    // Without a display the question gets its default answer (no): the
    // second start says why it ends instead of handing over in silence.
    QProcess *second = Start({"-add", "/music/a.mp3"});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains(HungPlayerMessage().toUtf8()));
    ::kill(hung, SIGCONT);

    // Once it answers again, a start hands over as usual.
    QProcess *third = Start({});
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_FALSE(third->readAllStandardError().contains(HungPlayerMessage().toUtf8()));
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(15000));
}

// A damaged layout of the chosen skin, or an engine that cannot start, is
// no reason to end: the player runs with the next skin, or without sound,
// and says so.
TEST_F(PlayerProcessTest, ADamagedSkinOrAMissingEngineLeavesAPlayerThatRuns) {
    AddSkin();
    ASSERT_TRUE(CopyTree(QString(QV_SOURCE_DIR) + "/skins/light", m_install + "skins/light"));
    ASSERT_TRUE(WriteFileBytes(m_install + "skins/dark/main.xml", "<layouts><layout id='10"));
    ASSERT_TRUE(
        WriteFileBytes(m_install + "config/config.xml",
                       "<?xml version='1.0'?><config><main><skin>dark</skin></main></config>"));
    ASSERT_TRUE(QFile::remove(m_install + "libWMFDemux.so"));  // the engine cannot start
    QProcess *player = Start({"-local", ""});
    QByteArray err;
    ASSERT_TRUE(WaitRunning(player, err)) << err.constData();
    EXPECT_TRUE(err.contains(SkinFallbackMessage("dark", "light").toUtf8())) << err.constData();
    EXPECT_TRUE(err.contains(EngineStartFailedMessage().toUtf8()));
    EXPECT_EQ(err.count(EngineStartFailedMessage().toUtf8()), 1);
    player->terminate();
    ASSERT_TRUE(player->waitForFinished(15000));
    EXPECT_EQ(player->exitCode(), 0);
    EXPECT_TRUE(ReadFileBytes(m_install + "config/config.xml").contains("<skin>light</skin>"));
}

TEST_F(PlayerProcessTest, AFatalSignalSavesAndLeavesADump) {
    AddSkin();
    QProcess *player = Start({"-local", ""});
    QByteArray err;
    ASSERT_TRUE(WaitRunning(player, err)) << err.constData();
    ASSERT_FALSE(QFileInfo::exists(m_install + "config/config.xml"));
    ::kill(static_cast<pid_t>(player->processId()), SIGSEGV);
    ASSERT_TRUE(player->waitForFinished(15000));
    EXPECT_EQ(player->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(ReadFileBytes(m_install + "config/config.xml").contains("<skin>dark</skin>"));
    const QStringList dumps = QDir(m_install + "cache").entryList({"crash-*.txt"});
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_TRUE(ReadFileBytes(m_install + "cache/" + dumps.first()).contains("signal 11"));
}

TEST(Housekeeping, MigratesTheLastAccountsConfigAndClearsAccountFolders) {
    struct Case {
        const char *loginRem;
        bool migrated;
    };
    const Case cases[] = {
        {"alice\tx\nbob\tsecret\n", true},
        {"alice\tx\nbob\n", false},  // last line without TAB
        {"\tbob\n", false},          // TAB at the start
        {"", false},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        PathEnvironment env;
        env.home = dir.filePath("home");
        const AppPaths paths = ComputeAppPaths(dir.filePath("install/QvTunaro"), env, true);
        ASSERT_TRUE(WriteFileBytes(paths.userDataDir + "loginRem", c.loginRem));
        ASSERT_TRUE(WriteFileBytes(paths.configDir + "config.xml", "shared"));
        ASSERT_TRUE(WriteFileBytes(paths.configDir + "bob/config.xml", "bob's"));
        ASSERT_TRUE(WriteFileBytes(paths.configDir + "bob/playlist.xml", "albums"));
        ASSERT_TRUE(WriteFileBytes(paths.configDir + "carol/config.xml", "carol's"));
        ASSERT_TRUE(WriteFileBytes(paths.installDir + "fmodex.dll", "x"));

        RunHousekeeping(paths);
        EXPECT_EQ(ReadFileBytes(paths.configDir + "config.xml"), c.migrated ? "bob's" : "shared")
            << c.loginRem;
        EXPECT_FALSE(QFileInfo::exists(paths.configDir + "bob/config.xml"));
        EXPECT_FALSE(QFileInfo::exists(paths.configDir + "carol/config.xml"));
        EXPECT_TRUE(QFileInfo::exists(paths.configDir + "bob/playlist.xml"));
        EXPECT_FALSE(QFileInfo::exists(paths.installDir + "fmodex.dll"));
    }
}

TEST(Housekeeping, ConfiguredSkinFallsBackToTheFirstInTheCatalogue) {
    EXPECT_EQ(ChooseSkinName("light", {"dark", "light"}), "light");
    EXPECT_EQ(ChooseSkinName("gone", {"dark", "light"}), "dark");
    EXPECT_EQ(ChooseSkinName("", {}), "");
}

TEST(Processes, StaleDownloadersOfThisUserAreEnded) {
    QTemporaryDir dir;
    const QString fake = dir.filePath("Kettrel");
    ASSERT_TRUE(QFile::copy("/bin/sleep", fake));
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcess downloader;
    downloader.start(fake, {"30"});
    ASSERT_TRUE(downloader.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return !FindProcessesByName("Kettrel").empty(); }, 5000));
    EXPECT_GE(KillProcessesByName("Kettrel"), 1);
    EXPECT_TRUE(downloader.waitForFinished(5000));
    EXPECT_TRUE(FindProcessesByName("kettrel").empty());  // names compare case-sensitively
}
