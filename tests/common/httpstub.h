#pragma once
// CHttpStub: a small HTTP/1.1 server on 127.0.0.1 for tests of the player's
// HTTP client. It stands in for the service (and for a proxy: a request
// through it arrives with an absolute URL). Each request is recorded; a
// function chooses the reply, which can also misbehave: drip its body, stop
// half-way, stream without end, say nothing, or hang up at once.
//
// The server runs its own threads; they all end in the destructor.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

struct StubRequest {
    QByteArray method;   // "GET", "POST"
    QByteArray target;   // the path, or an absolute URL through a proxy
    QByteArray headers;  // the header lines as sent
    QByteArray body;

    // The value of a header (case-insensitive name); empty when absent.
    QByteArray Header(const QByteArray &name) const;
};

struct StubReply {
    enum class Mode {
        Normal,
        Drip,      // one byte of the body every dripIntervalMs
        Truncate,  // announces the whole body, sends half, hangs up
        Endless,   // a body without length that never ends
        Silent,    // reads the request and never answers
        HangUp,    // closes the connection without a word
    };
    int status = 200;
    QByteArray body;
    Mode mode = Mode::Normal;
    int dripIntervalMs = 200;
};

class CHttpStub {
public:
    using Handler = std::function<StubReply(const StubRequest &request, int index)>;

    explicit CHttpStub(Handler handler);
    ~CHttpStub();
    CHttpStub(const CHttpStub &) = delete;
    CHttpStub &operator=(const CHttpStub &) = delete;

    int Port() const { return m_port; }
    QString Url(const QString &path) const;
    // A copy of the requests received so far.
    std::vector<StubRequest> Requests();
    int RequestCount();

    // A reply with an XML-RPC answer holding value (the XML of one value).
    static StubReply Answer(const QByteArray &valueXml);

private:
    void AcceptLoop();
    void Serve(int fd);
    bool ReadRequest(int fd, StubRequest *request);
    void Reply(int fd, const StubReply &reply);
    // Sleeps up to ms; false when the server is stopping.
    bool Pause(int ms);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_lock;  // guards everything below
    std::condition_variable m_stopped;
    std::vector<StubRequest> m_requests;
    std::list<std::thread> m_connections;
    std::vector<int> m_openFds;
};
