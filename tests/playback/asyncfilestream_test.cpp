// The progressive file stream: bounded waits for bytes still being written,
// the no-wait flag, status, downloaded fraction and ".idx" unscrambling,
// and a graph that plays a file while it grows.
#include "playback/asyncfilestream.h"
#include "net/cachescramble.h"
#include "playback/ffmpegparser.h"
#include "playback/filtergraph.h"
#include "tests/common/testutil.h"
#include "tests/playback/playbacktestutil.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

struct ReadOutcome {
    HRESULT hr;
    std::uint32_t got;
    CAsyncFileStream::Status status;
    qint64 elapsedMs;
};

ReadOutcome ReadAt(CAsyncFileStream &stream, std::int64_t position, std::uint32_t length) {
    std::vector<std::uint8_t> buffer(length);
    QElapsedTimer timer;
    timer.start();
    ReadOutcome r{};
    stream.Lock();
    r.hr = stream.SetPointer(position);
    if (SUCCEEDED(r.hr))
        r.hr = stream.Read(buffer.data(), length, false, &r.got);
    stream.Unlock();
    r.status = stream.GetStatus();
    r.elapsedMs = timer.elapsed();
    return r;
}

void AppendBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

class CEndedDownload : public IDownloadStatus {
public:
    std::int64_t ExpectedTotalBytes() override { return 0; }
    bool IsDownloadActive() override { return false; }
};

// A download still running. A waiting read asks it once per measurement,
// so the count of questions shows when a read is waiting.
class CRunningDownload : public IDownloadStatus {
public:
    explicit CRunningDownload(std::int64_t total) : m_total(total) {}
    std::int64_t ExpectedTotalBytes() override { return m_total; }
    bool IsDownloadActive() override {
        ++questions;
        return true;
    }
    std::atomic<int> questions{0};

private:
    std::int64_t m_total;
};

// How long a read may wait for missing bytes before it gives up. A read
// that returns well within it was not left to time out.
constexpr qint64 kFullWaitMs =
    qint64(CAsyncFileStream::kWaitMeasurements) * CAsyncFileStream::kWaitStepMs;
constexpr qint64 kAtOnceMs = kFullWaitMs / 2;

// Reads on a thread of its own; Wait() returns its outcome.
class BackgroundRead {
public:
    BackgroundRead(CAsyncFileStream &stream, std::int64_t position, std::uint32_t length)
        : m_thread([this, &stream, position, length] {
              m_outcome = ReadAt(stream, position, length);
              m_done = true;
          }) {}
    ~BackgroundRead() {
        if (m_thread.joinable())
            m_thread.join();
    }
    ReadOutcome Wait() {
        m_thread.join();
        return m_outcome;
    }
    bool Done() const { return m_done; }

private:
    ReadOutcome m_outcome{};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

}  // namespace

TEST(AsyncFileStream, ReadsWaitOnlyWhereBytesAreMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("part.bin");
    ASSERT_TRUE(WriteFileBytes(path, Pattern(1000)));
    CAsyncFileStream stream;
    ASSERT_TRUE(stream.OpenStream(4000, path));
    EXPECT_DOUBLE_EQ(stream.DownloadedFraction(), 0.25);
    std::int64_t onDisk = 0;
    EXPECT_EQ(stream.GetSizes(&onDisk), 4000);
    EXPECT_EQ(onDisk, 1000);

    stream.SetNoWait(true);
    struct Case {
        std::int64_t position;
        std::uint32_t length;
        HRESULT hr;
        std::uint32_t got;
        CAsyncFileStream::Status status;
    };
    const Case cases[] = {
        {0, 500, S_OK, 500, CAsyncFileStream::kReadSatisfied},
        {500, 500, E_FAIL, 0, CAsyncFileStream::kReadWaiting},  // ends exactly at the bytes on disk
        {900, 400, E_FAIL, 0, CAsyncFileStream::kReadWaiting},
        {1001, 10, E_FAIL, 0,
         CAsyncFileStream::kReadSatisfied},  // pointer beyond the bytes on disk
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        ReadOutcome r = ReadAt(stream, c.position, c.length);
        EXPECT_EQ(r.hr, c.hr);
        EXPECT_EQ(r.got, c.got);
        if (c.position <= 1000) {
            EXPECT_EQ(r.status, c.status);
        }
        EXPECT_LT(r.elapsedMs, kAtOnceMs);  // no-wait: not left to time out
    }

    // Without the flag a blocked read returns once the bytes arrive.
    stream.SetNoWait(false);
    auto download = std::make_shared<CRunningDownload>(4000);
    stream.SetDownloadStatus(download);
    {
        BackgroundRead read(stream, 900, 400);
        ASSERT_TRUE(WaitFor([&] { return download->questions >= 2; }, 15000));
        EXPECT_FALSE(read.Done());
        AppendBytes(path, Pattern(3000).mid(1000));
        const ReadOutcome r = read.Wait();
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.got, 400u);
        EXPECT_LT(r.elapsedMs, kAtOnceMs);
    }
    EXPECT_DOUBLE_EQ(stream.DownloadedFraction(), 0.75);

    // A waiting read is released by setting the flag from another thread.
    {
        download->questions = 0;
        BackgroundRead read(stream, 2900, 500);
        ASSERT_TRUE(WaitFor([&] { return download->questions >= 2; }, 15000));
        stream.SetNoWait(true);
        const ReadOutcome r = read.Wait();
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(r.status, CAsyncFileStream::kReadWaiting);
        EXPECT_LT(r.elapsedMs, kAtOnceMs);
    }

    // Complete: the last read is short and the end reads 0 bytes.
    AppendBytes(path, Pattern(4000).mid(3000));
    EXPECT_DOUBLE_EQ(stream.DownloadedFraction(), 1.0);
    ReadOutcome r = ReadAt(stream, 3900, 500);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.got, 100u);
    r = ReadAt(stream, 4000, 10);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.got, 0u);
}

