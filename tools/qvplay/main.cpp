// qvplay: builds a graph for one audio file, plays it through the chosen
// renderer and prints the state and position every 100 ms.
//
//   qvplay [options] FILE
//     --renderer null|pulse   audio output (default: QVTUNARO_AUDIO, else pulse)
//     --graph auto|mpeg|wave|asf|midi|bass|file
//                             how the graph is built (auto: by the first bytes)
//     --expected-size N       expected total size of a file still being written
//     --volume N --balance N  in 1/100 dB
//     --start SECONDS         seek before playing
//     --engine                play through the playback engine (the player's
//                             CMediaCoreController) instead of a bare graph;
//                             FILE may be a cue sheet with --cue-track N
//     --columns K --rows R    spectrum display size (engine mode; 16 x 8)
//
// Commands on standard input, one per line: pause, play, seek SECONDS,
// volume N, balance N, stop, quit. Output lines:
//   graph <description>
//   state=<stopped|paused|running> pos=<s> dur=<s> stream=<status>
//   end pos=<s> dur=<s>          (the stream has been played to its end)
//   error: <text>                (exit status 2)
// In engine mode the status line is
//   state=<PlayerState value> pos=<s> dur=<s> download=<fraction> spectrum=<rows per column>
// and the commands take the engine's units (volume 0-100, balance -100-100).
#include "playback/asyncfilestream.h"
#include "playback/audiorenderer.h"
#include "playback/bassource.h"
#include "playback/dshowplayerwrapper.h"
#include "playback/ffmpegparser.h"
#include "playback/filtergraph.h"
#include "playback/midiparser.h"
#include "playback/spectrum.h"
#include "playback/wmdemux.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// When an option is absent its default holds: startSec -1 means no seek, expectedSize 0 also
// leaves engine mode without a known-size download, and an empty renderer leaves QVTUNARO_AUDIO as
// it is.
struct Options {
    QString path;
    std::string renderer;
    std::string graph = "auto";
    std::int64_t expectedSize = 0;
    long volume = 0;
    long balance = 0;
    double startSec = -1;
    bool engine = false;
    int cueTrack = 0;
    int columns = 16;
    int rows = 8;
};

// Commands read from standard input by a helper thread.
class CommandQueue {
public:
    void Start() {
        // The reader thread is detached and blocks in getline; it stops only at end of input.
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_lines.push_back(line);
            }
        }).detach();
    }
    // Never blocks: it returns false at once when no line is queued, so the 100 ms status loop
    // keeps running.
    bool Next(std::string *line) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_lines.empty())
            return false;
        *line = m_lines.front();
        m_lines.pop_front();
        return true;
    }

private:
    std::mutex m_lock;
    std::deque<std::string> m_lines;
};

std::string Sniff(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "file";
    // 64 bytes cover every signature checked below; a shorter file just gives a shorter head.
    QByteArray head = file.read(64);
    // Look past an ID3v2 tag (any format may carry one).
    if (head.startsWith("ID3") && head.size() >= 10) {
        const auto b = [&](int i) {
            return static_cast<qint64>(static_cast<unsigned char>(head[i]) & 0x7F);
        };
        // An ID3v2 size is four 7-bit bytes after a 10-byte header. The bytes 00 00 02 01 give 10
        // + ((2 << 7) | 1) = 267, the offset where the audio starts.
        const qint64 tagSize = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
        if (file.seek(tagSize)) {
            const QByteArray after = file.read(64);
            // If a second ID3 tag follows, or fewer than 4 bytes follow the tag, the original head
            // is kept.
            if (after.size() >= 4 && !after.startsWith("ID3"))
                head = after;
        }
    }
    const auto byte = [&](int i) {
        return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u;
    };
    // "WAVE" sits after the four-byte RIFF chunk size, at offset 8.
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return "wave";
    if (head.startsWith("MThd"))
        return "midi";
    if (byte(0) == 0x30 && byte(1) == 0x26 && byte(2) == 0xB2 && byte(3) == 0x75)
        return "asf";
    if (head.startsWith("MAC ") || head.startsWith("fLaC") || head.startsWith("TTA1") ||
        head.startsWith("wvpk"))
        return "bass";
    // An MPEG audio frame sync: 0xFF followed by a byte whose top three bits are set.
    if (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)
        return "mpeg";
    // Anything unrecognised, and a file that cannot be opened, goes to RenderFile.
    return "file";
}

