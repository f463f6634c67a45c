/*
 * Runs one download job on a worker thread. Start spawns Run, which opens or resumes the target
 * file and tries each address in order through FetchFrom, for up to kMaxRounds passes. Each
 * attempt is one libcurl request whose header, write and progress callbacks receive a Fetch
 * record. OnHeadersDone decides from the status code, Content-Length and Content-Range whether the
 * body continues the file, and WriteBytes optionally scrambles the bytes and writes them at
 * m_offset. The worker publishes the answered flag, total length, failure and completion under
 * m_lock and wakes WaitUntilAnswered through m_changed. Stop sets the atomic m_stop, which the
 * callbacks check, and joins the thread.
 */
#include "tools/kettrel/kettreltransfer.h"

#include "net/cachescramble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

constexpr long kConnectTimeoutSec = 10;
constexpr long kStallTimeoutSec = 30;  // a transfer without progress this long is broken
constexpr int kMaxRounds = 5;          // passes over the addresses once the download started
// Pause between rounds; SleepUnlessStopped cuts it short when Stop is called.
constexpr int kRetryPauseMs = 1000;

// "Content-Range: bytes a-b/N" or "bytes */N": start a (or -1) and total N (or -1).
void ParseContentRange(const QByteArray &value, qint64 *start, qint64 *total) {
    *start = -1;
    *total = -1;
    QByteArray text = value.trimmed();
    if (!text.startsWith("bytes"))
        return;
    text = text.mid(5).trimmed();
    const qsizetype slash = text.indexOf('/');
    if (slash < 0)
        return;
    bool ok = false;
    // A total written as "*" fails to parse and leaves -1.
    const qint64 size = text.mid(slash + 1).trimmed().toLongLong(&ok);
    if (ok)
        *total = size;
    const QByteArray range = text.left(slash);
    const qsizetype dash = range.indexOf('-');
    if (dash > 0) {
        const qint64 first = range.left(dash).toLongLong(&ok);
        if (ok)
            *start = first;
    }
}

}  // namespace

// The state of one request to one address; owned by the transfer thread.
struct CKettrelTransfer::Fetch {
    CKettrelTransfer *self = nullptr;
    CURL *curl = nullptr;
    int index = 0;
    // m_offset at the time of the request. OnHeadersDone compares the server's range with this
    // value, because TruncateTarget may reset m_offset during the answer.
    qint64 requestOffset = 0;
    // These three are cleared at each status line, so after a redirect or a 100 answer only the
    // final response's headers count.
    qint64 contentLength = -1;
    qint64 rangeStart = -1;
    qint64 rangeTotal = -1;
    bool accepted = false;         // a 200/206 answer whose body is being written
    bool alreadyComplete = false;  // the file on disk is already whole
    bool writeFailed = false;
    bool restart = false;  // the partial file was dropped: ask again from 0
};

void CKettrelTransfer::Start(const KettrelJob &job) {
    // Joins any previous worker before m_job and the shared flags are replaced, so the old thread
    // never sees the new job.
    Stop();
    m_job = job;
    m_stop = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answered = m_failed = m_complete = false;
        m_total = -1;
    }
    // m_job is written before the thread starts and is read by it without the lock. m_fd, m_offset
    // and m_createdFile are set by Run through OpenTarget.
    m_thread = std::thread(&CKettrelTransfer::Run, this);
}

bool CKettrelTransfer::WaitUntilAnswered(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate covers spurious wakeups. The result is false on timeout or when m_failed came
    // without any answer. Run's final SetFailed keeps m_answered, so a job that answered and then
    // ended still returns true.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return m_answered || m_failed; });
    return m_answered;
}

qint64 CKettrelTransfer::Total() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_total;
}

bool CKettrelTransfer::IsComplete() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_complete;
}

void CKettrelTransfer::Stop() {
    m_stop = true;
    // Wakes SleepUnlessStopped at once; a running curl request notices m_stop in ProgressCallback
    // or WriteCallback.
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CKettrelTransfer::SetAnswered(qint64 total) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answered = true;
    m_total = total;
    m_changed.notify_all();
}

void CKettrelTransfer::SetFailed() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_failed = true;
    m_changed.notify_all();
}

void CKettrelTransfer::SleepUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

