/*
 * Keeps one player per user with a lock file held by flock and carries requests from a second
 * start to the running player over a local socket. The owner calls TryAcquire or AcquireWaiting,
 * which write its process id into the lock file, and then Listen. Each line that arrives on an
 * accepted socket is decoded and emitted as messageReceived, and "OK" is written back. A second
 * start uses SendToRunning, which writes one encoded line per message and waits for that answer to
 * tell Delivered from NotAnswering. ForCurrentUser picks the lock and socket paths, and both sides
 * must come to the same ones.
 */
#include "platform/singleinstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace {

// What the running player answers once it handled a hand-over.
const QByteArray kAnswerLine = "OK\n";

// A hand-over line longer than this is not from a player: drop the client.
constexpr qint64 kMaxLineBytes = 4LL * 1024 * 1024;
}  // namespace

// The candidates are tried in a fixed order: the runtime folder (only when XDG_RUNTIME_DIR is
// set), then /tmp with the numeric user id, then the home folder (only when HOME is set).
InstancePaths InstancePaths::ForCurrentUser() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = env.value("XDG_RUNTIME_DIR");
    const QString uid = QString::number(::getuid());
    std::vector<InstancePaths> candidates;
    if (!runtime.isEmpty())
        candidates.push_back({runtime + "/QvTunaro.lock", runtime + "/QvTunaro.sock"});
    candidates.push_back({"/tmp/QvTunaro-" + uid + ".lock", "/tmp/QvTunaro-" + uid + ".sock"});
    const QString home = env.value("HOME");
    if (!home.isEmpty())
        candidates.push_back({home + "/.QvTunaro.lock", home + "/.QvTunaro.sock"});
    // The first place where the lock file can be made: every start of this
    // user comes to the same one, so two players never run side by side
    // because one folder is missing or read-only.
    for (const InstancePaths &p : candidates) {
        // The probe creates the lock file as a side effect, with mode 0600, and closes it again at
        // once; the lock itself is taken later by TryAcquire.
        const int fd =
            ::open(QFile::encodeName(p.lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return p;
        }
    }
    // When no candidate could be opened, the first one is still returned; TryAcquire's own open
    // then fails there and HasLockFile reports false.
    return candidates.front();
}

// The text is base64-encoded so that spaces or newlines in it cannot split the line. Example: a
// posted message 9811 with wParam 1 and lParam 0 becomes "MSG 9811 1 0\n".
QByteArray EncodeHandOver(const HandOverMessage &m) {
    if (m.isCopyData)
        return "COPYDATA " + QByteArray::number(m.lParam) + ' ' + m.text.toUtf8().toBase64() + '\n';
    return "MSG " + QByteArray::number(m.message) + ' ' + QByteArray::number(m.wParam) + ' ' +
           QByteArray::number(m.lParam) + '\n';
}

// The trimmed line must split on single spaces into exactly 3 or 4 words. Fields of m may already
// be written when false is returned.
bool DecodeHandOver(const QByteArray &line, HandOverMessage &m) {
    const QList<QByteArray> parts = line.trimmed().split(' ');
    bool ok1 = false, ok2 = false, ok3 = false;
    if (parts.size() == 3 && parts[0] == "COPYDATA") {
        m.isCopyData = true;
        m.lParam = parts[1].toLongLong(&ok1);
        const auto decoded =
            QByteArray::fromBase64Encoding(parts[2], QByteArray::AbortOnBase64DecodingErrors);
        m.text = QString::fromUtf8(decoded.decoded);
        // Both the number and the base64 must parse; the decoded bytes are not checked as UTF-8,
        // and fromUtf8 substitutes replacement characters for invalid sequences.
        return ok1 && decoded;
    }
    if (parts.size() == 4 && parts[0] == "MSG") {
        m.isCopyData = false;
        m.message = parts[1].toInt(&ok1);
        m.wParam = parts[2].toLongLong(&ok2);
        m.lParam = parts[3].toLongLong(&ok3);
        return ok1 && ok2 && ok3;
    }
    return false;
}

CSingleInstance::CSingleInstance(InstancePaths paths, QObject *parent)
    : QObject(parent), m_paths(std::move(paths)) {}

// The socket file is removed while the lock is still held; in the other order, a player that took
// the freed lock could already have created its own socket, and this removal would delete it.
CSingleInstance::~CSingleInstance() {
    if (m_server) {
        m_server->close();
        QFile::remove(m_paths.socketFile);
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);  // releases the lock
}

