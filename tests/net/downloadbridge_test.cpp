/*
 * Tests the bridge that starts an external downloader and talks to it over a Unix socket. They
 * cover how a finished flag, size and status text map to a fetch state, the text of the download
 * command, proxy arguments, the free-space rule, and starting, replacing and ending the
 * downloader. They also cover the pid file a crash leaves behind and the question-and-answer
 * exchange. The exchange tests use ScriptedBridge, whose installed downloader only sleeps, so the
 * test connects with CScriptedDownloader and answers each command itself. The order is: start,
 * connect, read the download command and answer it; later connections carry only "isFinished".
 */
#include "net/downloadbridge.h"

#include "net/cachescramble.h"
#include "platform/codepage.h"
#include "tests/common/testutil.h"
#include "tests/net/bridge_fixture.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <optional>

namespace {

// The target lies in the folder's download folder, which the free-space check is then asked about;
// each of the two addresses has a matching length and WMA flag.
DownloadRequest SampleRequest(const CBridgeFolder &folder) {
    DownloadRequest request;
    request.targetPath = folder.DownloadDir() + "singer - song.idx";
    request.onlinePath = "music/123";
    request.addresses = {"http://a.example/1.mp3", "http://b.example/2.wma"};
    request.lengths = {100, 200};
    request.wmaFlags = {false, true};
    request.group = true;
    return request;
}

// A bridge in a private folder whose "Kettrel" only sleeps, so the test
// itself plays the downloader.
struct ScriptedBridge {
    // The answer time-out sets how long the bridge waits for each answer; a short value lets the
    // time-out test finish quickly.
    explicit ScriptedBridge(int answerTimeoutMs = 2000) {
        folder.InstallSleepingDownloader();
        bridge = std::make_unique<CDownloadBridge>(folder.Options(answerTimeoutMs));
        request = SampleRequest(folder);
    }
    // SetConnecting first puts the status into the connecting state that the exchange later
    // updates; StartDownload then launches the downloader with the request's commands.
    bool Start() {
        bridge->SetConnecting();
        return bridge->StartDownload(request);
    }
    CBridgeFolder folder;
    std::unique_ptr<CDownloadBridge> bridge;
    DownloadRequest request;
};

}  // namespace

