#include "net/downloadbridge.h"

#include "net/cachescramble.h"
#include "net/downloaderprocess.h"
#include "platform/apppaths.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/processes.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>

namespace {

constexpr int kAcceptRetrySleepMs = 1000;
const char kDownloaderName[] = "Kettrel";
const QByteArray kFileSizeCommand = "filesize\r\n";
const QByteArray kIsFinishedCommand = "isFinished\r\n";

std::mutex g_instanceLock;
std::unique_ptr<CDownloadBridge> g_instance;

QString OneLine(const QString &field) {
    QString line = field;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// The decimal value of an answer; text that is not a whole decimal number
// reads as 0, like a number parser that stops at the first non-digit of "".
qint64 DecimalValue(const QString &answer) {
    bool ok = false;
    const qint64 value = answer.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

bool MakeSocketAddress(const QString &path, sockaddr_un *address) {
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() >= static_cast<int>(sizeof(address->sun_path)))
        return false;
    *address = {};
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, encoded.constData(), encoded.size());
    return true;
}

// Removes a socket file left behind by an earlier run (only a socket of ours).
void RemoveStaleSocket(const QByteArray &path) {
    struct stat info {};
    if (lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid())
        unlink(path.constData());
}

}  // namespace

AnswerLine TakeAnswerLine(QByteArray &pending, QByteArray *line) {
    const qsizetype end = pending.indexOf('\n');
    if (end < 0 || end > kMaxDownloaderAnswerBytes)
        return pending.size() >= kMaxDownloaderAnswerBytes ? AnswerLine::TooLong
                                                           : AnswerLine::Incomplete;
    *line = pending.left(end);
    pending.remove(0, end + 1);
    if (line->endsWith('\r'))
        line->chop(1);
    return AnswerLine::Complete;
}

FetchState FetchStateFor(bool finished, qint64 size, const QString &statusText) {
    if (finished)
        return FetchStateFinished;
    if (size == kDownloadSizeIdle || statusText.isEmpty())
        return FetchStateIdle;
    if (size == kDownloadSizeConnecting && statusText == QLatin1String("CONNECTING"))
        return FetchStateConnecting;
    if (size > 0)
        return FetchStateDownloading;
    if (size == kDownloadSizeUndefined && statusText == QLatin1String("UNDEFINED"))
        return FetchStateUndefined;
    return FetchStateFailed;
}

SystemProxy ReadEnvironmentProxy() {
    QByteArray value = qgetenv("http_proxy");
    if (value.trimmed().isEmpty())
        value = qgetenv("HTTP_PROXY");
    QString text = QString::fromLocal8Bit(value).trimmed();
    if (text.isEmpty())
        return {};
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return {url.host(), url.port(1080)};
}

QStringList BuildDownloaderArguments(const DownloadProxySettings &proxy,
                                     const SystemProxy &systemProxy) {
    if (proxy.mode == 1 || proxy.host.isEmpty())
        return {};
    QString host = proxy.host;
    int port = proxy.port;
    if (proxy.mode == 2) {
        host = systemProxy.host;
        port = systemProxy.port;
    }
    if (host.isEmpty())
        return {};  // the system has no proxy: the downloader connects directly
    QStringList arguments{QStringLiteral("-proxy"), QStringLiteral("HTTP"), host,
                          QString::number(port)};
    if (!proxy.user.isEmpty()) {
        arguments << proxy.user;
        if (!proxy.password.isEmpty())
            arguments << proxy.password;
    }
    return arguments;
}

QByteArray BuildDownloadCommand(const DownloadRequest &request) {
    QStringList lines{QStringLiteral("download"), OneLine(request.onlinePath)};
    lines << QString::number(request.addresses.size());
    for (const QString &address : request.addresses)
        lines << OneLine(address);
    lines << QString::number(request.lengths.size());
    for (qint64 length : request.lengths)
        lines << QString::number(length);
    lines << QString::number(request.wmaFlags.size());
    for (bool wma : request.wmaFlags)
        lines << QLatin1String(wma ? "true" : "false");
    lines << OneLine(request.targetPath);
    lines << QLatin1String(request.group ? "true" : "false");
    lines << QString::fromLatin1(kCacheKey);
    return EncodeCodePage(lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
}

QString DefaultKettrelSocketPath() {
    QString overridden = qEnvironmentVariable(kKettrelSocketEnv);
    if (!overridden.isEmpty())
        return overridden;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir())
        return WithTrailingSlash(runtimeDir) + kDownloaderName;
    return QStringLiteral("/tmp/Kettrel-%1").arg(getuid());
}

