#pragma once
// Helpers of the playback tests: test audio made with the command-line
// encoders, and runs of the qvplay tool.

#include <QString>
#include <QStringList>

#include "playback/audiooutput.h"
#include "tests/common/testutil.h"

#include <atomic>
#include <cstdint>
#include <vector>

// An output that records what the renderer writes (stereo 16-bit frames),
// with no device and no pacing.
class CRecordingOutput : public CAudioOutput {
public:
    explicit CRecordingOutput(std::vector<std::int16_t> *sink) : m_sink(sink) {}
    bool Open(int, int channels) override { return channels > 0; }
    void Close() override {}
    bool Write(const std::int16_t *frames, int count, const std::atomic<bool> &) override {
        m_sink->insert(m_sink->end(), frames, frames + count * 2);
        return true;
    }
    void Flush() override {}
    void SetPaused(bool) override {}
    std::int64_t DelayUs() override { return 0; }

private:
    std::vector<std::int16_t> *m_sink;
};

struct QvPlayResult {
    int exitCode = -1;           // -1: did not finish in time (killed)
    QStringList lines;           // standard output
    double endPositionSec = -1;  // from the "end" line, -1 without one
    QString graph;               // from the "graph" line
};

// Runs build/dist/qvplay with args; commands are written to its standard
// input at the given delays (ms after start). Killed after timeoutMs.
struct TimedCommand {
    int atMs;
    QString line;
};
QvPlayResult RunQvPlay(const QStringList &args, int timeoutMs,
                       const std::vector<TimedCommand> &commands = {});

class CMediaCoreController;

// Polls the engine until it stops or fails; every state seen in order
// (repeats folded). Gives up after timeoutMs.
std::vector<int> PollUntilEnd(CMediaCoreController &engine, int timeoutMs);

// The "pos=" value of a status line, or -1.
double PositionOf(const QString &line);