TEST(DownloadBridgeStatus, TableOfCodes) {
    struct Case {
        bool finished;
        qint64 size;
        const char *text;
        FetchState expected;
    };
    // Finished wins over everything. Size -1 is idle, and so is a positive size with empty text.
    // -3 is connecting only with the exact upper-case text, and -4 is undefined only with
    // "UNDEFINED". -2, 0 and the empty-answer code fail, and a positive size with a path is
    // downloading.
    const Case cases[] = {
        {true, -4, "UNDEFINED", FetchStateFinished},  // finished is tested first
        {true, -1, "", FetchStateFinished},
        {false, -1, "/a.idx", FetchStateIdle},
        {false, 500, "", FetchStateIdle},
        {false, -3, "CONNECTING", FetchStateConnecting},
        {false, -3, "connecting", FetchStateFailed},
        {false, 500, "/a.idx", FetchStateDownloading},
        {false, -4, "UNDEFINED", FetchStateUndefined},
        {false, -4, "other", FetchStateFailed},
        {false, -2, "INVALID", FetchStateFailed},
        {false, 0, "/a.idx", FetchStateFailed},
        {false, kDownloadSizeEmptyAnswer, "/a.idx", FetchStateFailed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FetchStateFor(c.finished, c.size, c.text), c.expected)
            << c.finished << " " << c.size << " " << c.text;
}

TEST(DownloadBridgeStatus, StartsUndefinedAndMovesWithTheSetters) {
    CBridgeFolder folder;
    CDownloadBridge bridge(folder.Options());
    DownloadStatus status = bridge.Status();
    EXPECT_EQ(status.state, FetchStateUndefined);
    EXPECT_EQ(status.size, -4);
    EXPECT_EQ(status.statusText, "UNDEFINED");

    // Each setter pairs a size with a text: connecting is -3 with "CONNECTING", invalid is -2 with
    // "INVALID", and reset is -1 with empty text.
    bridge.SetConnecting();
    EXPECT_EQ(bridge.QueryStatus(), FetchStateConnecting);
    EXPECT_EQ(bridge.Size(), -3);
    EXPECT_EQ(bridge.StatusText(), "CONNECTING");
    bridge.SetInvalid();
    EXPECT_EQ(bridge.QueryStatus(), FetchStateFailed);
    EXPECT_EQ(bridge.Size(), -2);
    EXPECT_EQ(bridge.StatusText(), "INVALID");
    bridge.ResetStatus();
    EXPECT_EQ(bridge.QueryStatus(), FetchStateIdle);
    EXPECT_EQ(bridge.Size(), -1);
    EXPECT_EQ(bridge.StatusText(), "");
}

TEST(DownloadBridgeCommand, LinesInOrderWithCountsAndKey) {
    DownloadRequest request;
    request.targetPath = "/tmp/dl/x.idx";
    request.onlinePath = "http://h/a.mp3";
    request.addresses = {"http://a/1", "http://b/2"};
    request.lengths = {100, 4294967296LL};
    request.wmaFlags = {true, false};
    // The lines are the verb, the online path, the address count and addresses, the length count
    // and lengths, the flag count and flags, the target, the group flag and the key. The 64-bit
    // length 4294967296 is written in full.
    const QByteArray expected = QByteArray(
                                    "download\r\nhttp://h/a.mp3\r\n2\r\nhttp://a/1\r\nhttp://b/"
                                    "2\r\n2\r\n100\r\n4294967296\r\n"
                                    "2\r\ntrue\r\nfalse\r\n/tmp/dl/x.idx\r\nfalse\r\n") +
                                kCacheKey + "\r\n";
    EXPECT_EQ(BuildDownloadCommand(request), expected);

    // No lists at all (a track given by URL); line breaks inside a field
    // cannot split the command; text goes out in the ANSI code page.
    DownloadRequest bare;
    bare.targetPath = QString::fromUtf8("/tmp/dl/歌手-歌.mp3");
    bare.onlinePath = "http://h/a\r\nfilesize";
    bare.group = true;
    const QByteArray command = BuildDownloadCommand(bare);
    // The CR LF inside the online path became two spaces, and each absent list shows only its
    // count of 0.
    EXPECT_TRUE(command.startsWith("download\r\nhttp://h/a  filesize\r\n0\r\n0\r\n0\r\n"));
    EXPECT_TRUE(command.contains(EncodeCodePage(bare.targetPath) + "\r\ntrue\r\n"));
    // Eight line ends: verb, online path, three zero counts, target, group flag and key.
    EXPECT_EQ(command.count("\r\n"), 8);
}

TEST(DownloadBridgeProxy, ArgumentsForEachProxyChoice) {
    const SystemProxy system{"sys.example", 3128};
    struct Case {
        DownloadProxySettings proxy;
        SystemProxy system;
        QStringList expected;
    };
    // Mode 1 gives nothing, and mode 3 needs its own host. Mode 2 takes host and port from the
    // system proxy but the user name from the settings, and gives nothing when the system has no
    // proxy. A password goes out only after a user name.
    const Case cases[] = {
        {{1, "p.example", 8080, "u", "pw"}, system, {}},
        {{3, "", 8080, "u", "pw"}, system, {}},
        {{3, "p.example", 8080, "", ""}, system, {"-proxy", "HTTP", "p.example", "8080"}},
        {{3, "p.example", 8080, "u", ""}, system, {"-proxy", "HTTP", "p.example", "8080", "u"}},
        {{3, "p.example", 8080, "u", "pw"},
         system,
         {"-proxy", "HTTP", "p.example", "8080", "u", "pw"}},
        {{3, "p.example", 8080, "", "pw"}, system, {"-proxy", "HTTP", "p.example", "8080"}},
        {{2, "p.example", 8080, "u", ""}, system, {"-proxy", "HTTP", "sys.example", "3128", "u"}},
        {{2, "p.example", 8080, "", ""}, SystemProxy{}, {}},  // the system has none
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildDownloaderArguments(c.proxy, c.system), c.expected)
            << c.proxy.mode << " " << c.proxy.host.toStdString();
}

TEST(DownloadBridgeProxy, SystemProxyFromTheEnvironment) {
    // Both variables are saved here and restored at the end, so the process environment is left as
    // it was found.
    const QByteArray saved = qgetenv("http_proxy");
    const QByteArray savedUpper = qgetenv("HTTP_PROXY");
    // The upper-case variable is cleared so the loop reads only the lower-case one.
    qunsetenv("HTTP_PROXY");
    struct Case {
        const char *value;
        QString host;
        int port;
    };
    // Scheme, credentials and trailing slash are stripped. A missing port becomes 1080, and an
    // empty value gives an empty host and port 0.
    const Case cases[] = {
        {"http://user:pw@proxy.example:3128/", "proxy.example", 3128},
        {"proxy.example:8000", "proxy.example", 8000},
        {"proxy.example", "proxy.example", 1080},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        qputenv("http_proxy", c.value);
        const SystemProxy proxy = ReadEnvironmentProxy();
        EXPECT_EQ(proxy.host, c.host) << c.value;
        EXPECT_EQ(proxy.port, c.port) << c.value;
    }
    // With only the upper-case name set, that one is read.
    qputenv("HTTP_PROXY", "http://upper.example:81");
    qunsetenv("http_proxy");
    EXPECT_EQ(ReadEnvironmentProxy().host, "upper.example");
    // A variable that was unset (a null value) is unset again rather than set to empty.
    for (const auto &[name, value] : {std::pair{"http_proxy", saved}, {"HTTP_PROXY", savedUpper}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

TEST(DownloadBridgeStart, FreeSpaceRuleOnTheTargetFolder) {
    struct Case {
        qint64 freeMb;
        bool starts;
    };
    // Below 20 MB blocks the start, except 0: that is what FreeSpaceMb reports for a folder it
    // cannot read, and the start goes ahead.
    const Case cases[] = {{19, false}, {1, false}, {20, true}, {0, true}, {5000, true}};
    for (const Case &c : cases) {
        CBridgeFolder folder;
        folder.InstallSleepingDownloader();
        DownloadBridgeOptions options = folder.Options();
        QString askedFolder;
        options.freeSpaceMb = [&](const QString &dir) {
            askedFolder = dir;
            return c.freeMb;
        };
        CDownloadBridge bridge(options);
        const DownloadRequest request = SampleRequest(folder);
        EXPECT_EQ(bridge.StartDownload(request), c.starts) << c.freeMb;
        EXPECT_EQ(bridge.DownloaderProcessId() != 0, c.starts) << c.freeMb;
        // The check is asked about the target's folder, given without a trailing slash.
        EXPECT_EQ(askedFolder + "/", folder.DownloadDir());
    }
    EXPECT_TRUE(FreeSpaceMb("/tmp") > 0);
    EXPECT_EQ(FreeSpaceMb("/no/such/folder"), 0);
}

TEST(DownloadBridgeStart, StartsTheDownloaderWithProxyArgumentsAndEndsIt) {
    CBridgeFolder folder;
    folder.InstallSleepingDownloader();
    CDownloadBridge bridge(folder.Options());
    bridge.SetProxySettings({3, "p.example", 8080, "u", "pw"});
    ASSERT_TRUE(bridge.StartDownload(SampleRequest(folder)));
    const pid_t first = bridge.DownloaderProcessId();
    // The script writes its files only after it runs, so the test waits for the socket record
    // before reading either one.
    ASSERT_TRUE(WaitFor([&] { return !folder.RecordedSocket().isEmpty(); }));
    // Mode 3 with user and password gives six arguments, which the script recorded one per line.
    EXPECT_EQ(folder.RecordedArguments(), "-proxy\nHTTP\np.example\n8080\nu\npw\n");
    // The downloader gets the socket path through its environment, not through its arguments.
    EXPECT_EQ(folder.RecordedSocket(), folder.SocketPath());

    // The next download ends the previous downloader first.
    ASSERT_TRUE(bridge.StartDownload(SampleRequest(folder)));
    const pid_t second = bridge.DownloaderProcessId();
    EXPECT_NE(second, first);
    EXPECT_FALSE(ProcessAlive(first));
    EXPECT_TRUE(ProcessAlive(second));

    bridge.TerminateDownloader();
    EXPECT_EQ(bridge.DownloaderProcessId(), 0);
    EXPECT_FALSE(ProcessAlive(second));
    // A repeated call with no downloader left must simply return.
    bridge.TerminateDownloader();  // nothing left to end
}

// A crashed player leaves its downloader running; the next start ends that
// one, and only that one: other programs' downloaders, and a process that
// got the recorded id later, are left alone.
TEST(DownloadBridgeStart, TheNextStartEndsOnlyTheDownloaderThisPlayerStarted) {
    CBridgeFolder folder;
    folder.InstallSleepingDownloader();
    const QString pidFile = folder.Options().pidFilePath;
    auto bridge = std::make_unique<CDownloadBridge>(folder.Options());
    ASSERT_TRUE(bridge->StartDownload(SampleRequest(folder)));
    const pid_t ours = bridge->DownloaderProcessId();
    // The record is the process id, a space and a second field. The later " 1" case shows that
    // this field is checked against the process's start time.
    EXPECT_TRUE(ReadFileBytes(pidFile).startsWith(QByteArray::number(ours) + ' '));
    const QByteArray record = ReadFileBytes(pidFile);

    // Another program's "Kettrel", and a process that reuses no record.
    QProcess other;
    // This process was not started by the bridge; each EndStaleDownloader call below must leave it
    // running.
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    const pid_t otherPid = static_cast<pid_t>(other.processId());

    bridge->TerminateDownloader();  // a clean end forgets the record
    EXPECT_FALSE(QFileInfo::exists(pidFile));

    // What a crash leaves: the record of a downloader that still runs.
    ASSERT_TRUE(bridge->StartDownload(SampleRequest(folder)));
    const pid_t left = bridge->DownloaderProcessId();
    const QByteArray leftRecord = ReadFileBytes(pidFile);
    // The static call works from the pid file alone, as a newly started player would, ends that
    // process and deletes the file.
    EXPECT_TRUE(CDownloadBridge::EndStaleDownloader(pidFile));
    // The process may take a moment to end, so the test polls.
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(left); }));
    EXPECT_TRUE(ProcessAlive(otherPid));
    EXPECT_FALSE(QFileInfo::exists(pidFile));

    // A record whose process is gone or whose id now names another process
    // ends nothing.
    ASSERT_TRUE(WriteFileBytes(pidFile, record));  // ours, long gone
    EXPECT_FALSE(CDownloadBridge::EndStaleDownloader(pidFile));
    ASSERT_TRUE(
        WriteFileBytes(pidFile, QByteArray::number(otherPid) + " 1\n"));  // wrong start time
    EXPECT_FALSE(CDownloadBridge::EndStaleDownloader(pidFile));
    EXPECT_TRUE(ProcessAlive(otherPid));
    // The refused record was removed by the call above, so this call finds no file to read.
    EXPECT_FALSE(CDownloadBridge::EndStaleDownloader(pidFile));  // no record at all
    EXPECT_FALSE(leftRecord.isEmpty());
    bridge.reset();
    other.kill();
    other.waitForFinished(5000);
}

TEST(DownloadBridgeStart, FailsWithoutDownloaderOrSocket) {
    CBridgeFolder folder;  // nothing installed
    CDownloadBridge bridge(folder.Options());
    EXPECT_FALSE(bridge.StartDownload(SampleRequest(folder)));
    EXPECT_EQ(bridge.DownloaderProcessId(), 0);

    DownloadBridgeOptions options = folder.Options();
    // A Unix socket address holds 108 bytes on Linux, so a path over 120 characters cannot be
    // used, and the start fails even with the script installed.
    options.socketPath = folder.Path() + QString(120, 'x');  // too long for a socket address
    folder.InstallSleepingDownloader();
    CDownloadBridge unreachable(options);
    EXPECT_FALSE(unreachable.StartDownload(SampleRequest(folder)));
    EXPECT_EQ(unreachable.DownloaderProcessId(), 0);
}

TEST(DownloadBridgeExchange, AnswersSetTheStatus) {
    const QByteArray kEmpty = "\r\n";       // the empty answer
    const QByteArray kTarget = "{target}";  // stands for the requested file's path
    struct Case {
        const char *name;
        QByteArray downloadAnswer;
        std::optional<QByteArray> fileSizeAnswer;  // none: no file-size command expected
        QByteArray finishedAnswer;
        FetchState state;
        qint64 size;
        QByteArray statusText;
    };
    // Each case gives the answers to "download", "filesize" (if asked) and "isFinished", and the
    // status expected after them. A path outside the request skips the size question and marks the
    // track invalid. Sizes of -1 or -3, or letters among the digits, fail with -2, while an empty
    // size answer keeps its own code. An unreadable completion answer leaves the track
    // downloading.
    const Case cases[] = {
        {"downloading", kTarget + "\r\n", QByteArray("1234\r\n"), "0\r\n", FetchStateDownloading,
         1234, kTarget},
        {"finished", kTarget + "\r\n", QByteArray("1234\r\n"), "1\r\n", FetchStateFinished, 1234,
         kTarget},
        {"empty completion answer", kTarget + "\r\n", QByteArray("1234\r\n"), kEmpty,
         FetchStateFinished, 1234, kTarget},
        {"bare line feeds", kTarget + "\n", QByteArray("1234\n"), "0\n", FetchStateDownloading,
         1234, kTarget},
        {"invalid", "INVALID\r\n", std::nullopt, "1\r\n", FetchStateFailed, -2, "INVALID"},
        {"a path outside the request", "/tmp/elsewhere.mp3\r\n", std::nullopt, "1\r\n",
         FetchStateFailed, -2, "INVALID"},
        {"empty size answer", kTarget + "\r\n", kEmpty, "1\r\n", FetchStateFailed,
         kDownloadSizeEmptyAnswer, kTarget},
        {"garbage size answer", kTarget + "\r\n", QByteArray("12ab\r\n"), "1\r\n", FetchStateFailed,
         -2, kTarget},
        // The downloader's own failure codes fail the track, never leave it waiting.
        {"size -1", kTarget + "\r\n", QByteArray("-1\r\n"), "0\r\n", FetchStateFailed, -2, kTarget},
        {"size -3", kTarget + "\r\n", QByteArray("-3\r\n"), "0\r\n", FetchStateFailed, -2, kTarget},
        {"garbage completion answer", kTarget + "\r\n", QByteArray("99\r\n"), "yes\r\n",
         FetchStateDownloading, 99, kTarget},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBridge setup;
        // The bridge sends and expects the path in the ANSI code page, so {target} is replaced by
        // the encoded bytes.
        const QByteArray target = EncodeCodePage(setup.request.targetPath);
        const auto expand = [&](QByteArray bytes) { return bytes.replace(kTarget, target); };
        ASSERT_TRUE(setup.Start());
        CScriptedDownloader client;
        ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
        // The first command on the first connection is the full download command built from the
        // same request.
        EXPECT_EQ(client.ReadCommand(), BuildDownloadCommand(setup.request));
        ASSERT_TRUE(client.Send(expand(c.downloadAnswer)));
        if (c.fileSizeAnswer) {
            EXPECT_EQ(client.ReadCommand(), "filesize\r\n");
            ASSERT_TRUE(client.Send(*c.fileSizeAnswer));
        }
        EXPECT_EQ(client.ReadCommand(), "isFinished\r\n");
        ASSERT_TRUE(client.Send(c.finishedAnswer));
        // The bridge closes the connection after the completion answer.
        ASSERT_TRUE(client.WaitForClose());

        const DownloadStatus status = setup.bridge->Status();
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.size, c.size);
        EXPECT_EQ(status.statusText, DecodeCodePage(expand(c.statusText)));

        // Later connections only ask whether the file is complete.
        ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
        EXPECT_EQ(client.ReadCommand(), "isFinished\r\n");
        ASSERT_TRUE(client.Send("1\r\n"));
        ASSERT_TRUE(client.WaitForClose());
        // A later "1" finishes only tracks with a positive size; a track that failed stays failed.
        EXPECT_EQ(setup.bridge->QueryStatus(), c.size > 0 ? FetchStateFinished : FetchStateFailed);
    }
}

