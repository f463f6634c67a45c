/*
 * Implements the growing-file byte stream. OpenStream opens a regular file and fixes the expected
 * total; Read and SetPointer then run under the recursive file lock. When a request reaches the
 * bytes on disk, Read calls WaitForBytes, which sleeps on m_noWaitChanged in steps and is woken by
 * SetNoWait or SetCancelWaits. It stops on either flag, on enough bytes, when the download ends,
 * or after kWaitMeasurements measurements. Each read records its outcome in the status that
 * CFileStreamReader::IsDataPending reports. Sizes come from stat on the path each time, and a
 * total reported by the download status replaces the guess made at opening.
 */
#include "playback/asyncfilestream.h"

#include "net/cachescramble.h"
#include "platform/regularfile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace {

// The reader's output type is a byte stream with no subtype and no format block;
// CFileStreamReader::SetSubtype may narrow the subtype later.
CMediaType StreamType() {
    CMediaType mt;
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = GUID_NULL;
    mt.formattype = FORMAT_None;
    return mt;
}

}  // namespace

CAsyncFileStream::CAsyncFileStream() = default;

CAsyncFileStream::~CAsyncFileStream() {
    // Closing under the file lock waits for any Read or Lock holder to release it before the
    // handle goes.
    std::lock_guard<std::recursive_mutex> guard(m_fileLock);
    if (m_file)
        std::fclose(m_file);
}

bool CAsyncFileStream::OpenStream(std::int64_t expectedTotal, const QString &path) {
    // Waits are allowed again and the status reset before the file lock is taken; on a failed open
    // m_file stays null while m_path and m_total keep their earlier values.
    SetNoWait(false);
    m_lastRequest = 0;
    SetStatus(kReadSatisfied);
    std::lock_guard<std::recursive_mutex> guard(m_fileLock);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    // Only a regular file: a FIFO or device would block the opening thread
    // or stream for ever.
    const int fd = OpenRegularFileDescriptor(path);
    if (fd < 0)
        return false;
    m_file = ::fdopen(fd, "rb");
    if (!m_file) {
        ::close(fd);
        return false;
    }
    m_path = path;
    m_scrambled = IsScrambledCachePath(path);
    // Example: expectedTotal 0 with 1 000 000 bytes on disk sets the total to 1 000 000, so reads
    // do not wait unless a download status later reports a larger total.
    m_total = expectedTotal > 0 ? expectedTotal : BytesOnDisk();
    return true;
}