// The descriptor is kept across calls, so a failed try can be repeated and AcquireWaiting can
// block on the same file. flock conflicts with any other open of the file, even one in this
// process.
bool CSingleInstance::TryAcquire() {
    if (m_lockFd < 0) {
        const QByteArray path = QFile::encodeName(m_paths.lockFile);
        m_lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0)
            return false;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        return false;
    WritePid();
    return true;
}

bool CSingleInstance::AcquireWaiting() {
    if (TryAcquire())
        return true;
    if (m_lockFd < 0)
        return false;
    int rc;
    do {
        // A signal interrupts the blocking flock with EINTR; the wait resumes instead of giving
        // up.
        rc = ::flock(m_lockFd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return false;
    WritePid();
    return true;
}

void CSingleInstance::WritePid() {
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // Truncating first leaves the file holding exactly the new id line. Write errors are ignored,
    // so OwnerPid may read 0 afterwards.
    if (::ftruncate(m_lockFd, 0) == 0)
        (void)::pwrite(m_lockFd, pid.constData(), static_cast<size_t>(pid.size()), 0);
}

pid_t CSingleInstance::OwnerPid() const {
    QFile file(m_paths.lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // An empty or non-numeric first line converts to 0, the same as an unreadable file.
    return static_cast<pid_t>(file.readLine(64).trimmed().toLongLong());
}

bool CSingleInstance::Listen() {
    if (m_server)
        return true;
    // The lock is ours, so a socket file left behind is from a dead player.
    QLocalServer::removeServer(m_paths.socketFile);
    m_server = new QLocalServer(this);
    // UserAccessOption limits connections to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On failure m_server is reset to null, so Listen can be called again.
    if (!m_server->listen(m_paths.socketFile)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before the readyRead connection would raise no new signal, so the
        // socket is read once right away.
        OnReadyRead(socket);
    }
}

// Only complete lines are taken. A line that fails to decode is dropped but still counts as
// handled, so the sender gets its "OK" either way. One "OK" is written per pass that read lines,
// so a batch can receive several.
void CSingleInstance::OnReadyRead(QLocalSocket *socket) {
    bool handled = false;
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLineBytes);
        HandOverMessage message;
        if (DecodeHandOver(line, message))
            emit messageReceived(message);
        handled = true;
    }
    // A partial line larger than the limit closes the client with no answer. Base64 turns 3 bytes
    // into 4, so a copy-data text can hold about 3 MiB of UTF-8.
    if (socket->bytesAvailable() > kMaxLineBytes) {
        socket->abort();
        return;
    }
    if (handled)
        socket->write(kAnswerLine);
}

HandOverResult CSingleInstance::SendToRunning(const InstancePaths &paths,
                                              const QList<HandOverMessage> &messages,
                                              int connectTimeoutMs, int answerTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QLocalSocket socket;
    // Each attempt waits up to 500 ms, and the elapsed time is checked only after a failure. A
    // missing socket usually fails at once, so the retries come about 50 ms apart until
    // connectTimeoutMs has passed.
    for (;;) {
        socket.connectToServer(paths.socketFile);
        if (socket.waitForConnected(500))
            break;
        if (timer.elapsed() >= connectTimeoutMs)
            return HandOverResult::Unreachable;
        QThread::msleep(50);
    }
    for (const HandOverMessage &m : messages)
        socket.write(EncodeHandOver(m));
    // connectTimeoutMs is reused as the write bound. A false result with nothing left to write
    // still counts as sent.
    if (!socket.waitForBytesWritten(connectTimeoutMs) && socket.bytesToWrite() > 0)
        return HandOverResult::NotAnswering;
    // A player whose user-interface thread hangs still has its socket
    // accepting bytes: only the confirmation tells that it took them.
    QElapsedTimer answer;
    answer.start();
    QByteArray received;
    while (!received.contains('\n') && answer.elapsed() < answerTimeoutMs) {
        // The peer has closed and nothing is buffered, for example after it aborted an oversized
        // line.
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            return HandOverResult::Unreachable;
        if (socket.waitForReadyRead(static_cast<int>(answerTimeoutMs - answer.elapsed())))
            received += socket.readAll();
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    // Only a reply that begins with "OK\n" counts; any other reply, or none, is NotAnswering.
    return received.startsWith(kAnswerLine) ? HandOverResult::Delivered
                                            : HandOverResult::NotAnswering;
}
