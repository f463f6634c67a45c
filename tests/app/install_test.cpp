// `cmake --install` into a temporary prefix: the layout Linux packages use,
// and a player that runs from there without writing into it.

#include "platform/messagebox.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

// Every file below root with its size and modification time.
std::map<QString, std::pair<qint64, qint64>> Snapshot(const QString &root) {
    // Keyed by full path, so comparing two snapshots catches files that were added, removed,
    // resized or touched.
    std::map<QString, std::pair<qint64, qint64>> files;
    // Hidden and system entries are included so dotfiles count too. Only files are listed, so
    // directory times play no part.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files[info.filePath()] = {info.size(), info.lastModified().toMSecsSinceEpoch()};
    }
    return files;
}

// Points every XDG folder and HOME into the temporary root, so whatever the player writes for the
// user lands where the test can look.
QProcessEnvironment PrivateUserEnvironment(const QTemporaryDir &root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.insert("XDG_CONFIG_HOME", root.filePath("cfg"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CACHE_HOME", root.filePath("cache"));
    env.insert("HOME", root.filePath("home"));
    // Offscreen lets the player start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QVTUNARO_DEBUG", "1");  // the progress line the test waits for
    return env;
}

}  // namespace

TEST(Install, PrefixLayoutAndAPlayerThatOnlyReadsIt) {
    QTemporaryDir root;
    const QString prefix = root.filePath("P");
    // The install step reads the build tree, which is taken as the parent of QV_DIST_DIR, and is
    // allowed two minutes.
    const QString buildDir = QFileInfo(QV_DIST_DIR).path();
    ASSERT_TRUE(RunTool("cmake", {"--install", buildDir, "--prefix", prefix}, 120000));

    // Each expected path is checked on its own, with the path as the failure message.
    for (const char *file :
         {"lib/qvtunaro/QvTunaro", "lib/qvtunaro/Patchly", "lib/qvtunaro/Kettrel",
          "lib/qvtunaro/global.ini", "lib/qvtunaro/config/style.xsl",
          "lib/qvtunaro/codecs/libbass.so", "lib/qvtunaro/skins",
          "share/applications/qvtunaro.desktop", "share/applications/qvtunaro-open.desktop",
          "share/applications/qvtunaro-link.desktop", "share/icons/hicolor/48x48/apps/qvtunaro.png",
          "share/mime/packages/qvtunaro.xml"})
        EXPECT_TRUE(QFileInfo::exists(prefix + '/' + file)) << file;
    EXPECT_FALSE(QFileInfo::exists(prefix + "/lib/qvtunaro/portable"));
    const QFileInfo launcher(prefix + "/bin/qvtunaro");
    EXPECT_TRUE(launcher.isExecutable());
    // The canonical paths resolve any links, so the launcher must end at the installed executable
    // itself.
    EXPECT_EQ(launcher.canonicalFilePath(),
              QFileInfo(prefix + "/lib/qvtunaro/QvTunaro").canonicalFilePath());
    const QByteArray entry = ReadFileBytes(prefix + "/share/applications/qvtunaro.desktop");
    // The desktop entry must run the launcher by its quoted absolute path under the chosen prefix,
    // on a line of its own.
    EXPECT_TRUE(entry.contains("\nExec=\"" + prefix.toUtf8() + "/bin/qvtunaro\"\n"))
        << entry.constData();

    QProcess version;
    version.start(launcher.filePath(), {"--version"});
    ASSERT_TRUE(version.waitForFinished(30000));
    // Stdout must be exactly the product name, a space, the version and a newline.
    EXPECT_EQ(version.readAllStandardOutput(), ("QvTunaro " + ProductVersion() + "\n").toUtf8());

    // A full start and exit from the installed folder writes only into the
    // user's folders.
    const auto installed = Snapshot(prefix);
    QProcess player;
    player.setProcessEnvironment(PrivateUserEnvironment(root));
    player.start(launcher.filePath(), {"-local", ""});
    QByteArray err;
    // Reads stderr in 50 ms slices for up to 60 s. The wait also ends if the process exits, so a
    // crash does not use up the whole timeout.
    EXPECT_TRUE(WaitFor(
        [&] {
            player.waitForReadyRead(50);
            err += player.readAllStandardError();
            return err.contains("QvTunaro: running") || player.state() == QProcess::NotRunning;
        },
        60000))
        << err.constData();
    // Checked again because the wait above also ends when the player exits without ever running.
    EXPECT_TRUE(err.contains("QvTunaro: running")) << err.constData();
    // The player first gets 30 s to stop after terminate(). Only then is it killed, and the last
    // wait lets the exit status settle.
    player.terminate();
    if (!player.waitForFinished(30000))
        player.kill();
    player.waitForFinished(10000);
    // NormalExit requires the player to end by itself after the signal. Being ended by the signal
    // or by kill does not count.
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit) << err.constData();
    // The config file under XDG_CONFIG_HOME shows the save on exit went to the user's folder.
    EXPECT_TRUE(QFileInfo::exists(root.filePath("cfg/QvTunaro/config.xml")));
    EXPECT_TRUE(Snapshot(prefix) == installed) << "the player wrote into its install folder";
}