qint64 FreeSpaceMb(const QString &folder) {
    struct statvfs info {};
    if (folder.isEmpty() || statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return 0;
    const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return static_cast<qint64>(bytes / 1048576ULL);
}

bool FreeSpaceAllowsDownload(qint64 freeMb) {
    return freeMb <= 0 || freeMb >= 20;
}

DownloadBridgeOptions DownloadBridgeOptions::Defaults() {
    DownloadBridgeOptions options;
    options.installDir = Paths().installDir;
    options.socketPath = DefaultKettrelSocketPath();
    options.pidFilePath = options.socketPath + ".pid";
    return options;
}

// ---- construction and the process-wide instance ----

CDownloadBridge::CDownloadBridge(DownloadBridgeOptions options)
    : m_options(std::move(options)), m_process(std::make_unique<CDownloaderProcess>()) {}

CDownloadBridge::~CDownloadBridge() {
    std::lock_guard<std::mutex> lock(m_processLock);
    m_stopping = true;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
    }
    if (m_socketThread.joinable())
        m_socketThread.join();
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(QFile::encodeName(m_options.socketPath).constData());
    }
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    EndDownloader();
}

CDownloadBridge &CDownloadBridge::Instance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = std::make_unique<CDownloadBridge>(DownloadBridgeOptions::Defaults());
    return *g_instance;
}

void CDownloadBridge::DestroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_instance.reset();
}

// ---- status ----

FetchState CDownloadBridge::QueryStatus() const {
    std::lock_guard<std::mutex> lock(m_statusLock);
    return FetchStateFor(m_finished, m_size, m_statusText);
}

DownloadStatus CDownloadBridge::Status() const {
    std::lock_guard<std::mutex> lock(m_statusLock);
    return {m_finished, m_size, m_statusText, FetchStateFor(m_finished, m_size, m_statusText)};
}

QString CDownloadBridge::StatusText() const {
    std::lock_guard<std::mutex> lock(m_statusLock);
    return m_statusText;
}

qint64 CDownloadBridge::Size() const {
    std::lock_guard<std::mutex> lock(m_statusLock);
    return m_size;
}

void CDownloadBridge::SetStatus(bool finished, qint64 size, const QString &text) {
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_finished = finished;
    m_size = size;
    m_statusText = text;
}

void CDownloadBridge::ResetStatus() {
    SetStatus(false, kDownloadSizeIdle, QString());
}

void CDownloadBridge::SetConnecting() {
    SetStatus(false, kDownloadSizeConnecting, QStringLiteral("CONNECTING"));
}

void CDownloadBridge::SetInvalid() {
    SetStatus(false, kDownloadSizeInvalid, QStringLiteral("INVALID"));
}

// An exchange's result counts only while the status still waits for it; a
// status changed in the meantime (another track chosen) is left alone.
void CDownloadBridge::ApplyExchange(qint64 size, const QString &text) {
    std::lock_guard<std::mutex> lock(m_statusLock);
    if (m_size != kDownloadSizeConnecting || m_statusText != QLatin1String("CONNECTING"))
        return;
    m_finished = false;
    m_size = size;
    m_statusText = text;
}

void CDownloadBridge::MarkFinished() {
    std::lock_guard<std::mutex> lock(m_statusLock);
    if (m_size > 0 && !m_statusText.isEmpty())
        m_finished = true;
}

// ---- starting and ending the downloader ----

void CDownloadBridge::SetProxySettings(const DownloadProxySettings &proxy) {
    std::lock_guard<std::mutex> lock(m_processLock);
    m_proxy = proxy;
}

pid_t CDownloadBridge::DownloaderProcessId() const {
    std::lock_guard<std::mutex> lock(m_processLock);
    return m_process->Pid();
}

void CDownloadBridge::TerminateDownloader() {
    std::lock_guard<std::mutex> lock(m_processLock);
    EndDownloader();
}

void CDownloadBridge::EndDownloader() {
    m_process->Terminate(m_options.terminateWaitMs);
    if (!m_options.pidFilePath.isEmpty())
        QFile::remove(m_options.pidFilePath);
}

