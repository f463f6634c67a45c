/*
 * CHttpStub listens on a loopback port chosen by the kernel. An accept thread polls it and starts
 * one thread for each connection. Each connection reads one request, records it under m_lock with
 * its index, asks the handler for a reply, sends that reply in its mode and closes. m_requests,
 * m_openFds and m_connections are shared under m_lock, and m_stopping is read by every loop. The
 * destructor sets m_stopping, wakes Pause, shuts down open sockets and joins all threads.
 */
#include "tests/common/httpstub.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// Loops because send may write only part of the data. MSG_NOSIGNAL makes writing to a closed peer
// return an error instead of raising SIGPIPE. The function returns false on an error or on zero
// bytes sent.
bool SendAll(int fd, const char *data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool SendAll(int fd, const QByteArray &bytes) {
    return SendAll(fd, bytes.constData(), bytes.size());
}

// A negative length leaves out Content-Length, which Endless relies on. "Connection: close"
// matches the single request served on each connection.
QByteArray StatusLine(int status, qint64 length) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Stub\r\n";
    head += "Content-Type: text/xml\r\nConnection: close\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return head + "\r\n";
}

}  // namespace

// Splits on '\n', and trimming removes the '\r'. The first matching line wins, and colon > 0 skips
// lines that start with a colon.
QByteArray StubRequest::Header(const QByteArray &name) const {
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The zeroed address has port 0, so the kernel picks one and getsockname reads it back. If any
// step fails, m_port stays 0 and no accept thread starts.
CHttpStub::CHttpStub(Handler handler) : m_handler(std::move(handler)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listenFd, 16) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

// m_stopping is set before the lock is taken, so an accept loop that takes the lock later sees it.
// Notifying under the lock means a Pause cannot miss the wake-up. Shutdown ends blocked recv and
// send calls. The accept thread is joined before m_connections is walked, so no thread is added
// during that walk.
CHttpStub::~CHttpStub() {
    m_stopping = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopped.notify_all();
        // Wakes every connection still reading or writing.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (std::thread &t : m_connections)
        t.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString CHttpStub::Url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

std::vector<StubRequest> CHttpStub::Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

int CHttpStub::RequestCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_requests.size());
}

StubReply CHttpStub::Answer(const QByteArray &valueXml) {
    StubReply reply;
    reply.body = "<?xml version=\"1.0\"?>\n<methodResponse><params><param>" + valueXml +
                 "</param></params></methodResponse>\n";
    return reply;
}

// The 100 ms poll timeout lets the loop see m_stopping. The check under the lock means a new fd is
// either refused, or listed before the destructor shuts down the open fds.
void CHttpStub::AcceptLoop() {
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            ::close(fd);
            break;
        }
        m_openFds.push_back(fd);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

// The index is taken under the same lock as the push, so indices are 0, 1, 2 in the order of
// arrival. The handler runs without the lock. A failed read records nothing and sends nothing. The
// fd is removed under the lock before it is closed, so the destructor never shuts down a closed fd
// number.
void CHttpStub::Serve(int fd) {
    StubRequest request;
    if (ReadRequest(fd, &request)) {
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            index = static_cast<int>(m_requests.size());
            m_requests.push_back(request);
        }
        Reply(fd, m_handler(request, index));
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
}

// Collects data until the blank line, then parses the request line and Content-Length (0 when
// absent). It then reads until the body is complete: with headerEnd 100 and length 20 it needs 124
// bytes and takes bytes 104 to 123. It returns false when the peer closes, on an error, when
// stopping, or when the request line has fewer than three parts.
bool CHttpStub::ReadRequest(int fd, StubRequest *request) {
    QByteArray data;
    char buffer[16384];
    qsizetype headerEnd = -1;
    qint64 bodyLength = 0;
    while (true) {
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QByteArray head = data.left(headerEnd);
                const qsizetype lineEnd = head.indexOf("\r\n");
                const QList<QByteArray> parts = head.left(lineEnd).split(' ');
                if (parts.size() < 3)
                    return false;
                request->method = parts[0];
                request->target = parts[1];
                request->headers = lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2);
                bodyLength = request->Header("Content-Length").toLongLong();
            }
        }
        if (headerEnd >= 0 && data.size() >= headerEnd + 4 + bodyLength) {
            request->body = data.mid(headerEnd + 4, bodyLength);
            return true;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0 || m_stopping)
            return false;
        data.append(buffer, n);
    }
}

// wait_for returns the predicate, which is true when stopping, so Pause returns true only when the
// full time passed without a stop.
bool CHttpStub::Pause(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return m_stopping.load(); });
}

// Drip sends one byte per interval, so a 10-byte body at 200 ms takes about 2 s. Truncate sends
// size / 2 bytes, so 3 of a 7-byte body. Endless sends 64 KiB chunks until a send fails or the
// server stops. Silent waits in 1 s steps until the server stops. HangUp sends nothing, and Serve
// closes the connection.
void CHttpStub::Reply(int fd, const StubReply &reply) {
    using Mode = StubReply::Mode;
    switch (reply.mode) {
        case Mode::Normal:
            SendAll(fd, StatusLine(reply.status, reply.body.size()) + reply.body);
            break;
        case Mode::Drip:
            if (!SendAll(fd, StatusLine(reply.status, reply.body.size())))
                return;
            for (char c : reply.body) {
                if (!Pause(reply.dripIntervalMs) || !SendAll(fd, &c, 1))
                    return;
            }
            break;
        case Mode::Truncate:
            SendAll(fd, StatusLine(reply.status, reply.body.size()) +
                            reply.body.left(reply.body.size() / 2));
            break;
        case Mode::Endless: {
            if (!SendAll(fd, StatusLine(reply.status, -1)))
                return;
            const QByteArray chunk(64 * 1024, 'x');
            while (!m_stopping && SendAll(fd, chunk)) {
            }
            break;
        }
        case Mode::Silent:
            while (Pause(1000)) {
            }
            break;
        case Mode::HangUp:
            break;
    }
}