bool ParseOptions(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the next argument. A flag given last gets an empty string, which the ato* calls
        // read as 0.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--renderer")
            o->renderer = value();
        else if (arg == "--graph")
            o->graph = value();
        else if (arg == "--expected-size")
            o->expectedSize = std::atoll(value().c_str());
        else if (arg == "--volume")
            o->volume = std::atol(value().c_str());
        else if (arg == "--balance")
            o->balance = std::atol(value().c_str());
        else if (arg == "--start")
            o->startSec = std::atof(value().c_str());
        else if (arg == "--engine")
            o->engine = true;
        else if (arg == "--cue-track")
            o->cueTrack = std::atoi(value().c_str());
        else if (arg == "--columns")
            o->columns = std::clamp(std::atoi(value().c_str()), 1, 512);
        else if (arg == "--rows")
            o->rows = std::clamp(std::atoi(value().c_str()), 1, 100);
        else if (!arg.empty() && arg[0] != '-')
            o->path = QString::fromLocal8Bit(argv[i]);
        else
            return false;
    }
    // Fails on any unknown option that starts with '-', or when no file was named.
    return !o->path.isEmpty();
}

// Connects reader -> parser and renders the parser's first output.
HRESULT BuildParserGraph(CFilterGraph &graph, const FilterPtr &reader, const FilterPtr &parser) {
    HRESULT hr = graph.AddFilter(reader);
    if (SUCCEEDED(hr))
        hr = graph.AddFilter(parser);
    if (SUCCEEDED(hr))
        hr = graph.ConnectDirect(reader->GetPin(0), parser->GetPin(0));
    if (SUCCEEDED(hr))
        hr = graph.Render(parser->GetPin(1));
    // The filters are removed so that BuildGraph's RenderFile fallback does not start from a
    // half-built graph.
    if (FAILED(hr)) {
        graph.RemoveFilter(parser);
        graph.RemoveFilter(reader);
    }
    return hr;
}

HRESULT BuildGraph(CFilterGraph &graph, CAsyncFileStream &stream, const Options &o,
                   std::string *how) {
    *how = o.graph == "auto" ? Sniff(o.path) : o.graph;
    auto reader = std::make_shared<CFileStreamReader>(&stream);
    FilterPtr parser;
    if (*how == "mpeg") {
        parser = CreateMpegAudioSplitter();
    } else if (*how == "wave") {
        reader->SetSubtype(MEDIASUBTYPE_WAVE);
        parser = CreateWaveParser();
    } else if (*how == "asf") {
        reader->SetSubtype(MEDIASUBTYPE_Asf);
        // The demux is created from the application's directory; on failure parser stays null and
        // the file falls back to RenderFile.
        if (FAILED(CreateWindowsMediaDemux(QCoreApplication::applicationDirPath() + "/", &parser)))
            parser = nullptr;
    } else if (*how == "midi") {
        reader->SetSubtype(MEDIATYPE_Midi);
        parser = CreateMidiParser();
    } else if (*how == "bass") {
        // This source does not use the reader or a parser; it loads the path itself. On any
        // failure it is removed, and the file falls back to RenderFile.
        auto source =
            std::make_shared<CBassSource>(QCoreApplication::applicationDirPath() + "/codecs/");
        HRESULT hr = graph.AddFilter(source, "bass source");
        if (SUCCEEDED(hr))
            hr = source->Load(o.path, nullptr);
        if (SUCCEEDED(hr))
            hr = graph.Render(source->GetPin(0));
        if (SUCCEEDED(hr))
            return hr;
        graph.RemoveFilter(source);
    }
    if (parser) {
        // Like the player: while the graph is built, probing reads never wait
        // for bytes that are still being downloaded.
        stream.SetNoWait(true);
        HRESULT hr = BuildParserGraph(graph, reader, parser);
        // Turned off again whatever the result, so later playback reads wait for bytes still being
        // written.
        stream.SetNoWait(false);
        if (SUCCEEDED(hr))
            return hr;
    }
    *how += "->file";
    // Last resort; how then reads, for example, "mpeg->file" when the MPEG graph failed or "file"
    // after sniffing.
    return graph.RenderFile(o.path);
}