TEST(AsyncFileStream, EndedDownloadEmptyFileAndScrambledCache) {
    QTemporaryDir dir;
    // The download has ended short of its size: no wait for bytes that will
    // never come.
    const QString part = dir.filePath("short.bin");
    ASSERT_TRUE(WriteFileBytes(part, Pattern(100)));
    CAsyncFileStream stream;
    ASSERT_TRUE(stream.OpenStream(5000, part));
    stream.SetDownloadStatus(std::make_shared<CEndedDownload>());
    ReadOutcome r = ReadAt(stream, 50, 100);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_LT(r.elapsedMs, kAtOnceMs);

    // An empty file with no expected size: reads fail, the status says so.
    const QString empty = dir.filePath("empty.bin");
    ASSERT_TRUE(WriteFileBytes(empty, QByteArray()));
    CAsyncFileStream emptyStream;
    ASSERT_TRUE(emptyStream.OpenStream(0, empty));
    r = ReadAt(emptyStream, 0, 10);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.status, CAsyncFileStream::kReadFailed);
    EXPECT_DOUBLE_EQ(emptyStream.DownloadedFraction(), 0.0);
    CAsyncFileStream missing;
    EXPECT_FALSE(missing.OpenStream(0, dir.filePath("missing.bin")));

    // ".idx": bytes come back unscrambled, whatever the read offset.
    const QByteArray plain = Pattern(777);
    QByteArray scrambled = plain;
    UnscrambleCacheBytes(scrambled.data(), scrambled.size(), 0);
    const QString idx = dir.filePath("track.idx");
    ASSERT_TRUE(WriteFileBytes(idx, scrambled));
    CAsyncFileStream cache;
    ASSERT_TRUE(cache.OpenStream(0, idx));
    for (std::int64_t offset : {0, 1, 3, 501}) {
        std::vector<std::uint8_t> buffer(200);
        std::uint32_t got = 0;
        cache.Lock();
        ASSERT_EQ(cache.SetPointer(offset), S_OK);
        ASSERT_EQ(cache.Read(buffer.data(), 200, false, &got), S_OK);
        cache.Unlock();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(buffer.data()), static_cast<int>(got)),
                  plain.mid(static_cast<int>(offset), static_cast<int>(got)));
    }
}