TEST(DownloadBridgeExchange, StaleExchangeLeavesANewerStatusAlone) {
    ScriptedBridge setup;
    ASSERT_TRUE(setup.Start());
    // The reset comes after the start, so every answer in this exchange is stale and the reset's
    // idle values remain.
    setup.bridge->ResetStatus();  // the user chose a local file meanwhile
    CScriptedDownloader client;
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    EXPECT_TRUE(client.ReadCommand().startsWith("download\r\n"));
    ASSERT_TRUE(client.Send(EncodeCodePage(setup.request.targetPath) + "\r\n"));
    EXPECT_EQ(client.ReadCommand(), "filesize\r\n");
    ASSERT_TRUE(client.Send("1234\r\n"));
    EXPECT_EQ(client.ReadCommand(), "isFinished\r\n");
    ASSERT_TRUE(client.Send("1\r\n"));
    ASSERT_TRUE(client.WaitForClose());
    const DownloadStatus status = setup.bridge->Status();
    EXPECT_EQ(status.state, FetchStateIdle);
    EXPECT_EQ(status.size, -1);
    // Even the completion answer "1" did not set the finished flag.
    EXPECT_FALSE(status.finished);
}

TEST(DownloadBridgeExchange, BrokenDownloadersNeitherHangNorCorruptTheStatus) {
    // A 300 ms answer time-out makes the bridge give up on the silent client quickly.
    ScriptedBridge setup(300);
    ASSERT_TRUE(setup.Start());
    CScriptedDownloader client;

    // Connects and leaves at once: the commands wait for the next connection.
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    client.Close();

    // Takes the download command and never answers: the bridge gives up after
    // its answer time-out and drops the connection.
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    EXPECT_TRUE(client.ReadCommand().startsWith("download\r\n"));
    // The 5 s wait is well above the bridge's 300 ms time-out.
    ASSERT_TRUE(client.WaitForClose(5000));
    EXPECT_EQ(setup.bridge->QueryStatus(), FetchStateConnecting);

    // The unanswered commands went back into the queue, so the next
    // connection receives them. This one disconnects in the middle of the
    // path: half an answer is no answer, so they wait for the next
    // connection again and the status stays connecting.
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    EXPECT_TRUE(client.ReadCommand().startsWith("download\r\n"));
    ASSERT_TRUE(client.Send("/tmp/dl/tra"));
    client.Close();
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    EXPECT_TRUE(client.ReadCommand().startsWith("download\r\n"));
    client.Close();
    EXPECT_EQ(setup.bridge->QueryStatus(), FetchStateConnecting);

    // An answer without a line end past the length limit: the connection is
    // dropped and the commands wait for the next one.
    setup.bridge->SetConnecting();
    ASSERT_TRUE(setup.bridge->StartDownload(setup.request));
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    EXPECT_TRUE(client.ReadCommand().startsWith("download\r\n"));
    // 50010 bytes with no line end, including a zero byte and bytes that are not valid text.
    ASSERT_TRUE(client.Send(QByteArray("\xff\xfe\x00garbage", 10) + QByteArray(50000, 'x')));
    ASSERT_TRUE(client.WaitForClose());
    EXPECT_EQ(setup.bridge->QueryStatus(), FetchStateConnecting);

    // Binary garbage in a line is no path of the request: a failed download.
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    EXPECT_TRUE(client.ReadCommand().startsWith("download\r\n"));
    // With a line end the garbage is read as a path. It matches no path of the request, so no
    // "filesize" follows and the track fails.
    ASSERT_TRUE(client.Send(QByteArray("\xff\xfe\x00garbage\r\n", 12)));
    EXPECT_EQ(client.ReadCommand(), "isFinished\r\n");
    ASSERT_TRUE(client.Send("0\r\n"));
    ASSERT_TRUE(client.WaitForClose());
    EXPECT_EQ(setup.bridge->QueryStatus(), FetchStateFailed);
}

