#pragma once
// The bridge to the external downloader program "Kettrel".
//
// The player is the server of a Unix-domain stream socket (the downloader's
// "pipe"); the downloader, started by StartDownload from the install folder,
// connects to it again and again. Each connection is one exchange: the bridge
// sends the commands queued since the last exchange ("download ...",
// "filesize"), reads their answers, then asks "isFinished", and drops the
// connection. The results land in the shared download status that the player
// core polls with QueryStatus.
//
// Wire format. Commands are lines ended by "\r\n" in the system ANSI code
// page. An answer is one line in the ANSI code page, read up to its line end
// ("\r\n", or a bare "\n") however many reads it takes, at most 40960 bytes;
// a lone "\r\n" is the empty answer. A "download" answer must name the
// target file the request asked for, and a "filesize" answer must be a
// positive length: anything else fails the download.
//
// Threads. Every public operation may be called from any thread.
// - Status operations (QueryStatus, Status, Size, StatusText, ResetStatus,
//   SetConnecting, SetInvalid) take the status lock for a few instructions
//   and never wait for I/O, so the UI timer and the playback engine's
//   streaming threads may poll them freely. Status() returns finished, size
//   and path as one consistent copy: a reader waiting for a growing file
//   takes the total length from it while the state is FetchStateDownloading
//   or FetchStateFinished (the size is 64-bit, so files past 2 GB keep
//   their length).
// - StartDownload and TerminateDownloader take the process lock and may wait
//   up to 2000 ms for an old downloader to end; call them from a worker
//   thread or the UI thread's commands, not from a streaming thread.
// - The socket thread is owned by the bridge; it starts with the first
//   StartDownload and runs until the bridge is destroyed. Every wait it makes
//   on the downloader is bounded by answerTimeoutMs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/types.h>

class CDownloaderProcess;

// The status code of the current online-track download.
enum FetchState : int {
    FetchStateUndefined = 0,
    FetchStateConnecting = 1,
    FetchStateFailed = 2,
    FetchStateDownloading = 3,
    FetchStateFinished = 4,
    FetchStateIdle = 5,
};

// Values of the shared status's size field other than a file length.
constexpr qint64 kDownloadSizeUndefined = -4;
constexpr qint64 kDownloadSizeConnecting = -3;
constexpr qint64 kDownloadSizeInvalid = -2;
constexpr qint64 kDownloadSizeIdle = -1;
// The size taken from an empty file-size answer.
constexpr qint64 kDownloadSizeEmptyAnswer = -2147483648LL;

// A consistent copy of the shared status.
struct DownloadStatus {
    bool finished = false;
    qint64 size = kDownloadSizeUndefined;  // bytes when positive
    QString statusText;                    // the file path when downloading
    FetchState state = FetchStateUndefined;
};

// The status code for a combination of the status fields (tested in the
// order finished, idle, connecting, downloading, undefined, failed).
FetchState FetchStateFor(bool finished, qint64 size, const QString &statusText);

// The user's proxy choice: mode 1 direct, 2 the system's settings, 3 the
// named proxy (any other value is treated like 3 here, as the downloader's
// arguments only distinguish "direct" from "a proxy").
struct DownloadProxySettings {
    int mode = 1;
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// The system's HTTP proxy (empty host: none).
struct SystemProxy {
    QString host;
    int port = 0;
};

// The system's proxy from the environment ("http_proxy", else "HTTP_PROXY"),
// as "[scheme://][user:password@]host[:port][/]"; the port defaults to 1080.
SystemProxy ReadEnvironmentProxy();

// The downloader's arguments for the proxy choice: empty for a direct
// connection or when no host applies, otherwise
// "-proxy" "HTTP" host port [user [password]]. With mode 2 host and port
// come from systemProxy.
QStringList BuildDownloaderArguments(const DownloadProxySettings &proxy,
                                     const SystemProxy &systemProxy);

// One download request as the player core hands it over.
struct DownloadRequest {
    QString targetPath;  // full path of the file the downloader writes
    QString onlinePath;  // the entry's online path
    QStringList addresses;
    QList<qint64> lengths;
    QList<bool> wmaFlags;
    bool group = false;
};

// The "download" command (ANSI bytes, every line ended by "\r\n"). Line
// breaks inside a field are replaced by spaces so a field cannot break the
// framing of the command.
QByteArray BuildDownloadCommand(const DownloadRequest &request);

// Framing of the downloader's answers: takes the first line of pending (up
// to "\n", a "\r" before it dropped) into line. Incomplete while no line end
// has arrived; TooLong when kMaxDownloaderAnswerBytes arrived without one.
constexpr int kMaxDownloaderAnswerBytes = 40960;
enum class AnswerLine { Complete, Incomplete, TooLong };
AnswerLine TakeAnswerLine(QByteArray &pending, QByteArray *line);

// The socket path: $XDG_RUNTIME_DIR/Kettrel when that folder exists, else
// /tmp/Kettrel-<uid>. The environment variable KETTREL_SOCKET overrides it;
// the bridge sets it for the downloader it starts, so the downloader always
// finds the bridge that started it.
QString DefaultKettrelSocketPath();
constexpr const char *kKettrelSocketEnv = "KETTREL_SOCKET";

// Free space available to the caller on the volume of folder, in whole
// megabytes (statvfs); 0 when it cannot be determined.
qint64 FreeSpaceMb(const QString &folder);

// A download needs 20 MB free; an unknown free space (0) does not stop it.
bool FreeSpaceAllowsDownload(qint64 freeMb);

struct DownloadBridgeOptions {
    QString installDir;  // folder holding the downloader program, ends with '/'
    QString socketPath;
    std::function<qint64(const QString &folder)> freeSpaceMb = FreeSpaceMb;
    std::function<SystemProxy()> systemProxy = ReadEnvironmentProxy;
    // Where the running downloader's process id and start time are kept, so
    // that the next start ends only the downloader this player started.
    QString pidFilePath;
    int answerTimeoutMs = 30000;  // longest wait for one answer or write
    int terminateWaitMs = 2000;   // longest wait for a killed downloader to end