TEST(AsyncFileStream, GraphPlaysFileWhileItGrows) {
    QTemporaryDir dir;
    const QString source = dir.filePath("tone.mp3");
    ASSERT_TRUE(MakeTone(source, 3.0));
    const QByteArray whole = ReadFileBytes(source);  // about 48 KB, 16 KB/s
    const QString growing = dir.filePath("growing.mp3");
    ASSERT_TRUE(WriteFileBytes(growing, whole.left(12000)));

    // The writer appends at about 24 KB/s, a little faster than playback.
    std::atomic<bool> stopWriter{false};
    std::thread writer([&] {
        for (int offset = 12000; offset < whole.size() && !stopWriter; offset += 2400) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            AppendBytes(growing, whole.mid(offset, 2400));
        }
    });
    CAsyncFileStream stream;
    ASSERT_TRUE(stream.OpenStream(whole.size(), growing));
    CFilterGraph graph;
    auto reader = std::make_shared<CFileStreamReader>(&stream);
    FilterPtr splitter = CreateMpegAudioSplitter();
    graph.AddFilter(reader);
    graph.AddFilter(splitter);
    stream.SetNoWait(true);
    ASSERT_EQ(graph.ConnectDirect(reader->GetPin(0), splitter->GetPin(0)), S_OK);
    ASSERT_EQ(graph.Render(splitter->GetPin(1)), S_OK);
    stream.SetNoWait(false);
    EXPECT_LT(stream.DownloadedFraction(), 0.5);
    ASSERT_EQ(graph.Run(), S_OK);
    const bool ended = WaitFor([&] { return graph.IsComplete(); }, 60000);
    stopWriter = true;
    writer.join();
    ASSERT_TRUE(ended);
    REFERENCE_TIME duration = 0;
    graph.GetDuration(&duration);
    EXPECT_NEAR(duration / 1e7, 3.0, 0.1);
    EXPECT_DOUBLE_EQ(stream.DownloadedFraction(), 1.0);
    graph.Stop();
}

TEST(AsyncFileStream, StopAndSeekDoNotWaitForAStalledDownload) {
    QTemporaryDir dir;
    const QString source = dir.filePath("tone.mp3");
    ASSERT_TRUE(MakeTone(source, 4.0));
    const QByteArray whole = ReadFileBytes(source);
    const QString stalled = dir.filePath("stalled.mp3");
    ASSERT_TRUE(WriteFileBytes(stalled, whole.left(whole.size() / 3)));
    // qvplay seeks and stops with the no-wait flag set, as the player does.
    QvPlayResult r =
        RunQvPlay({"--renderer", "null", "--expected-size", QString::number(whole.size()), stalled},
                  12000, {{2500, "seek 0.5"}, {3500, "quit"}});
    EXPECT_EQ(r.exitCode, 0);
    bool sawWaiting = false;
    for (const QString &line : r.lines)
        sawWaiting = sawWaiting || line.endsWith("stream=1");
    EXPECT_TRUE(sawWaiting);
}

TEST(AsyncFileStream, GraphStopsAtOnceWhileAReadWaitsForData) {
    // The player sets the no-wait flag before stopping; the graph must not
    // hang even without it.
    QTemporaryDir dir;
    const QString source = dir.filePath("tone.mp3");
    ASSERT_TRUE(MakeTone(source, 4.0));
    const QByteArray whole = ReadFileBytes(source);
    const QString stalled = dir.filePath("stalled.mp3");
    ASSERT_TRUE(WriteFileBytes(stalled, whole.left(whole.size() / 4)));
    CAsyncFileStream stream;
    ASSERT_TRUE(stream.OpenStream(whole.size(), stalled));
    auto download = std::make_shared<CRunningDownload>(whole.size());
    stream.SetDownloadStatus(download);
    CFilterGraph graph;
    auto reader = std::make_shared<CFileStreamReader>(&stream);
    FilterPtr splitter = CreateMpegAudioSplitter();
    graph.AddFilter(reader);
    graph.AddFilter(splitter);
    stream.SetNoWait(true);  // as the player builds graphs
    ASSERT_EQ(graph.ConnectDirect(reader->GetPin(0), splitter->GetPin(0)), S_OK);
    ASSERT_EQ(graph.Render(splitter->GetPin(1)), S_OK);
    stream.SetNoWait(false);
    // The second of audio on disk is parsed in a moment; then the parser's
    // read waits for the rest.
    download->questions = 0;
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return download->questions >= 2; }, 15000));

    QElapsedTimer timer;
    timer.start();
    REFERENCE_TIME target = 2000000;
    ASSERT_EQ(graph.SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_LT(timer.elapsed(), kAtOnceMs);
    // After the seek a read waits again.
    download->questions = 0;
    ASSERT_TRUE(WaitFor([&] { return download->questions >= 2; }, 15000));
    timer.restart();
    ASSERT_EQ(graph.Stop(), S_OK);
    EXPECT_LT(timer.elapsed(), kAtOnceMs);
    EXPECT_FALSE(stream.NoWait());  // the player's flag is left alone
}
