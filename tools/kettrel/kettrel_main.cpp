// Kettrel: the stand-in external downloader.
//
// Command line: [-proxy HTTP host port [user [password]]] ("--proxy" too).
// It connects to the player's socket (KETTREL_SOCKET, else the default path
// of the bridge) again and again. Each connection is one exchange: it answers
// "download" with the target path once an address answered (or "INVALID"),
// "filesize" with the total length, "isFinished" with "1" once the file is
// complete and "0" before. It exits when the socket has gone away.

#include "net/cachescramble.h"
#include "net/downloadbridge.h"
#include "platform/codepage.h"
#include "tools/kettrel/kettrelcommand.h"
#include "tools/kettrel/kettreltransfer.h"

#include <QFile>

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <memory>

namespace {

constexpr int kReconnectPauseMs = 200;
constexpr int kGoneAfterFailures = 3;     // consecutive refused connects before exiting
constexpr int kIdleConnectionMs = 60000;  // a connection silent this long is dropped
constexpr int kAnswerDeadlineMs = 25000;  // longest search for an address that answers
constexpr qsizetype kMaxPendingBytes = qsizetype{4} * 1024 * 1024;

KettrelProxy ParseArguments(int argc, char **argv) {
    KettrelProxy proxy;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if ((arg == "-proxy" || arg == "--proxy") && i + 3 < argc) {
            proxy.host = QString::fromLocal8Bit(argv[i + 2]);
            proxy.port = QByteArray(argv[i + 3]).toInt();
            i += 3;
            if (i + 1 < argc && argv[i + 1][0] != '-')
                proxy.user = QString::fromLocal8Bit(argv[++i]);
            if (i + 1 < argc && argv[i + 1][0] != '-')
                proxy.password = QString::fromLocal8Bit(argv[++i]);
        }
    }
    return proxy;
}

// Connects to the bridge; -1 with errno set on failure.
int ConnectToBridge(const QString &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= static_cast<int>(sizeof(address.sun_path))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(address.sun_path, encoded.constData(), encoded.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval timeout{2, 0};  // bounds a connect that waits for room in the backlog
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool SendAnswer(int fd, const QByteArray &answer) {
    qsizetype done = 0;
    while (done < answer.size()) {
        const ssize_t sent =
            send(fd, answer.constData() + done, answer.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += sent;
    }
    return true;
}

class CKettrel {
public:
    explicit CKettrel(const KettrelProxy &proxy) : m_proxy(proxy) {}

    // Serves one connection until the bridge drops it.
    void Serve(int fd) {
        QByteArray pending;
        char chunk[65536];
        for (;;) {
            pollfd waiter{fd, POLLIN, 0};
            const int ready = poll(&waiter, 1, kIdleConnectionMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return;
            const ssize_t received = recv(fd, chunk, sizeof(chunk), 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                return;
            pending.append(chunk, received);
            if (pending.size() > kMaxPendingBytes)
                return;
            for (KettrelCommand command = TakeCommand(&pending);
                 command.kind != KettrelCommandKind::Incomplete; command = TakeCommand(&pending)) {
                // Every answer is one line: the bridge reads up to its end.
                QByteArray answer = Answer(command);
                if (!answer.isEmpty() && !answer.endsWith("\r\n"))
                    answer += "\r\n";
                if (!answer.isEmpty() && !SendAnswer(fd, answer))
                    return;
            }
        }
    }

private:
    // The answer bytes for a command; empty bytes: nothing to send.
    QByteArray Answer(const KettrelCommand &command) {
        switch (command.kind) {
            case KettrelCommandKind::Download:
                return StartDownload(command.download);
            case KettrelCommandKind::FileSize: {
                const qint64 total = m_transfer ? m_transfer->Total() : -1;
                return total >= 0 ? QByteArray::number(total) : QByteArray("\r\n");
            }
            case KettrelCommandKind::IsFinished:
                return m_transfer && m_transfer->IsComplete() ? "1" : "0";
            default:
                return {};
        }
    }

    QByteArray StartDownload(const KettrelDownload &download) {
        KettrelJob job;
        job.addresses = download.addresses;
        job.lengths = download.lengths;
        if (job.addresses.isEmpty() && !download.onlinePath.trimmed().isEmpty())
            job.addresses << download.onlinePath.trimmed();
        job.targetPath = download.targetPath;
        job.scramble = IsScrambledCachePath(download.targetPath);
        job.keyBytes = CacheKeyBytes(download.cacheKey);
        m_transfer = std::make_unique<CKettrelTransfer>(m_proxy);
        m_transfer->Start(job);
        if (!m_transfer->WaitUntilAnswered(kAnswerDeadlineMs)) {
            m_transfer.reset();
            return "INVALID";
        }
        return EncodeCodePage(download.targetPath);
    }

    const KettrelProxy m_proxy;
    std::unique_ptr<CKettrelTransfer> m_transfer;
};

}  // namespace

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const QString socketPath = DefaultKettrelSocketPath();
    CKettrel kettrel(ParseArguments(argc, argv));
    for (int failures = 0; failures < kGoneAfterFailures;) {
        const int fd = ConnectToBridge(socketPath);
        if (fd >= 0) {
            failures = 0;
            kettrel.Serve(fd);
            close(fd);
        } else if (errno == ENOENT || errno == ECONNREFUSED || errno == ENAMETOOLONG ||
                   errno == ENOTSOCK) {
            ++failures;  // nobody listens there any more
        }
        usleep(kReconnectPauseMs * 1000);
    }
    curl_global_cleanup();
    return 0;
}