const char *StateName(FILTER_STATE s) {
    return s == State_Running ? "running" : s == State_Paused ? "paused" : "stopped";
}

double Seconds(REFERENCE_TIME t) {
    return static_cast<double>(t) / kUnitsPerSecond;
}

void Seek(CFilterGraph &graph, CAsyncFileStream &stream, double seconds) {
    REFERENCE_TIME target = static_cast<REFERENCE_TIME>(seconds * kUnitsPerSecond);
    // A read waiting for download data returns at once while seeking.
    stream.SetNoWait(true);
    HRESULT hr = graph.SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                    AM_SEEKING_NoPositioning);
    // Restored right after the seek, so reads during playback wait for data again.
    stream.SetNoWait(false);
    if (FAILED(hr))
        std::printf("seek failed %08X\n", static_cast<unsigned>(hr));
}

// The download of a file still being written, as far as the tool knows it.
class CKnownSizeDownload : public IDownloadStatus {
public:
    explicit CKnownSizeDownload(std::int64_t total) : m_total(total) {}
    std::int64_t ExpectedTotalBytes() override { return m_total; }
    // Reports the download as active for the object's whole life, with m_total as the expected
    // size.
    bool IsDownloadActive() override { return true; }

private:
    std::int64_t m_total;
};

// The rows each spectrum column lights, as the main window would draw them.
std::string SpectrumColumns(CMediaCoreController &engine, int columns, int rows) {
    // Every column starts at kSpectrumNoLevel; a column that no channel raises prints as 0.
    std::vector<int> levels(static_cast<size_t>(columns), kSpectrumNoLevel);
    std::vector<float> values(kSpectrumValues);
    const int channels = engine.GetChannelCount();
    for (int channel = 0; channel < channels; ++channel) {
        // A channel whose data cannot be read is skipped, and the other channels still count.
        if (!engine.GetSpectrumData(values.data(), kSpectrumValues, channel))
            continue;
        AccumulateSpectrumLevels(values, channel, channels, levels);
    }
    std::string text;
    for (int level : levels) {
        if (!text.empty())
            text += ',';
        text += std::to_string(level == kSpectrumNoLevel ? 0 : SpectrumRows(level, rows));
    }
    return text;
}