bool CKettrelTransfer::OpenTarget() {
    const QString folder = QFileInfo(m_job.targetPath).absolutePath();
    if (m_job.targetPath.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QByteArray path = QFile::encodeName(m_job.targetPath);
    // Recorded before open, so Run removes an empty file only if this job created it; a file that
    // already existed is never deleted.
    m_createdFile = access(path.constData(), F_OK) != 0;
    // No O_TRUNC: existing bytes are kept and the download resumes after them.
    m_fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return false;
    const off_t size = lseek(m_fd, 0, SEEK_END);
    // Resume point. A 4000-byte partial file makes the first request ask from byte 4000; an lseek
    // failure (-1) gives 0.
    m_offset = size > 0 ? size : 0;
    return true;
}

void CKettrelTransfer::Run() {
    if (m_job.addresses.isEmpty() || !OpenTarget()) {
        SetFailed();
    } else {
        // Each round tries every address in order; a Complete result ends the round early.
        for (int round = 0; round < kMaxRounds && !m_stop; ++round) {
            for (int i = 0; i < m_job.addresses.size() && !m_stop; ++i) {
                const FetchResult result = FetchFrom(i);
                if (result == FetchResult::Complete) {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_complete = true;
                    break;
                }
            }
            if (IsComplete() || m_stop)
                break;
            std::unique_lock<std::mutex> lock(m_lock);
            // Another round follows only if some address has announced a total. A round in which
            // none answered ends the job as failed.
            if (!m_answered) {
                m_failed = true;  // no address answered: nothing can be fetched
                m_changed.notify_all();
                break;
            }
            lock.unlock();
            SleepUnlessStopped(kRetryPauseMs);
        }
    }
    if (m_fd >= 0) {
        // Measured again because writes may have grown the file. Only an empty file this job
        // created is removed, so a resumable partial file stays.
        const bool empty = lseek(m_fd, 0, SEEK_END) == 0;
        close(m_fd);
        m_fd = -1;
        if (empty && m_createdFile && !IsComplete())
            QFile::remove(m_job.targetPath);
    }
    SetFailed();  // wakes a waiter; m_answered keeps its value
}

CKettrelTransfer::FetchResult CKettrelTransfer::FetchFrom(int index) {
    bool restart = false;
    FetchResult result = FetchOnce(index, &restart);
    // A 416 that dropped the partial file asks once more from byte 0 at the same address; a second
    // restart request is not followed.
    if (restart && !m_stop)
        result = FetchOnce(index, &restart);
    return result;
}

CKettrelTransfer::FetchResult CKettrelTransfer::FetchOnce(int index, bool *restart) {
    CURL *curl = curl_easy_init();
    // Without a handle the address counts as Refused, and Run moves on to the next one.
    if (!curl)
        return FetchResult::Refused;
    Fetch fetch;
    fetch.self = this;
    fetch.curl = curl;
    fetch.index = index;
    fetch.requestOffset = m_offset;
    const QByteArray url = m_job.addresses[index].trimmed().toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only http and https are allowed, also after redirects, and at most five redirects are
    // followed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSec);
    // A transfer slower than 1 byte per second for kStallTimeoutSec seconds is aborted and ends up
    // Broken.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallTimeoutSec);
    const QByteArray proxy =
        m_proxy.host.isEmpty()
            ? QByteArray()
            : QStringLiteral("http://%1:%2").arg(m_proxy.host).arg(m_proxy.port).toUtf8();
    const QByteArray proxyUser = m_proxy.user.toUtf8();
    const QByteArray proxyPassword = m_proxy.password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());  // "" = direct, environment ignored
    if (!proxyUser.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    // Sends a Range from m_offset when resuming; OnHeadersDone checks whether the server honoured
    // it.
    if (m_offset > 0)
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(m_offset));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CKettrelTransfer::HeaderCallback);
    // fetch lives in this frame until after curl_easy_perform returns, so the callbacks' pointer
    // stays valid for the whole request.
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetch);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CKettrelTransfer::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CKettrelTransfer::ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Returns when the body ends, when a callback aborts the request, or on a network error.
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);

    *restart = fetch.restart;
    // Checked first, so an abort caused by Stop is not reported as Broken.
    if (m_stop)
        return FetchResult::Stopped;
    if (fetch.alreadyComplete)
        return FetchResult::Complete;
    // No accepted answer, either because OnHeadersDone refused it or because the header block
    // never ended: the next address is tried.
    if (!fetch.accepted)
        return FetchResult::Refused;
    if (code != CURLE_OK || fetch.writeFailed)
        return FetchResult::Broken;
    qint64 total = Total();
    // Used when neither the headers nor job.lengths gave a length.
    if (total < 0) {  // the length was named nowhere: the end of the body is the end
        total = m_offset;
        SetAnswered(total);
    }
    if (m_offset == total)
        return FetchResult::Complete;
    // For example, a total of 1000 with m_offset 1200: the file is emptied and reported Broken, so
    // the next fetch starts at 0.
    if (m_offset > total)  // more than announced: start over next time
        TruncateTarget();
    // Short of the total: the next attempt resumes at m_offset.
    return FetchResult::Broken;
}