std::int64_t CAsyncFileStream::BytesOnDisk() const {
    // Measured afresh each time, without keeping a handle between
    // measurements: the writer may replace or extend the file.
    struct stat st;
    // An empty path (nothing opened yet) or a failed stat counts as zero bytes.
    if (m_path.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t CAsyncFileStream::GetSizes(std::int64_t *onDisk) {
    if (onDisk)
        *onDisk = BytesOnDisk();
    // Read calls this under the file lock, while Size and DownloadedFraction may call it from
    // other threads; m_total is atomic, so any of them may update it.
    if (m_download) {
        // A total learned after opening replaces one guessed from the size.
        std::int64_t expected = m_download->ExpectedTotalBytes();
        if (expected > 0)
            m_total = expected;
    }
    return m_total;
}

std::int64_t CAsyncFileStream::Size(std::int64_t *sizeAvailable) {
    return GetSizes(sizeAvailable);
}

HRESULT CAsyncFileStream::SetPointer(std::int64_t position) {
    std::lock_guard<std::recursive_mutex> guard(m_fileLock);
    // Positions are checked against the bytes on disk now, not the expected total, so seeking into
    // the part not yet downloaded fails at once instead of waiting; seeking to exactly the end on
    // disk is allowed.
    if (!m_file || position < 0 || position > BytesOnDisk())
        return E_FAIL;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
        return E_FAIL;
    SetStatus(kReadSatisfied);
    return S_OK;
}

bool CAsyncFileStream::DownloadEnded() {
    // Without a download status this is false, so a read for bytes that never arrive waits its
    // full bound.
    return m_download && !m_download->IsDownloadActive();
}

std::int64_t CAsyncFileStream::WaitForBytes(std::int64_t position, std::uint32_t length,
                                            std::int64_t onDisk) {
    const std::int64_t wanted = position + static_cast<std::int64_t>(length);
    // The loop runs only while the file is short of the expected total. It measures and checks the
    // stop conditions before sleeping, so with the no-wait flag set it measures once and returns.
    // It stops only when onDisk exceeds wanted: with position 1000 and length 500, a file of 1500
    // bytes keeps waiting and 1501 ends the wait.
    for (int measured = 0; onDisk < m_total;) {
        SetStatus(kReadWaiting);
        onDisk = BytesOnDisk();
        ++measured;
        if (WaitsEnded() || measured >= kWaitMeasurements || onDisk > wanted || DownloadEnded())
            break;
        std::unique_lock<std::mutex> lock(m_noWaitLock);
        // The predicate ends the sleep early on either flag, but only the graph's cancellation
        // breaks here; a set no-wait flag ends the loop at the WaitsEnded check on the next pass,
        // after one more measurement.
        if (m_noWaitChanged.wait_for(lock, std::chrono::milliseconds(kWaitStepMs),
                                     [this] { return m_noWait || m_cancelWaits; }) &&
            m_cancelWaits)
            break;
    }
    return onDisk;
}

HRESULT CAsyncFileStream::Read(std::uint8_t *buffer, std::uint32_t length, bool alignmentCheck,
                               std::uint32_t *bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    std::int64_t onDisk = BytesOnDisk();
    std::lock_guard<std::recursive_mutex> guard(m_fileLock);
    const std::int64_t total = GetSizes(nullptr);
    m_lastRequest = length;
    // A total of zero (an empty file and no known size) fails the read outright rather than
    // reporting end of data.
    if (!m_file || total == 0 || !buffer) {
        SetStatus(kReadFailed);
        return E_FAIL;
    }
    const std::int64_t position = static_cast<std::int64_t>(ftello(m_file));
    // At or past the expected total the read succeeds with zero bytes, which SyncRead turns into
    // S_FALSE.
    if (position >= total) {
        SetStatus(kReadSatisfied);
        return S_OK;
    }
    // A read that ends exactly at the bytes on disk waits too: the writer
    // may still be in the middle of that last block.
    if (position + length >= onDisk)
        onDisk = WaitForBytes(position, length, onDisk);
    // Still short after waiting while the file is incomplete: kReadWaiting lets the parser,
    // through IsDataPending, tell bytes still to come from a hard failure. Once the file reaches
    // the total, a short read goes ahead and returns what is there.
    if (position + length >= onDisk && onDisk < m_total) {
        SetStatus(kReadWaiting);
        return E_FAIL;
    }
    std::size_t got = std::fread(buffer, 1, length, m_file);
    if (got == 0) {
        // Clearing the end-of-file flag lets a later read succeed after the file has grown.
        std::clearerr(m_file);
        SetStatus(kReadFailed);
        return E_FAIL;
    }
    if (m_scrambled)
        UnscrambleCacheBytes(buffer, static_cast<std::int64_t>(got), position);
    if (bytesRead)
        *bytesRead = static_cast<std::uint32_t>(got);
    SetStatus(kReadSatisfied);
    return S_OK;
}

void CAsyncFileStream::SetNoWait(bool noWait) {
    {
        std::lock_guard<std::mutex> guard(m_noWaitLock);
        m_noWait = noWait;
    }
    // Notifying after the flag is written lets a WaitForBytes sleeper re-check its predicate and
    // wake.
    m_noWaitChanged.notify_all();
}

bool CAsyncFileStream::NoWait() const {
    std::lock_guard<std::mutex> guard(m_noWaitLock);
    return m_noWait;
}

bool CAsyncFileStream::WaitsEnded() const {
    std::lock_guard<std::mutex> guard(m_noWaitLock);
    return m_noWait || m_cancelWaits;
}

void CAsyncFileStream::SetCancelWaits(bool cancel) {
    {
        std::lock_guard<std::mutex> guard(m_noWaitLock);
        m_cancelWaits = cancel;
    }
    m_noWaitChanged.notify_all();
}

void CAsyncFileStream::SetStatus(Status status) {
    std::lock_guard<std::mutex> guard(m_statusLock);
    m_status = status;
}

CAsyncFileStream::Status CAsyncFileStream::GetStatus() const {
    std::lock_guard<std::mutex> guard(m_statusLock);
    return m_status;
}

// Example: a total of 4 000 000 with 1 000 000 on disk gives 0.25; a file on disk at or beyond the
// total gives 1.0, never more.
double CAsyncFileStream::DownloadedFraction() {
    std::int64_t onDisk = 0;
    const double total = static_cast<double>(GetSizes(&onDisk));
    if (total <= 0)
        return 0.0;
    if (static_cast<double>(onDisk) < total)
        return static_cast<double>(onDisk) / total;
    return 1.0;
}

void CAsyncFileStream::SetDownloadStatus(std::shared_ptr<IDownloadStatus> status) {
    m_download = std::move(status);
}

CFileStreamReader::CFileStreamReader(CAsyncFileStream *stream)
    : CAsyncReader("File Stream Reader", stream, StreamType()), m_fileStream(stream) {}

void CFileStreamReader::SetSubtype(const GUID &subtype) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_mt.subtype = subtype;
}

bool CFileStreamReader::IsDataPending() {
    // True only when the most recent read ended with bytes still to come.
    return m_fileStream->GetStatus() == CAsyncFileStream::kReadWaiting;
}

void CFileStreamReader::CancelWaits(bool cancel) {
    // Sets the graph's flag on the stream, leaving the player's no-wait flag as it is.
    m_fileStream->SetCancelWaits(cancel);
}
