#pragma once
// The byte source of the graphs: a local file that another process may still
// be writing (an online track being downloaded). Reads wait a bounded time
// for bytes that have not arrived, the stream reports how far the download
// has come, and cached ".idx" files are unscrambled as they are read.

#include "playback/asyncreader.h"

#include <QString>

#include <condition_variable>
#include <cstdio>
#include <memory>

// What the stream may ask about the download that fills its file. The
// download bridge is adapted to it; without one, the expected size given to
// OpenStream is all the stream knows. Called from the reading thread.
class IDownloadStatus {
public:
    virtual ~IDownloadStatus() = default;
    // The size the finished file will have; <= 0 when not known yet.
    virtual std::int64_t ExpectedTotalBytes() = 0;
    // False once the download has ended (finished or failed): no more bytes
    // will come, so a read need not wait for them.
    virtual bool IsDownloadActive() = 0;
};

class CAsyncFileStream : public CAsyncStream {
public:
    // Status of the last read.
    enum Status { kReadSatisfied = 0, kReadWaiting = 1, kReadFailed = 2 };
    // Longest wait of one read: 51 measurements 200 ms apart (about 10 s).
    static constexpr int kWaitMeasurements = 51;
    static constexpr int kWaitStepMs = 200;

    CAsyncFileStream();
    ~CAsyncFileStream() override;

    // Opens the file read-only (the writer may keep writing). The expected
    // total is expectedTotal when positive, otherwise the current size.
    bool OpenStream(std::int64_t expectedTotal, const QString &path);
    bool IsOpen() const { return m_file != nullptr; }

    HRESULT SetPointer(std::int64_t position) override;
    HRESULT Read(std::uint8_t *buffer, std::uint32_t length, bool alignmentCheck,
                 std::uint32_t *bytesRead) override;
    std::int64_t Size(std::int64_t *sizeAvailable = nullptr) override;
    std::uint32_t Alignment() override { return 1; }
    void Lock() override { m_fileLock.lock(); }
    void Unlock() override { m_fileLock.unlock(); }
    // Expected total size; onDisk (optional) receives the bytes on disk now.
    virtual std::int64_t GetSizes(std::int64_t *onDisk);

    // With the flag set, a read that lacks bytes returns at once; setting it
    // also wakes a read that is waiting. Any thread.
    void SetNoWait(bool noWait);
    bool NoWait() const;
    // Like the no-wait flag, but owned by the graph (the reader sets it
    // while its parser stops or seeks), so it never undoes the player's flag.
    void SetCancelWaits(bool cancel);
    Status GetStatus() const;
    // Bytes on disk / expected total: 0 when the total is unknown, 1 once
    // complete.
    double DownloadedFraction();
    // Optional: the download that fills the file (set before reading).
    void SetDownloadStatus(std::shared_ptr<IDownloadStatus> status);

private:
    std::int64_t BytesOnDisk() const;
    void SetStatus(Status status);
    bool DownloadEnded();
    // The no-wait flag or the graph's cancellation is set.
    bool WaitsEnded() const;
    // Waits while the download has not yet written the bytes up to
    // position + length: measures the file again every kWaitStepMs, at most
    // kWaitMeasurements times (once with the no-wait flag), and stops early
    // when the download ends or the graph cancels. Returns the last measured
    // bytes on disk. Called with the file lock held (only the reading thread
    // waits).
    std::int64_t WaitForBytes(std::int64_t position, std::uint32_t length, std::int64_t onDisk);

    // Guarded by m_fileLock (and written only by OpenStream).
    std::FILE *m_file = nullptr;
    QString m_path;
    bool m_scrambled = false;
    std::recursive_mutex m_fileLock;
    std::atomic<std::int64_t> m_total{0};
    std::atomic<std::uint32_t> m_lastRequest{0};

    mutable std::mutex m_statusLock;
    Status m_status = kReadSatisfied;  // guarded by m_statusLock

    mutable std::mutex m_noWaitLock;
    std::condition_variable m_noWaitChanged;
    bool m_noWait = false;       // guarded by m_noWaitLock
    bool m_cancelWaits = false;  // guarded by m_noWaitLock

    std::shared_ptr<IDownloadStatus> m_download;  // set before reading starts
};

// The source filter over a CAsyncFileStream (which it does not own): output
// type MEDIATYPE_Stream with a subtype chosen per file kind.
class CFileStreamReader : public CAsyncReader {
public:
    explicit CFileStreamReader(CAsyncFileStream *stream);
    // Sets the output subtype (GUID_NULL: any); only while unconnected.
    void SetSubtype(const GUID &subtype);
    bool IsDataPending() override;
    void CancelWaits(bool cancel) override;

private:
    CAsyncFileStream *m_fileStream;
};