    // The running program's install folder and the default socket path.
    static DownloadBridgeOptions Defaults();
};

class CDownloadBridge {
public:
    explicit CDownloadBridge(DownloadBridgeOptions options);
    // Stops the socket thread, removes the socket (so the downloader exits)
    // and ends a downloader that is still running.
    ~CDownloadBridge();
    CDownloadBridge(const CDownloadBridge &) = delete;
    CDownloadBridge &operator=(const CDownloadBridge &) = delete;

    // The process-wide bridge, created with the default options on first
    // use; DestroyInstance deletes it at exit.
    static CDownloadBridge &Instance();
    static void DestroyInstance();

    // Ends the previous downloader, queues the download and file-size
    // commands, and starts the downloader. False when the socket cannot be
    // created, when the target's volume has between 1 and 19 MB free, or
    // when the downloader cannot be started.
    bool StartDownload(const QString &targetPath, const QString &onlinePath,
                       const QStringList &addresses, const QList<qint64> &lengths,
                       const QList<bool> &wmaFlags, bool group);
    bool StartDownload(const DownloadRequest &request);

    // The proxy choice handed to downloaders started from now on.
    void SetProxySettings(const DownloadProxySettings &proxy);

    FetchState QueryStatus() const;
    DownloadStatus Status() const;
    QString StatusText() const;
    qint64 Size() const;
    void ResetStatus();    // idle
    void SetConnecting();  // connecting
    void SetInvalid();     // failed

    // Ends a running downloader (kill, wait at most terminateWaitMs).
    void TerminateDownloader();

    // At start: ends the downloader an earlier run of the player started and
    // left behind (a crash), as recorded in pidFilePath; any other process,
    // a downloader of another program or installation among them, is left
    // alone. True when one was ended.
    static bool EndStaleDownloader(const QString &pidFilePath);

    // The running downloader's process id, 0 when none (for tests and the
    // start-up clean-up).
    pid_t DownloaderProcessId() const;
    QString SocketPath() const { return m_options.socketPath; }

private:
    bool EnsureSocket();
    // Under the process lock: end the downloader and forget its record;
    // note a newly started one.
    void EndDownloader();
    void RecordDownloader();
    void QueueCommands(const DownloadRequest &request);
    QList<QByteArray> TakeCommands(QString *target);
    void RequeueCommands(const QList<QByteArray> &commands, const QString &target);
    void SocketThreadMain();
    int AcceptClient();
    void RunExchange(int client);
    bool WriteCommand(int client, const QByteArray &command);
    bool ReadAnswer(int client, QByteArray &pending, QString *answer);
    bool WaitReady(int fd, short events, int timeoutMs);
    void SetStatus(bool finished, qint64 size, const QString &text);
    void ApplyExchange(qint64 size, const QString &text);
    void MarkFinished();

    const DownloadBridgeOptions m_options;

    // Guarded by m_statusLock.
    mutable std::mutex m_statusLock;
    bool m_finished = false;
    qint64 m_size = kDownloadSizeUndefined;
    QString m_statusText = QStringLiteral("UNDEFINED");

    // Guarded by m_commandLock: commands waiting for the next connection,
    // and the file their download command asks for (the only path a
    // "download" answer may name).
    std::mutex m_commandLock;
    QList<QByteArray> m_commands;
    QString m_commandTarget;

    // Guarded by m_processLock: the socket's creation, the downloader
    // process and the proxy choice.
    mutable std::mutex m_processLock;
    std::unique_ptr<CDownloaderProcess> m_process;
    DownloadProxySettings m_proxy;
    int m_listenFd = -1;
    int m_wakeFd = -1;  // eventfd that interrupts the socket thread's waits
    std::thread m_socketThread;
    std::atomic<bool> m_stopping{false};
};