TEST(DownloadBridgeExchange, AnswersSplitOrJoinedAcrossReadsAreFramedByTheirLineEnds) {
    ScriptedBridge setup;
    ASSERT_TRUE(setup.Start());
    CScriptedDownloader client;
    ASSERT_TRUE(client.Connect(setup.folder.SocketPath()));
    EXPECT_TRUE(client.ReadCommand().startsWith("download\r\n"));
    const QByteArray target = EncodeCodePage(setup.request.targetPath);
    // The path in two pieces, then the size split inside its digits. The
    // pauses only make separate reads likely; the framing must not depend
    // on how the bytes arrive.
    ASSERT_TRUE(client.Send(target.left(5)));
    QThread::msleep(50);
    ASSERT_TRUE(client.Send(target.mid(5) + "\r\n"));
    EXPECT_EQ(client.ReadCommand(), "filesize\r\n");
    ASSERT_TRUE(client.Send("1234"));
    QThread::msleep(50);
    ASSERT_TRUE(client.Send("5678\r\n"));
    EXPECT_EQ(client.ReadCommand(), "isFinished\r\n");
    ASSERT_TRUE(client.Send("0\r\n"));
    ASSERT_TRUE(client.WaitForClose());
    // The digits from the two sends join into one number, 12345678.
    EXPECT_EQ(setup.bridge->Status().size, 12345678);
    EXPECT_EQ(setup.bridge->QueryStatus(), FetchStateDownloading);
}