// Decides at the end of a response's headers whether its body is the file.
// Returns false to abort the request.
bool CKettrelTransfer::OnHeadersDone(Fetch &fetch) {
    long status = 0;
    curl_easy_getinfo(fetch.curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer or a redirect: its fields are cleared at the next status line.
    if (status == 100 || (status >= 300 && status < 400))
        return true;  // an interim answer or a redirect that curl follows
    qint64 total = -1;
    if (status == 416 && fetch.requestOffset > 0) {
        if (fetch.rangeTotal == fetch.requestOffset) {
            fetch.alreadyComplete = true;
            if (Total() < 0)
                SetAnswered(fetch.requestOffset);
            return false;
        }
        TruncateTarget();  // the partial file does not fit this one: start over
        fetch.restart = true;
        return false;
    }
    if (status == 206 && fetch.requestOffset > 0) {
        // A 206 that starts somewhere other than where it was asked is refused without touching
        // the file.
        if (fetch.rangeStart >= 0 && fetch.rangeStart != fetch.requestOffset)
            return false;
        // The total comes from Content-Range, else from the offset plus the body length: resuming
        // at 4000 with Content-Length 6000 gives 10000.
        total = fetch.rangeTotal >= 0      ? fetch.rangeTotal
                : fetch.contentLength >= 0 ? fetch.requestOffset + fetch.contentLength
                                           : -1;
    } else if (status == 200 || status == 206) {
        // A 200, or a 206 to a request made from 0, carries the file from byte 0.
        if (m_offset > 0)  // the server ignored the range: rewrite from the start
            TruncateTarget();
        total = status == 206 && fetch.rangeTotal >= 0 ? fetch.rangeTotal : fetch.contentLength;
    } else {
        return false;
    }
    // job.lengths is used only when the server named no length; an entry of zero or less is
    // ignored.
    if (total < 0 && fetch.index < m_job.lengths.size() && m_job.lengths[fetch.index] > 0)
        total = m_job.lengths[fetch.index];
    const qint64 known = Total();
    // Refusing here leaves fetch.accepted false, so FetchOnce reports Refused and Run tries the
    // next address.
    if (known >= 0 && total >= 0 && total != known)
        return false;  // another file than the one announced
    fetch.accepted = true;
    if (total >= 0 && known < 0)
        SetAnswered(total);
    return true;
}

size_t CKettrelTransfer::HeaderCallback(char *data, size_t size, size_t count, void *user) {
    auto &fetch = *static_cast<Fetch *>(user);
    const size_t bytes = size * count;
    // curl passes one header line at a time with its line ending; once trimmed, the blank line
    // that ends a header block is empty.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    const QByteArray lower = line.toLower();
    if (lower.startsWith("http/")) {
        fetch.contentLength = fetch.rangeStart = fetch.rangeTotal = -1;
    } else if (lower.startsWith("content-length:")) {
        bool ok = false;
        const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
        fetch.contentLength = ok && length >= 0 ? length : -1;
    } else if (lower.startsWith("content-range:")) {
        ParseContentRange(line.mid(14), &fetch.rangeStart, &fetch.rangeTotal);
    } else if (line.isEmpty()) {
        // Returning fewer bytes than given makes curl abort the request with a write error.
        if (!fetch.self->OnHeadersDone(fetch))
            return 0;
    }
    return bytes;
}

size_t CKettrelTransfer::WriteCallback(char *data, size_t size, size_t count, void *user) {
    auto &fetch = *static_cast<Fetch *>(user);
    const size_t bytes = size * count;
    // Bytes of an answer that was not accepted, or bytes arriving after Stop, abort the request.
    if (!fetch.accepted || fetch.self->m_stop)
        return 0;
    if (!fetch.self->WriteBytes(data, bytes)) {
        fetch.writeFailed = true;
        return 0;
    }
    return bytes;
}

int CKettrelTransfer::ProgressCallback(void *user, long long, long long, long long, long long) {
    // A nonzero return makes curl abort, so Stop ends a request even while it waits for data.
    return static_cast<CKettrelTransfer *>(user)->m_stop ? 1 : 0;
}

void CKettrelTransfer::TruncateTarget() {
    // Writing restarts at 0 either way; a failed truncation only leaves
    // stale bytes past the new end, which the next answer's length reveals.
    [[maybe_unused]] const int result = ftruncate(m_fd, 0);
    m_offset = 0;
}

bool CKettrelTransfer::WriteBytes(const char *data, size_t count) {
    // Copied so the scrambling can work in place without changing curl's buffer.
    std::vector<char> copy(data, data + count);
    if (m_job.scramble)
        ScrambleCacheBytes(copy.data(), static_cast<std::int64_t>(count), m_offset, m_job.keyBytes);
    size_t done = 0;
    while (done < count) {
        // Writes at an explicit offset and loops because pwrite may write fewer bytes than asked;
        // a result of 0 or -1 fails the whole chunk.
        const ssize_t written = pwrite(m_fd, copy.data() + done, count - done, m_offset + done);
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    // m_offset advances only after the whole chunk has been written.
    m_offset += static_cast<qint64>(count);
    return true;
}
