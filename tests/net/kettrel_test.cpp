// End-to-end tests of the bridge with the real stand-in downloader
// (build/dist/Kettrel) fetching from a local HTTP server on 127.0.0.1.

#include "net/cachescramble.h"
#include "net/downloadbridge.h"
#include "tests/common/fileserver.h"
#include "tests/common/playerinstall.h"
#include "tests/common/testutil.h"
#include "tests/net/bridge_fixture.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

namespace {

constexpr int kTrackBytes = 1000000;
// At this rate the 1000000-byte track takes about 1 s; the resumed case fetches only the last
// 700000 bytes.
constexpr int kServerRate = 1000000;  // bytes per second: the download takes about 1 s

// The fixed seed gives the same bytes on every run, so a failure repeats. The random content means
// any misplaced or wrongly transformed byte shows up in the comparison.
QByteArray RandomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator generator(4242);
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Polls the status until it is finished or failed; returns the distinct
// states seen, in order.
QList<FetchState> FollowStatus(const CDownloadBridge &bridge, int timeoutMs = 60000) {
    // Only changes of state are recorded, polling every 5 ms. If the time-out runs out first, the
    // last entry is neither finished nor failed, so the comparison with the expected list fails.
    QList<FetchState> seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const FetchState state = bridge.QueryStatus();
        if (seen.isEmpty() || seen.last() != state)
            seen << state;
        if (state == FetchStateFinished || state == FetchStateFailed)
            break;
        QThread::msleep(5);
    }
    return seen;
}

}  // namespace

TEST(KettrelEndToEnd, DownloadsWhileTheStatusMovesOn) {
    const QString kettrel = QString(QV_DIST_DIR) + "/Kettrel";
    ASSERT_TRUE(QFileInfo(kettrel).isExecutable()) << "build Kettrel first";
    const QByteArray original = RandomBytes(kTrackBytes);
    CBridgeFolder served;
    ASSERT_TRUE(WriteFileBytes(served.Path() + "track.mp3", original));
    CFileServer server(served.Path(), kServerRate);
    ASSERT_NE(server.Port(), 0);

    struct Case {
        const char *name;
        QString target;  // file name in the download folder
        QString onlinePath;
        QStringList addresses;
        // partialBytes is a prefix of the track written before the download starts; the resume
        // case expects the server to see a Range request starting at that offset.
        int partialBytes;  // bytes of the track already on disk
        bool viaProxy;
        QList<FetchState> expected;
        QString logged;  // a request line the server must have seen
    };
    const QList<FetchState> kFinished = {FetchStateConnecting, FetchStateDownloading,
                                         FetchStateFinished};
    const Case cases[] = {
        {"scrambled, second address answers",
         QString::fromUtf8("歌手 - 歌名.idx"),
         "music/1",
         {server.Url("missing.mp3"), server.Url("track.mp3")},
         0,
         false,
         kFinished,
         "GET /track.mp3 -"},
        {"plain, resumed, address from the online path",
         "track.mp3",
         server.Url("track.mp3"),
         {},
         300000,
         false,
         kFinished,
         "GET /track.mp3 bytes=300000-"},
        {"through the proxy",
         "proxied.idx",
         "music/2",
         {"http://music.invalid/track.mp3"},
         0,
         true,
         kFinished,
         "GET http://music.invalid/track.mp3 -"},
        {"no address answers",
         "gone.idx",
         "music/3",
         {server.Url("missing1.mp3"), server.Url("missing2.mp3")},
         0,
         false,
         {FetchStateConnecting, FetchStateFailed},
         "GET /missing2.mp3 -"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CBridgeFolder folder;
        ASSERT_TRUE(InstallDownloaderUnderTestName(folder.InstallDir()));
        auto bridge = std::make_unique<CDownloadBridge>(folder.Options(30000));
        if (c.viaProxy)
            bridge->SetProxySettings({3, "127.0.0.1", server.Port(), "", ""});
        const QString target = folder.DownloadDir() + c.target;
        // For a scrambled target the prefix goes through UnscrambleCacheBytes before it is
        // written, the same transform the check applies to the finished file. Only the resume case
        // writes partial bytes.
        QByteArray partial = original.left(c.partialBytes);
        if (IsScrambledCachePath(target))
            UnscrambleCacheBytes(partial.data(), partial.size(), 0);
        if (c.partialBytes > 0) {
            ASSERT_TRUE(WriteFileBytes(target, partial));
        }

        // SetConnecting comes before StartDownload, and every expected list begins with
        // FetchStateConnecting.
        bridge->SetConnecting();
        QList<qint64> lengths;
        QList<bool> wmaFlags;
        // lengths and wmaFlags get one entry per address, each the full track size and false. The
        // online-path case passes all three lists empty.
        for (int i = 0; i < c.addresses.size(); ++i) {
            lengths << kTrackBytes;
            wmaFlags << false;
        }
        ASSERT_TRUE(
            bridge->StartDownload(target, c.onlinePath, c.addresses, lengths, wmaFlags, false));
        // The id is taken right after the start, so the process can be checked both before and
        // after the bridge is destroyed.
        const pid_t downloader = bridge->DownloaderProcessId();
        EXPECT_EQ(FollowStatus(*bridge), c.expected);
        EXPECT_TRUE(server.Log().contains(c.logged)) << server.Log().toStdString();

        if (c.expected.last() == FetchStateFinished) {
            EXPECT_EQ(bridge->Size(), kTrackBytes);
            // On success StatusText is the target path. On failure it is "INVALID", and no file is
            // left behind.
            EXPECT_EQ(bridge->StatusText(), target);
            QByteArray bytes = ReadFileBytes(target);
            if (IsScrambledCachePath(target))
                UnscrambleCacheBytes(bytes.data(), bytes.size(), 0);
            EXPECT_TRUE(bytes == original);
        } else {
            EXPECT_EQ(bridge->StatusText(), "INVALID");
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_TRUE(ProcessAlive(downloader));  // it keeps connecting until stopped
        // Destroying the bridge is what ends the downloader.
        bridge.reset();
        EXPECT_FALSE(ProcessAlive(downloader));
    }
}

// No bridge is created here, so nothing answers on folder.SocketPath(). Kettrel must exit on its
// own, normally and with code 0, within 30 s.
TEST(KettrelEndToEnd, ExitsWhenTheSocketIsGone) {
    CBridgeFolder folder;
    ASSERT_TRUE(InstallDownloaderUnderTestName(folder.InstallDir()));
    QProcess kettrel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kKettrelSocketEnv, folder.SocketPath());
    kettrel.setProcessEnvironment(environment);
    kettrel.start(folder.InstallDir() + "Kettrel", {"-proxy", "HTTP", "127.0.0.1", "9"});
    ASSERT_TRUE(kettrel.waitForStarted(5000));
    EXPECT_TRUE(kettrel.waitForFinished(30000));
    EXPECT_EQ(kettrel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kettrel.exitCode(), 0);
}
