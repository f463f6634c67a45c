#pragma once
// One download of the stand-in downloader: fetches a file over HTTP with
// libcurl from the first address that answers, resumes a partial target file,
// scrambles the bytes it writes when asked to, and retries a broken transfer
// from where it stopped.
//
// Threads: Start, WaitUntilAnswered, Total, IsComplete and Stop are called by
// the connection loop; the transfer itself runs on a thread of its own. The
// fields under m_lock are shared; the file and its offset belong to the
// transfer thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct KettrelProxy {
    QString host;  // empty: connect directly
    int port = 0;
    QString user;
    QString password;
};

struct KettrelJob {
    QStringList addresses;  // tried in order
    QList<qint64> lengths;  // expected length per address (used when the server names none)
    QString targetPath;
    bool scramble = false;
    std::array<unsigned char, 4> keyBytes{};
};

class CKettrelTransfer {
public:
    explicit CKettrelTransfer(KettrelProxy proxy) : m_proxy(std::move(proxy)) {}
    ~CKettrelTransfer() { Stop(); }
    CKettrelTransfer(const CKettrelTransfer &) = delete;
    CKettrelTransfer &operator=(const CKettrelTransfer &) = delete;

    // Stops a running job and starts this one.
    void Start(const KettrelJob &job);
    // Waits at most timeoutMs until an address answered (true) or every
    // address failed or the time ran out (false).
    bool WaitUntilAnswered(int timeoutMs);
    // The file's total length, -1 while unknown.
    qint64 Total() const;
    bool IsComplete() const;
    // Stops the transfer thread; a file this job created and left empty is
    // removed.
    void Stop();

private:
    enum class FetchResult { Complete, Broken, Refused, Stopped };
    struct Fetch;

    void Run();
    bool OpenTarget();
    FetchResult FetchFrom(int index);
    FetchResult FetchOnce(int index, bool *restart);
    void TruncateTarget();
    bool OnHeadersDone(Fetch &fetch);
    bool WriteBytes(const char *data, size_t count);
    void SetAnswered(qint64 total);
    void SetFailed();
    void SleepUnlessStopped(int ms);
    static size_t HeaderCallback(char *data, size_t size, size_t count, void *user);
    static size_t WriteCallback(char *data, size_t size, size_t count, void *user);
    static int ProgressCallback(void *user, long long, long long, long long, long long);

    const KettrelProxy m_proxy;
    KettrelJob m_job;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // Guarded by m_lock.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_answered = false;
    bool m_failed = false;
    bool m_complete = false;
    qint64 m_total = -1;

    // Owned by the transfer thread.
    int m_fd = -1;
    bool m_createdFile = false;
    qint64 m_offset = 0;
};