void CDownloadBridge::RecordDownloader() {
    const pid_t pid = m_process->Pid();
    if (m_options.pidFilePath.isEmpty() || pid <= 0)
        return;
    WriteFileAtomically(
        m_options.pidFilePath,
        QByteArray::number(pid) + ' ' + QByteArray::number(ProcessStartTime(pid)) + '\n');
}

bool CDownloadBridge::EndStaleDownloader(const QString &pidFilePath) {
    const std::optional<QByteArray> text = ReadRegularFile(pidFilePath, 256);
    QFile::remove(pidFilePath);
    if (!text)
        return false;
    const QList<QByteArray> fields = text->trimmed().split(' ');
    if (fields.size() != 2)
        return false;
    const pid_t pid = static_cast<pid_t>(fields[0].toLongLong());
    const qint64 started = fields[1].toLongLong();
    // The same id with another start time is another process by now.
    return pid > 0 && started >= 0 && ProcessStartTime(pid) == started && KillProcess(pid);
}

bool CDownloadBridge::StartDownload(const QString &targetPath, const QString &onlinePath,
                                    const QStringList &addresses, const QList<qint64> &lengths,
                                    const QList<bool> &wmaFlags, bool group) {
    return StartDownload(
        DownloadRequest{targetPath, onlinePath, addresses, lengths, wmaFlags, group});
}

bool CDownloadBridge::StartDownload(const DownloadRequest &request) {
    std::lock_guard<std::mutex> lock(m_processLock);
    if (!EnsureSocket())
        return false;
    EndDownloader();

    const int slash = request.targetPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? request.targetPath.left(slash) : QString();
    const qint64 freeMb = m_options.freeSpaceMb ? m_options.freeSpaceMb(folder) : 0;
    if (!FreeSpaceAllowsDownload(freeMb))
        return false;

    QueueCommands(request);
    const SystemProxy systemProxy =
        m_proxy.mode == 2 && m_options.systemProxy ? m_options.systemProxy() : SystemProxy{};
    const QStringList arguments = BuildDownloaderArguments(m_proxy, systemProxy);
    const QString program = WithTrailingSlash(m_options.installDir) + kDownloaderName;
    if (!m_process->Start(program, arguments,
                          {{kKettrelSocketEnv, QFile::encodeName(m_options.socketPath)}}))
        return false;
    RecordDownloader();
    return true;
}

// ---- the command queue ----

void CDownloadBridge::QueueCommands(const DownloadRequest &request) {
    std::lock_guard<std::mutex> lock(m_commandLock);
    m_commands.clear();
    m_commands << BuildDownloadCommand(request) << kFileSizeCommand;
    m_commandTarget = QDir::cleanPath(request.targetPath);
}

QList<QByteArray> CDownloadBridge::TakeCommands(QString *target) {
    std::lock_guard<std::mutex> lock(m_commandLock);
    QList<QByteArray> commands;
    commands.swap(m_commands);
    *target = m_commandTarget;
    return commands;
}

// Puts back the commands of an exchange whose download command got no
// answer (the client was gone or silent), so the next connection receives
// them. A newer StartDownload has queued commands of its own; then the old
// ones are dropped.
void CDownloadBridge::RequeueCommands(const QList<QByteArray> &commands, const QString &target) {
    std::lock_guard<std::mutex> lock(m_commandLock);
    if (m_commands.isEmpty()) {
        m_commands = commands;
        m_commandTarget = target;
    }
}

// ---- the socket thread ----