int RunEngine(const Options &o) {
    DownloadStatusSource downloads;
    // Without --expected-size the default-constructed source is passed on unchanged.
    if (o.expectedSize > 0) {
        const std::int64_t total = o.expectedSize;
        downloads = [total](const QString &) {
            return std::make_shared<CKnownSizeDownload>(total);
        };
    }
    CDShowPlayerWrapper engine(downloads, QCoreApplication::applicationDirPath() + "/");
    CMediaCoreController &core = engine;
    // On failure it exits with status 2 and prints the engine's state as a number.
    if (!core.Open(o.path, o.cueTrack)) {
        std::printf("error: cannot play %s (state %d)\n", o.path.toLocal8Bit().constData(),
                    static_cast<int>(core.GetState()));
        return 2;
    }
    std::printf("graph engine\n");
    // --volume is given in 1/100 dB in both modes; GraphLevelToVolume turns it into the engine's
    // scale. Commands read later are passed on unconverted.
    core.SetVolume(GraphLevelToVolume(static_cast<int>(o.volume)), true);
    if (o.startSec >= 0)
        core.SetPosition(o.startSec);
    core.Play();

    CommandQueue commands;
    commands.Start();
    for (;;) {
        std::string line;
        while (commands.Next(&line)) {
            if (line == "pause")
                core.PlayPause(true);
            else if (line == "play")
                core.Play();
            else if (line.rfind("seek ", 0) == 0)
                std::printf("seek %s\n",
                            core.SetPosition(std::atof(line.c_str() + 5)) ? "ok" : "refused");
            else if (line.rfind("volume ", 0) == 0)
                core.SetVolume(std::atoi(line.c_str() + 7), true);
            else if (line.rfind("balance ", 0) == 0)
                core.SetBalance(std::atoi(line.c_str() + 8));
            else if (line == "stop")
                core.Stop();
            else if (line == "quit") {
                core.Stop();
                std::printf("quit\n");
                return 0;
            }
        }
        const PlayerState state = core.GetState();
        // This also ends the loop after the "stop" command, because the next poll sees Stopped. An
        // Error state exits with status 2.
        if (state == Stopped || state == Error) {
            std::printf("end state=%d pos=%.3f dur=%.3f\n", static_cast<int>(state),
                        core.GetPosition(), core.GetDuration());
            return state == Error ? 2 : 0;
        }
        std::printf("state=%d pos=%.3f dur=%.3f download=%.3f spectrum=%s\n",
                    static_cast<int>(state), core.GetPosition(), core.GetDuration(),
                    core.GetDownloadProgress(), SpectrumColumns(core, o.columns, o.rows).c_str());
        // One status line about every 100 ms, plus the time spent reading it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: qvplay [--renderer null|pulse] [--graph KIND] [--expected-size N] "
                     "[--volume N] [--balance N] [--start S] [--engine [--cue-track N]] FILE\n");
        return 1;
    }
    // Set before the graph or the engine is built; any other value leaves the environment as it
    // is.
    if (o.renderer == "null")
        setenv("QVTUNARO_AUDIO", "null", 1);
    else if (o.renderer == "pulse")
        setenv("QVTUNARO_AUDIO", "pulse", 1);
    // Line buffering sends each status line through a pipe as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (o.engine)
        return RunEngine(o);

    CAsyncFileStream stream;  // outlives the graph below
    // The stream opens before the graph, so the graph's readers can use it.
    if (!stream.OpenStream(o.expectedSize, o.path)) {
        std::printf("error: cannot open %s\n", o.path.toLocal8Bit().constData());
        return 2;
    }
    CFilterGraph graph;
    std::string how;
    HRESULT hr = BuildGraph(graph, stream, o, &how);
    if (FAILED(hr)) {
        std::printf("error: no graph for this file (%08X)\n", static_cast<unsigned>(hr));
        return 2;
    }
    std::printf("graph %s\n", how.c_str());
    // The raw 1/100 dB values go straight to the graph in this mode.
    graph.put_Volume(o.volume);
    graph.put_Balance(o.balance);
    if (o.startSec >= 0)
        Seek(graph, stream, o.startSec);
    graph.Run();

    CommandQueue commands;
    commands.Start();
    for (;;) {
        std::string line;
        while (commands.Next(&line)) {
            if (line == "pause") {
                graph.Pause();
            } else if (line == "play") {
                graph.Run();
            } else if (line.rfind("seek ", 0) == 0) {
                Seek(graph, stream, std::atof(line.c_str() + 5));
            } else if (line.rfind("volume ", 0) == 0) {
                graph.put_Volume(std::atol(line.c_str() + 7));
            } else if (line.rfind("balance ", 0) == 0) {
                graph.put_Balance(std::atol(line.c_str() + 8));
            } else if (line == "stop") {
                // NoWait is set first, so a read blocked on bytes still being downloaded returns
                // and Stop is not held up. Unlike "quit", the loop keeps running and reports the
                // stopped state.
                stream.SetNoWait(true);
                graph.Stop();
            } else if (line == "quit") {
                stream.SetNoWait(true);
                graph.Stop();
                std::printf("quit\n");
                return 0;
            }
        }
        FILTER_STATE state = State_Stopped;
        // Waits at most 10 ms for a pending state change; state stays Stopped if the call fails.
        graph.GetState(10, &state);
        REFERENCE_TIME position = 0, duration = 0;
        graph.GetCurrentPosition(&position);
        graph.GetDuration(&duration);
        // Checked before the status line is printed, so the last pass prints the end line instead
        // and exits with 0.
        if (graph.IsComplete()) {
            std::printf("end pos=%.3f dur=%.3f\n", Seconds(position), Seconds(duration));
            stream.SetNoWait(true);
            graph.Stop();
            return 0;
        }
        std::printf("state=%s pos=%.3f dur=%.3f stream=%d\n", StateName(state), Seconds(position),
                    Seconds(duration), static_cast<int>(stream.GetStatus()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
