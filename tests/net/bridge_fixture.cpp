/*
 * Implements the download-bridge test helpers: a temporary folder with install and download
 * subfolders, a shell script that records how it was started and then sleeps, and a client that
 * plays the downloader's side over a Unix domain socket. Options points a bridge at this folder's
 * socket and pid file and fixes the free-space and system-proxy answers, so results do not depend
 * on the machine. CScriptedDownloader needs Connect before ReadCommand, Send or WaitForClose, and
 * each of its loops stops at its timeout. ProcessAlive reads /proc, so it relies on Linux.
 */
#include "tests/net/bridge_fixture.h"

#include "tests/common/testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>

CBridgeFolder::CBridgeFolder() {
    QDir().mkpath(InstallDir());
    QDir().mkpath(DownloadDir());
}

void CBridgeFolder::InstallSleepingDownloader() const {
    const QString script = InstallDir() + "Kettrel";
    // The script writes its arguments one per line to "<script>.args" and the socket environment
    // variable to "<script>.socket". exec replaces the shell with sleep, so the process id the
    // bridge recorded stays the id of the running process.
    WriteFileBytes(script,
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                   "printf '%s' \"$KETTREL_SOCKET\" > \"$0.socket\"\n"
                   "exec sleep 30\n");
    // Without the owner's execute bit the bridge could not start the script.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString CBridgeFolder::RecordedArguments() const {
    return QString::fromUtf8(ReadFileBytes(InstallDir() + "Kettrel.args"));
}

QString CBridgeFolder::RecordedSocket() const {
    return QString::fromUtf8(ReadFileBytes(InstallDir() + "Kettrel.socket"));
}

DownloadBridgeOptions CBridgeFolder::Options(int answerTimeoutMs) const {
    DownloadBridgeOptions options;
    options.installDir = InstallDir();
    options.socketPath = SocketPath();
    options.pidFilePath = SocketPath() + ".pid";
    // A fixed 1000 MB is above the 20 MB limit the start tests exercise, and an empty system proxy
    // adds no proxy arguments from the machine.
    options.freeSpaceMb = [](const QString &) { return qint64(1000); };
    options.systemProxy = [] { return SystemProxy{}; };
    options.answerTimeoutMs = answerTimeoutMs;
    return options;
}

bool CScriptedDownloader::Connect(const QString &socketPath, int timeoutMs) {
    // Closing first lets one object reconnect several times within a test.
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    // The copy leaves room for a terminating zero byte, which the zero-initialised address already
    // holds.
    memcpy(address.sun_path, path.constData(),
           qMin<size_t>(path.size(), sizeof(address.sun_path) - 1));
    QElapsedTimer timer;
    timer.start();
    // The bridge may not be listening yet, so this retries every 10 ms; each failed attempt closes
    // its socket before the next one.
    while (timer.elapsed() < timeoutMs) {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
            return true;
        Close();
        QThread::msleep(10);
    }
    return false;
}

QByteArray CScriptedDownloader::ReadCommand(int timeoutMs) {
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        pollfd waiter{m_fd, POLLIN, 0};
        // A command counts as complete once the buffer ends in CR LF and then 50 ms pass with no
        // more bytes; before that the loop polls in 20 ms steps. A multi-line command whose lines
        // arrive within 50 ms of each other is therefore read whole.
        const bool complete = bytes.endsWith("\r\n");
        const int ready = poll(&waiter, 1, complete ? 50 : 20);
        if (ready == 0 && complete)
            return bytes;
        if (ready > 0) {
            char chunk[65536];
            const ssize_t received = recv(m_fd, chunk, sizeof(chunk), 0);
            // Zero means the peer closed and a negative value means an error; either way the bytes
            // gathered so far are returned.
            if (received <= 0)
                return bytes;
            bytes.append(chunk, received);
        }
    }
    return bytes;
}

bool CScriptedDownloader::Send(const QByteArray &bytes) {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; a short send counts as
    // failure.
    return send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
}

bool CScriptedDownloader::WaitForClose(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        pollfd waiter{m_fd, POLLIN, 0};
        // Any data that arrives is read and dropped; only recv returning zero or an error counts
        // as the close.
        if (poll(&waiter, 1, 20) > 0) {
            char chunk[4096];
            if (recv(m_fd, chunk, sizeof(chunk), 0) <= 0)
                return true;
        }
    }
    return false;
}

void CScriptedDownloader::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool ProcessAlive(pid_t pid) {
    if (pid <= 0)
        return false;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    // The state letter comes two characters after the last ')', which ends the command name even
    // when the name itself holds parentheses. "Z" marks a zombie, which counts as gone.
    return paren > 0 && text.mid(paren + 2, 1) != "Z";
}