// Creates the listening socket and starts the socket thread once. Called
// under the process lock.
bool CDownloadBridge::EnsureSocket() {
    if (m_listenFd >= 0)
        return true;
    sockaddr_un address;
    if (!MakeSocketAddress(m_options.socketPath, &address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    RemoveStaleSocket(QFile::encodeName(m_options.socketPath));
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        chmod(address.sun_path, 0600) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        close(fd);
        unlink(address.sun_path);
        return false;
    }
    m_listenFd = fd;
    m_wakeFd = wakeFd;
    m_socketThread = std::thread(&CDownloadBridge::SocketThreadMain, this);
    return true;
}

void CDownloadBridge::SocketThreadMain() {
    while (!m_stopping) {
        const int client = AcceptClient();
        if (client < 0)
            continue;
        RunExchange(client);
        close(client);
    }
}

// Waits for the next downloader connection. On failure it sleeps (waking
// early when the bridge stops) and returns -1.
int CDownloadBridge::AcceptClient() {
    if (WaitReady(m_listenFd, POLLIN, -1)) {
        const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            return client;
    }
    if (!m_stopping)
        WaitReady(-1, 0, kAcceptRetrySleepMs);
    return -1;
}

// Waits until fd is ready for events, the bridge stops, or timeoutMs passes
// (-1: no limit). fd -1 just sleeps. True only when fd became ready.
bool CDownloadBridge::WaitReady(int fd, short events, int timeoutMs) {
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, events, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    for (;;) {
        const int result = poll(fds, count, timeoutMs);
        if (result < 0 && errno == EINTR)
            continue;  // a signal; the remaining time is not tracked closely
        if (result <= 0 || m_stopping || fds[0].revents != 0)
            return false;
        return count == 2 && fds[1].revents != 0;
    }
}

bool CDownloadBridge::WriteCommand(int client, const QByteArray &command) {
    qsizetype done = 0;
    while (done < command.size()) {
        if (!WaitReady(client, POLLOUT, m_options.answerTimeoutMs))
            return false;
        const ssize_t sent = send(client, command.constData() + done, command.size() - done,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (sent <= 0)
            return false;
        done += sent;
    }
    return true;
}

// One answer: the bytes up to the next line end, however many reads they
// take; what follows stays in pending for the next answer of the connection.
// False when the client closed the connection, failed, stayed silent for
// answerTimeoutMs, or sent more than kMaxDownloaderAnswerBytes without a line end.
bool CDownloadBridge::ReadAnswer(int client, QByteArray &pending, QString *answer) {
    for (;;) {
        QByteArray line;
        const AnswerLine taken = TakeAnswerLine(pending, &line);
        if (taken == AnswerLine::Complete) {
            *answer = DecodeCodePage(line);
            return true;
        }
        if (taken == AnswerLine::TooLong)
            return false;
        char buffer[4096];
        ssize_t received = -1;
        do {
            if (!WaitReady(client, POLLIN, m_options.answerTimeoutMs))
                return false;
            received = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        } while (received < 0 && (errno == EAGAIN || errno == EINTR));
        if (received <= 0)
            return false;
        pending.append(buffer, received);
    }
}

// One connection of the downloader. A failed write or read means the
// connection is broken, so the rest of the exchange is skipped (a late
// answer must not be taken for the answer to a later command).
void CDownloadBridge::RunExchange(int client) {
    QString target;
    const QList<QByteArray> commands = TakeCommands(&target);
    QByteArray pending;  // bytes read past the current answer
    QString answerText;
    qint64 size = kDownloadSizeIdle;
    bool sent = false;
    bool invalid = false;
    bool broken = false;
    for (const QByteArray &command : commands) {
        const bool isDownload = command.startsWith("download");
        if (!WriteCommand(client, command)) {
            broken = true;
            if (isDownload)
                RequeueCommands(commands, target);
            break;
        }
        sent = true;
        QString answer;
        if (!ReadAnswer(client, pending, &answer)) {
            broken = true;
            if (isDownload)
                RequeueCommands(commands, target);
            break;
        }
        if (isDownload) {
            answerText = answer;
            // The file to play is the one asked for, never a path of the
            // downloader's choosing (another folder, a device, a FIFO).
            if (answer == QLatin1String("INVALID") || QDir::cleanPath(answer) != target) {
                answerText = QStringLiteral("INVALID");
                size = kDownloadSizeInvalid;
                invalid = true;
                break;
            }
        } else if (command.startsWith("filesize")) {
            size = answer.isEmpty() ? kDownloadSizeEmptyAnswer : DecimalValue(answer);
            // A length that is not positive ("-1", "-3": the downloader gave
            // up) fails the track instead of leaving it waiting.
            if (size <= 0 && size != kDownloadSizeEmptyAnswer) {
                size = kDownloadSizeInvalid;
                invalid = true;
            }
        }
    }
    if (sent && (size != kDownloadSizeIdle || invalid) && !answerText.isEmpty())
        ApplyExchange(size, answerText);
    if (broken || !WriteCommand(client, kIsFinishedCommand))
        return;
    QString answer;
    if (ReadAnswer(client, pending, &answer) && (answer.isEmpty() || DecimalValue(answer) != 0))
        MarkFinished();
}
