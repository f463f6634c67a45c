/*
 * Plays one audio file or cue-sheet track through a filter graph for a caller that polls it. Open
 * rebuilds everything through Reset, resolves a cue track to its file and time span, opens an
 * asynchronous file stream that can follow a download, builds a graph suited to the detected file
 * kind and splices a wave-data tap in front of the PCM renderer. GetState is where the end of a
 * track and download buffering are noticed: it pauses the graph while data is short and resumes
 * once enough has arrived. Times are read in milliseconds and, for cue tracks, shifted and clipped
 * to the track's span.
 */
#include "playback/dshowplayerwrapper.h"

#include "library/cuesheet.h"
#include "library/filekind.h"
#include "net/downloadbridge.h"
#include "playback/audiodecoder.h"
#include "playback/bassource.h"
#include "playback/ffmpegparser.h"
#include "playback/midiparser.h"
#include "playback/spectrum.h"
#include "playback/wmdemux.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Wait passed to the graph's GetState, in milliseconds.
constexpr int kStateTimeoutMs = 10;
// Bytes a buffering file must hold before playback may resume.
constexpr std::int64_t kResumeBytes = 32768;
// Playback resumes (and seeks must stay) this far inside what has arrived.
constexpr double kAheadMs = 5000.0;
// The same five seconds in the graph's time units (ms × 10,000), used by SetPosition.
constexpr double kAheadUnits = 5.0e7;
// Closer than this (1 ms) to the current position, a seek is not issued.
constexpr double kSamePositionUnits = 1.0e4;

// Tolerance for comparing times and fractions held as doubles.
bool NearZero(double v) {
    return std::fabs(v) <= 1e-6;
}

// Absolute and cleaned, so relative paths and paths with "." or ".." name the same file as the
// bridge's form.
QString NormalPath(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

CDownloadBridgeStatus::CDownloadBridgeStatus(const CDownloadBridge *bridge, const QString &path)
    : m_bridge(bridge), m_path(NormalPath(path)) {}

// An empty status path never matches, so an idle bridge is never taken for this file.
bool CDownloadBridgeStatus::IsThisFile(const QString &statusPath) const {
    return !statusPath.isEmpty() && NormalPath(statusPath) == m_path;
}

// Zero means unknown: no bridge, a download of another file, or a size not yet reported.
std::int64_t CDownloadBridgeStatus::ExpectedTotalBytes() {
    if (!m_bridge)
        return 0;
    const DownloadStatus status = m_bridge->Status();
    if (!IsThisFile(status.statusText))
        return 0;
    return status.size > 0 ? status.size : 0;
}

// Only a download in the downloading state and for this same file counts as active.
bool CDownloadBridgeStatus::IsDownloadActive() {
    if (!m_bridge)
        return false;
    const DownloadStatus status = m_bridge->Status();
    return status.state == FetchStateDownloading && IsThisFile(status.statusText);
}

// The factory makes a status object per opened file; without a bridge it yields null and files are
// read without download tracking. The default program folder keeps a trailing "/" because
// BuildBassGraph appends "codecs/" to it.
CDShowPlayerWrapper::CDShowPlayerWrapper(const CDownloadBridge *bridge, const QString &programDir)
    : m_downloads([bridge](const QString &path) -> std::shared_ptr<IDownloadStatus> {
          if (!bridge)
              return nullptr;
          return std::make_shared<CDownloadBridgeStatus>(bridge, path);
      }),
      m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() + "/"
                                        : programDir) {}

// The program folder is used as given, with no default, so it must end with a separator for
// BuildBassGraph.
CDShowPlayerWrapper::CDShowPlayerWrapper(DownloadStatusSource downloads, const QString &programDir)
    : m_downloads(std::move(downloads)), m_programDir(programDir) {}

CDShowPlayerWrapper::~CDShowPlayerWrapper() {
    Uninitialize();
}

// ---------------------------------------------------------------- lifecycle

bool CDShowPlayerWrapper::Initialize() {
    // Clears the state a previous track left before a new graph is made. The splitter and the
    // Windows Media demuxer are required; without either, Initialize fails and m_initialized stays
    // false.
    ResetCueSpan();
    m_state = Closed;
    m_buffering = false;
    m_bufferingPolls = 0;
    m_waveSlice = 0;

    m_graph = std::make_unique<CFilterGraph>();
    m_splitter = CreateMpegAudioSplitter();
    if (!m_splitter)
        return false;
    FilterPtr demux;
    if (FAILED(CreateWindowsMediaDemux(m_programDir, &demux)) || !demux)
        return false;
    m_demux = demux;
    // Optional decoders and parsers: a missing one is left empty and the
    // graph choices fall back without it.
    m_wmaDecoder = CreateWmaDecoder();
    m_mp3Decoder = CreateMp3Decoder();
    m_layer3Decoder = CreateMp3Decoder();
    m_waveParser = CreateWaveParser();
    m_midiParser = CreateMidiParser();
    m_initialized = true;
    return true;
}

bool CDShowPlayerWrapper::Close() {
    return Uninitialize();
}

// Every Open goes through here, so each track gets a new graph and new filter objects.
bool CDShowPlayerWrapper::Reset() {
    Close();
    return Initialize();
}

// Stopping first lets the graph halt with all its filters in place; filters are then removed
// before the graph and the objects are released.
bool CDShowPlayerWrapper::Uninitialize() {
    Stop();
    ResetCueSpan();
    if (m_graph) {
        for (const FilterPtr &filter : m_graph->EnumFilters())
            m_graph->RemoveFilter(filter);
    }
    m_initialized = false;
    m_state = Closed;
    m_graph.reset();
    ReleaseObjects();
    return true;
}

// m_reader holds a raw pointer to m_stream, so it must be released before the stream.
void CDShowPlayerWrapper::ReleaseObjects() {
    // The reader reads the stream: it goes first.
    m_reader.reset();
    m_bassSource.reset();
    m_tap.reset();
    m_stream.reset();
    m_splitter.reset();
    m_demux.reset();
    m_wmaDecoder.reset();
    m_mp3Decoder.reset();
    m_layer3Decoder.reset();
    m_waveParser.reset();
    m_midiParser.reset();
}

// False when there is no graph or GetState fails within kStateTimeoutMs, so callers treat that as
// an unknown state.
bool CDShowPlayerWrapper::GraphState(FILTER_STATE *state) {
    return m_graph && SUCCEEDED(m_graph->GetState(kStateTimeoutMs, state));
}

// ---------------------------------------------------------------- running

bool CDShowPlayerWrapper::Play() {
    return PlayPause(false);
}

bool CDShowPlayerWrapper::PlayPause(bool pause) {
    if (!m_initialized || !m_graph)
        return false;
    if (pause) {
        if (FAILED(m_graph->Pause()))
            return false;
        m_state = Paused;
        return true;
    }
    // The stored volume is forced onto the graph before it runs, because SetVolume without force
    // does nothing while the volume reads as zero.
    SetVolume(m_volume, true);
    if (FAILED(m_graph->Run()))
        return false;
    m_state = Playing;
    return true;
}

bool CDShowPlayerWrapper::TogglePause() {
    // Only a running graph is paused; a paused, stopped or unreadable one is started through Play.
    FILTER_STATE state = State_Stopped;
    if (GraphState(&state) && state == State_Running)
        return PlayPause(true);
    return Play();
}

bool CDShowPlayerWrapper::Stop() {
    if (!m_initialized || !m_graph)
        return false;
    // A read waiting for download data returns at once; the flag stays set
    // until the next Open makes a new stream.
    if (m_stream)
        m_stream->SetNoWait(true);
    // A stopped track is no longer buffering; a later Play starts afresh.
    if (m_tap)
        m_tap->SetBuffering(false);
    m_buffering = false;
    m_bufferingPolls = 0;
    FILTER_STATE state = State_Stopped;
    if (GraphState(&state)) {
        if (state == State_Stopped) {
            m_state = Stopped;
            return true;
        }
        // A paused graph is set running before the Stop below; the tap is flagged as stopping for
        // as long as that Stop takes.
        if (state == State_Paused)
            m_graph->Run();
    }
    if (m_tap)
        m_tap->SetStopping(true);
    if (FAILED(m_graph->Stop()))
        return false;
    if (m_tap)
        m_tap->SetStopping(false);
    m_state = Stopped;
    return true;
}

// Any exception from opening or starting becomes a plain false. SetPosition(0) right after opening
// sends no seek, since the graph already stands at 0.
bool CDShowPlayerWrapper::OpenAndPlay(const QString &path, int cueTrack) {
    try {
        if (!Open(path, cueTrack))
            return false;
        SetPosition(0);
        return Play();
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- opening

bool CDShowPlayerWrapper::Open(const QString &path, int cueTrack) {
    if (!Reset()) {
        m_state = Error;
        return false;
    }
    QString file = path;
    // A cue sheet must be readable and cueTrack at least 1; the track then supplies the file to
    // play and the span GetTimeMs clips to.
    if (IsCueSheet(path)) {
        CueSheet sheet;
        std::optional<TagInfo> track;
        if (cueTrack > 0 && ReadCueSheet(path, sheet))
            track = CueTrack(sheet, cueTrack);
        if (!track) {
            m_state = Error;
            return false;
        }
        file = track->filePath;
        m_cueStartSec = track->startSec;
        m_cueEndSec = track->endSec;
    }

    // A new track starts from a limiter no earlier passage has lowered.
    m_equalizer.ResetLimiter();
    m_stream = std::make_unique<CAsyncFileStream>();
    std::shared_ptr<IDownloadStatus> download = m_downloads ? m_downloads(file) : nullptr;
    // Zero when no download is tracked or its size is unknown; the stream is opened either way.
    const std::int64_t expected = download ? download->ExpectedTotalBytes() : 0;
    m_stream->SetDownloadStatus(download);
    // GetSizes returns the file's total size, which must be positive for the track to open.
    if (!m_stream->OpenStream(expected, file) || m_stream->GetSizes(nullptr) <= 0) {
        m_stream.reset();
        m_state = Error;
        return false;
    }
    m_reader = std::make_shared<CFileStreamReader>(m_stream.get());

    // Parsers probing the file fail at once instead of waiting for bytes
    // that are still being downloaded.
    m_stream->SetNoWait(true);
    const HRESULT hr = BuildGraphForKind(file, DetectFileKind(file));
    m_stream->SetNoWait(false);
    if (FAILED(hr)) {
        m_state = Error;
        return false;
    }

    // A tap that cannot be added or inserted does not fail Open; the track then plays without
    // visualiser data.
    auto tap = std::make_shared<CWaveDataFilter>(&m_equalizer);
    m_tap = tap;
    if (SUCCEEDED(m_graph->AddFilter(tap, "Wave Data Filter")))
        InsertTap(tap);
    m_state = Opened;
    return true;
}

// Each kind value selects a builder: 1 the MPEG audio graph, 2 the Windows Media graph, 3 and 4
// the WAVE and MIDI parsers, and 5, 6, 8 and 10 the BASS source. Any failure, or an unlisted kind,
// falls back to MPEG audio for cached tracks, otherwise to the graph's own RenderFile.
HRESULT CDShowPlayerWrapper::BuildGraphForKind(const QString &path, int kind) {
    HRESULT hr = E_FAIL;
    switch (kind) {
        case 1:
            hr = BuildMpegAudioGraph();
            break;
        case 2:
            m_reader->SetSubtype(MEDIASUBTYPE_Asf);
            hr = BuildWindowsMediaGraph();
            break;
        case 3:
            m_reader->SetSubtype(MEDIASUBTYPE_WAVE);
            hr = ConnectParser(m_waveParser, true);
            break;
        case 4:
            m_reader->SetSubtype(MEDIATYPE_Midi);
            hr = ConnectParser(m_midiParser, true);
            break;
        case 5:
        case 6:
        case 8:
        case 10:
            hr = BuildBassGraph(path);
            break;
        default:
            break;
    }
    if (SUCCEEDED(hr))
        return hr;
    if (IsCachedTrack(path)) {
        // Cached online tracks are MPEG audio whatever their first bytes say.
        m_reader->SetSubtype(GUID_NULL);
        return BuildMpegAudioGraph();
    }
    return m_graph->RenderFile(path);
}

// Connects the reader's first output to the parser's single input, then, if render is set, renders
// the parser's first audio or MIDI output. On failure the parser is removed, and the reader too
// only when the parser could not be added.
HRESULT CDShowPlayerWrapper::ConnectParser(const FilterPtr &parser, bool render) {
    if (!m_graph || !m_reader || !parser)
        return E_FAIL;
    std::vector<FilterPtr> present;
    CollectFilters(&present);
    // A failed earlier attempt may have left the reader in the graph.
    if (std::find(present.begin(), present.end(), m_reader) == present.end()) {
        HRESULT hr = m_graph->AddFilter(m_reader);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = m_graph->AddFilter(parser);
    if (FAILED(hr)) {
        m_graph->RemoveFilter(m_reader);
        return hr;
    }
    std::vector<CBasePin *> inputs, readerOut;
    CollectPins(parser.get(), PINDIR_INPUT, &inputs);
    CollectPins(m_reader.get(), PINDIR_OUTPUT, &readerOut);
    hr = inputs.size() == 1 && !readerOut.empty() ? m_graph->ConnectDirect(readerOut[0], inputs[0])
                                                  : E_FAIL;
    if (FAILED(hr)) {
        m_graph->RemoveFilter(parser);
        return E_FAIL;
    }
    if (!render)
        return hr;
    std::vector<CBasePin *> outputs;
    CollectPins(parser.get(), PINDIR_OUTPUT, &outputs);
    hr = E_FAIL;
    for (CBasePin *pin : outputs) {
        if (IsAudioPin(pin) || IsMidiPin(pin)) {
            hr = m_graph->Render(pin);
            break;
        }
    }
    if (FAILED(hr))
        m_graph->RemoveFilter(parser);
    return hr;
}

// Connects the upstream filter's first audio output to the decoder's single input and renders the
// decoder's single output. On any failure the decoder and every filter in removeOnFailure are
// taken out, so the caller can retry from an empty graph.
HRESULT CDShowPlayerWrapper::ConnectDecoder(const FilterPtr &upstream, const FilterPtr &decoder,
                                            const std::string &name,
                                            const std::vector<FilterPtr> &removeOnFailure) {
    if (!m_graph || !upstream || !decoder)
        return E_FAIL;
    HRESULT hr = m_graph->AddFilter(decoder, name);
    if (FAILED(hr)) {
        for (const FilterPtr &filter : removeOnFailure)
            m_graph->RemoveFilter(filter);
        return hr;
    }
    hr = E_FAIL;
    std::vector<CBasePin *> upstreamOut;
    CollectPins(upstream.get(), PINDIR_OUTPUT, &upstreamOut);
    auto audio = std::find_if(upstreamOut.begin(), upstreamOut.end(),
                              [this](CBasePin *p) { return IsAudioPin(p); });
    if (audio != upstreamOut.end()) {
        std::vector<CBasePin *> inputs;
        CollectPins(decoder.get(), PINDIR_INPUT, &inputs);
        if (inputs.size() == 1) {
            hr = m_graph->ConnectDirect(*audio, inputs[0]);
            if (SUCCEEDED(hr)) {
                std::vector<CBasePin *> outputs;
                CollectPins(decoder.get(), PINDIR_OUTPUT, &outputs);
                hr = outputs.size() == 1 ? m_graph->Render(outputs[0]) : E_FAIL;
            }
        }
    }
    if (FAILED(hr)) {
        for (const FilterPtr &filter : removeOnFailure)
            m_graph->RemoveFilter(filter);
        m_graph->RemoveFilter(decoder);
    }
    return hr;
}

HRESULT CDShowPlayerWrapper::BuildParserAndDecoder(const FilterPtr &parser,
                                                   const FilterPtr &decoder,
                                                   const std::string &name) {
    HRESULT hr = ConnectParser(parser, false);
    if (SUCCEEDED(hr)) {
        // When the decoder fails, ConnectDecoder has removed reader and parser, and ConnectParser
        // re-adds both and lets the graph render the parser's output by itself.
        hr = ConnectDecoder(parser, decoder, name, {m_reader, parser});
        if (FAILED(hr))
            hr = ConnectParser(parser, true);
    }
    return hr;
}

HRESULT CDShowPlayerWrapper::BuildMpegAudioGraph() {
    // Preference order: the MP3 decoder, then the layer-3 decoder, then whatever the graph finds
    // for the splitter's output.
    if (m_mp3Decoder)
        return BuildParserAndDecoder(m_splitter, m_mp3Decoder, "MP3 Decoder DMO");
    if (m_layer3Decoder)
        return BuildParserAndDecoder(m_splitter, m_layer3Decoder, "l3Layer");
    return ConnectParser(m_splitter, true);
}

HRESULT CDShowPlayerWrapper::BuildWindowsMediaGraph() {
    if (m_wmaDecoder)
        return BuildParserAndDecoder(m_demux, m_wmaDecoder, "WMAudio Decoder DMO");
    return ConnectParser(m_demux, true);
}

HRESULT CDShowPlayerWrapper::BuildBassGraph(const QString &path) {
    if (!m_graph)
        return E_FAIL;
    // A new source is made for each build; m_bassSource keeps it, even after a failure, until
    // ReleaseObjects.
    auto source = std::make_shared<CBassSource>(m_programDir + "codecs/");
    m_bassSource = source;
    HRESULT hr = m_graph->AddFilter(source, "bass source");
    if (FAILED(hr))
        return hr;
    hr = source->Load(path, nullptr);
    if (SUCCEEDED(hr)) {
        CBasePin *pin = source->GetPinCount() > 0 ? source->GetPin(0) : nullptr;
        hr = pin ? m_graph->Render(pin) : E_FAIL;
    }
    if (FAILED(hr))
        m_graph->RemoveFilter(source);
    return hr;
}

// A renderer is any filter without output pins. For each of its inputs fed by a PCM audio pin, the
// tap is spliced between the two; the first splice that succeeds ends the search among that
// renderer's inputs.
HRESULT CDShowPlayerWrapper::InsertTap(const FilterPtr &tap) {
    std::vector<CBasePin *> tapIn, tapOut;
    CollectPins(tap.get(), PINDIR_INPUT, &tapIn);
    CollectPins(tap.get(), PINDIR_OUTPUT, &tapOut);
    if (tapIn.size() != 1 || tapOut.size() != 1)
        return E_FAIL;
    std::vector<FilterPtr> filters;
    CollectFilters(&filters);
    for (const FilterPtr &renderer : filters) {
        std::vector<CBasePin *> outputs, inputs;
        CollectPins(renderer.get(), PINDIR_OUTPUT, &outputs);
        if (!outputs.empty())
            continue;
        CollectPins(renderer.get(), PINDIR_INPUT, &inputs);
        for (CBasePin *rendererIn : inputs) {
            CBasePin *upstream = rendererIn->ConnectedTo();
            if (!upstream || !IsPcmAudioPin(upstream))
                continue;
            m_graph->Disconnect(upstream);
            if (FAILED(m_graph->ConnectDirect(upstream, tapIn[0]))) {
                m_graph->Disconnect(upstream);
            } else if (SUCCEEDED(m_graph->ConnectDirect(tapOut[0], rendererIn))) {
                break;
            } else {
                m_graph->Disconnect(upstream);
                m_graph->Disconnect(tapIn[0]);
                m_graph->Disconnect(rendererIn);
                m_graph->Disconnect(tapOut[0]);
            }
            // The tap does not fit here: restore the direct connection.
            m_graph->ConnectDirect(upstream, rendererIn);
        }
    }
    return S_OK;
}

void CDShowPlayerWrapper::CollectFilters(std::vector<FilterPtr> *filters) {
    filters->clear();
    if (m_graph)
        *filters = m_graph->EnumFilters();
}

// A null filter yields an empty list; null entries from EnumPins are skipped.
void CDShowPlayerWrapper::CollectPins(CBaseFilter *filter, PIN_DIRECTION direction,
                                      std::vector<CBasePin *> *pins) {
    pins->clear();
    if (!filter)
        return;
    for (CBasePin *pin : filter->EnumPins())
        if (pin && pin->QueryDirection() == direction)
            pins->push_back(pin);
}

void CDShowPlayerWrapper::CollectMediaTypes(CBasePin *pin, std::vector<TypeTriple> *types) {
    types->clear();
    if (!pin)
        return;
    for (const CMediaType &mt : pin->EnumMediaTypes())
        types->push_back({mt.majortype, mt.subtype, mt.formattype});
}

bool CDShowPlayerWrapper::PinHasMajorType(CBasePin *pin, const GUID &majortype) {
    std::vector<TypeTriple> types;
    CollectMediaTypes(pin, &types);
    return std::any_of(types.begin(), types.end(),
                       [&](const TypeTriple &t) { return t.majortype == majortype; });
}

// True when any offered type is audio in WAVEFORMATEX format, whatever its subtype.
bool CDShowPlayerWrapper::IsPcmAudioPin(CBasePin *pin) {
    std::vector<TypeTriple> types;
    CollectMediaTypes(pin, &types);
    return std::any_of(types.begin(), types.end(), [](const TypeTriple &t) {
        return t.majortype == MEDIATYPE_Audio && t.formattype == FORMAT_WaveFormatEx;
    });
}

bool CDShowPlayerWrapper::IsAudioPin(CBasePin *pin) {
    return PinHasMajorType(pin, MEDIATYPE_Audio);
}

bool CDShowPlayerWrapper::IsMidiPin(CBasePin *pin) {
    return PinHasMajorType(pin, MEDIATYPE_Midi);
}

// ---------------------------------------------------------------- polling

PlayerState CDShowPlayerWrapper::GetState() {
    // Only Playing and Buffering are re-evaluated; every other state is returned as stored.
    if (m_state != Playing && m_state != Buffering)
        return static_cast<PlayerState>(m_state);
    double durationMs = 0, positionMs = 0;
    if (FAILED(GetTimeMs(&durationMs, 0)))
        durationMs = 0;
    if (FAILED(GetTimeMs(&positionMs, 1)))
        positionMs = 0;
    // The end of a track is seen only here: the position reached the end,
    // or the renderers played the end of the stream, whatever the duration
    // said (zero or unknown for an empty WAVE file, some Windows Media files
    // and tracker modules, which would otherwise play on for ever).
    const bool positionAtEnd =
        !NearZero(durationMs) && (durationMs < positionMs || NearZero(positionMs - durationMs));
    if (positionAtEnd || (m_graph && m_graph->IsComplete())) {
        m_state = Stopped;
        return Stopped;
    }
    if (!m_stream)
        return static_cast<PlayerState>(m_state);
    const CAsyncFileStream::Status status = m_stream->GetStatus();
    if (status == CAsyncFileStream::kReadFailed) {
        m_state = Error;
        return Error;
    }
    if (status == CAsyncFileStream::kReadSatisfied) {
        EndBuffering();
        m_state = Playing;
        return Playing;
    }
    m_state = Buffering;
    std::int64_t onDisk = 0;
    const std::int64_t total = m_stream->GetSizes(&onDisk);
    // A file that has arrived whole resumes even when it is smaller than the
    // 32 KB the other rules ask for: nothing more will come to wait for.
    const bool complete = total > 0 && onDisk >= total;
    // Resuming needs 32 KB on disk and, with a known total and duration, a downloaded fraction at
    // least five seconds ahead of the position. For a 10 MB file of 200,000 ms at position 60,000
    // ms, (60000 + 5000) / 200000 = 0.325, so 3.25 MB must be on disk.
    if (complete ||
        (onDisk >= kResumeBytes && (total <= 0 || NearZero(durationMs) ||
                                    static_cast<double>(onDisk) / static_cast<double>(total) >=
                                        (positionMs + kAheadMs) / durationMs))) {
        EndBuffering();
        m_state = Playing;
        return Playing;
    }
    // Counts polls made while buffering; after kMaxBufferingPolls the track is marked Stopped,
    // though StartBuffering below still runs and that Stopped state is returned.
    if (m_buffering && ++m_bufferingPolls > kMaxBufferingPolls) {
        // The download is not coming: give up on this track.
        m_stream->SetNoWait(true);
        m_state = Stopped;
    }
    StartBuffering();
    return static_cast<PlayerState>(m_state);
}

// The graph is paused only on entering buffering, so repeated polls neither pause again nor
// restart the count.
void CDShowPlayerWrapper::StartBuffering() {
    if (m_tap)
        m_tap->SetBuffering(true);
    if (!m_buffering) {
        if (m_graph)
            m_graph->Pause();
        m_buffering = true;
        m_bufferingPolls = 0;
    }
}

// The graph is run again only if this wrapper had paused it for buffering.
void CDShowPlayerWrapper::EndBuffering() {
    if (m_tap)
        m_tap->SetBuffering(false);
    if (m_buffering) {
        if (m_graph)
            m_graph->Run();
        m_buffering = false;
    }
    m_bufferingPolls = 0;
}

// ---------------------------------------------------------------- position

HRESULT CDShowPlayerWrapper::GetTimeMs(double *ms, int which) {
    if (!ms)
        return E_POINTER;
    *ms = 0;
    if (!m_initialized || !m_graph)
        return E_FAIL;
    if (m_graph->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME) != S_OK)
        return E_NOINTERFACE;
    GUID saved = TIME_FORMAT_MEDIA_TIME;
    m_graph->GetTimeFormat(&saved);
    if (saved != TIME_FORMAT_MEDIA_TIME)
        m_graph->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    REFERENCE_TIME value = 0;
    const HRESULT hr =
        which == 0 ? m_graph->GetDuration(&value) : m_graph->GetCurrentPosition(&value);
    if (saved != TIME_FORMAT_MEDIA_TIME)
        m_graph->SetTimeFormat(&saved);
    if (FAILED(hr))
        return hr;
    double result = static_cast<double>(value) / 10000.0;
    if (CueSpanActive()) {
        const double spanMs = (m_cueEndSec - m_cueStartSec) * 1000.0;
        if (which == 0)
            result = std::min(result, spanMs);
        else
            result = std::clamp(result - m_cueStartSec * 1000.0, 0.0, spanMs);
    }
    *ms = result;
    return S_OK;
}

double CDShowPlayerWrapper::GetDuration() {
    double ms = 0;
    GetTimeMs(&ms, 0);
    return ms / 1000.0;
}

double CDShowPlayerWrapper::GetPosition() {
    double ms = 0;
    GetTimeMs(&ms, 1);
    return ms / 1000.0;
}

double CDShowPlayerWrapper::GetProgress() {
    const double duration = GetDuration();
    // Zero when the duration is zero or unknown, which also avoids dividing by it.
    return NearZero(duration) ? 0.0 : GetPosition() / duration;
}

// False for an unknown duration; otherwise the fraction is turned into seconds, so 0.5 of a 200 s
// track seeks to 100 s.
bool CDShowPlayerWrapper::SetProgress(double fraction) {
    const double duration = GetDuration();
    if (NearZero(duration))
        return false;
    return SetPosition(duration * fraction);
}

bool CDShowPlayerWrapper::SetPosition(double seconds) {
    const int saved = m_state;
    // The state reads Seeking while the seek runs and is restored afterwards, whether or not the
    // seek succeeds.
    m_state = Seeking;
    bool ok = false;
    do {
        if (!m_initialized || !m_graph)
            break;
        double target = std::max(seconds, 0.0) * 1.0e7;
        double durationMs = 0;
        GetTimeMs(&durationMs, 0);
        const double duration = durationMs * 1.0e4;
        if (NearZero(duration))
            break;
        target = std::min(target, duration);
        if (m_stream) {
            // A seek must stay five seconds inside what has arrived.
            const double fraction = m_stream->DownloadedFraction();
            // A seek too close to the downloaded edge is refused. With 0.4 of a 200 s file
            // downloaded, a target of 100 s needs (100 + 5) / 200 = 0.525, so it fails.
            if (fraction > 0 && fraction < 1 && fraction < (target + kAheadUnits) / duration)
                break;
        }
        // The cue offset is added after clamping and the download check, so both use times within
        // the track.
        if (CueSpanActive())
            target += m_cueStartSec * 1.0e7;
        const REFERENCE_TIME position = static_cast<REFERENCE_TIME>(target);
        // With no stream there is nothing to reposition, and the call counts as a success.
        if (!m_stream) {
            ok = true;
            break;
        }
        if (m_graph->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME) != S_OK)
            break;
        GUID format = TIME_FORMAT_MEDIA_TIME;
        m_graph->GetTimeFormat(&format);
        if (format != TIME_FORMAT_MEDIA_TIME)
            m_graph->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        // A seek to where the graph already stands is not issued (opening
        // plays from 0). Comparing with the last seek's target instead would
        // ignore a second seek to a place the track has since played past.
        REFERENCE_TIME now = 0;
        if (SUCCEEDED(m_graph->GetCurrentPosition(&now)) &&
            std::fabs(static_cast<double>(now) - target) < kSamePositionUnits) {
            if (format != TIME_FORMAT_MEDIA_TIME)
                m_graph->SetTimeFormat(&format);
            ok = true;
            break;
        }
        REFERENCE_TIME current = position;
        // No-wait mode makes reads triggered by the seek fail at once rather than block on bytes
        // still downloading.
        m_stream->SetNoWait(true);
        const HRESULT hr = m_graph->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                                 AM_SEEKING_NoPositioning);
        m_stream->SetNoWait(false);
        if (format != TIME_FORMAT_MEDIA_TIME)
            m_graph->SetTimeFormat(&format);
        if (FAILED(hr))
            break;
        // m_seekCount counts only seeks actually issued to the graph.
        ++m_seekCount;
        ok = true;
    } while (false);
    m_state = saved;
    return ok;
}

double CDShowPlayerWrapper::GetDownloadProgress() {
    if (!m_initialized || !m_stream)
        return 0.0;
    // This calls GetState, which can pause, resume or stop the graph as a side effect of reading
    // progress.
    const PlayerState state = GetState();
    if (state == Closed || state == Stopped || state == Error)
        return 0.0;
    std::int64_t onDisk = 0;
    const std::int64_t total = m_stream->GetSizes(&onDisk);
    if (total <= 0)
        return 0.0;
    return onDisk < total ? static_cast<double>(onDisk) / static_cast<double>(total) : 1.0;
}

// ---------------------------------------------------------------- volume

bool CDShowPlayerWrapper::SetVolume(int volume, bool force) {
    // Without a graph the volume is only stored, and a stored zero is replaced only when forced.
    // While muted, an unforced call changes nothing and returns true. E_NOTIMPL still records the
    // volume but returns false.
    volume = std::clamp(volume, 0, 100);
    if (!m_initialized || !m_graph) {
        if (force || m_volume != 0)
            m_volume = volume;
        return false;
    }
    if (!force && IsMuted())
        return true;
    const HRESULT hr = m_graph->put_Volume(VolumeToGraphLevel(volume));
    if (SUCCEEDED(hr) || hr == E_NOTIMPL)
        m_volume = volume;
    return SUCCEEDED(hr);
}

int CDShowPlayerWrapper::GetVolume() {
    long level = 0;
    if (m_graph && SUCCEEDED(m_graph->get_Volume(&level)))
        m_volume = GraphLevelToVolume(static_cast<int>(level));
    return m_volume;
}

bool CDShowPlayerWrapper::SetMute(bool mute) {
    return mute ? SetVolume(0, true) : true;
}

bool CDShowPlayerWrapper::IsMuted() {
    return GetVolume() == 0;
}

// Balance runs from -100 to 100 and is scaled by 100 for the graph, so 50 becomes 5000; GetBalance
// divides by the same factor.
bool CDShowPlayerWrapper::SetBalance(int balance) {
    balance = std::clamp(balance, -100, 100);
    if (!m_graph)
        return false;
    const HRESULT hr = m_graph->put_Balance(static_cast<long>(balance) * 100);
    if (SUCCEEDED(hr) || hr == E_NOTIMPL)
        m_balance = balance;
    return SUCCEEDED(hr);
}

int CDShowPlayerWrapper::GetBalance() {
    long balance = 0;
    if (m_graph && SUCCEEDED(m_graph->get_Balance(&balance)))
        return static_cast<int>(balance / 100);
    return m_balance;
}

// ---------------------------------------------------------------- visualiser

int CDShowPlayerWrapper::GetChannelCount() {
    return m_tap ? m_tap->ChannelCount() : 0;
}

// The buffer is zeroed first, so a missing or not-running tap gives silence and still returns
// true.
bool CDShowPlayerWrapper::ReadWaveSlice(float *buffer, int count, int channel) {
    if (!buffer)
        return false;
    if (count > 0)
        std::fill(buffer, buffer + count, 0.0f);
    if (!m_tap || m_tap->State() != State_Running)
        return true;
    return m_tap->ReadSlice(buffer, count, channel, m_waveSlice);
}

bool CDShowPlayerWrapper::GetWaveData(float *buffer, int count, int channel) {
    if (!ReadWaveSlice(buffer, count, channel))
        return false;
    // Samples are scaled by 1.2 after the read; values outside ±1 are not clipped.
    for (int i = 0; i < count; ++i)
        buffer[i] *= 1.2f;
    return true;
}

bool CDShowPlayerWrapper::GetSpectrumData(float *buffer, int count, int channel) {
    if (!ReadWaveSlice(buffer, count, channel))
        return false;
    // count must be a power of two of at least 4; other counts are refused.
    if (!RealFft(buffer, count))
        return false;
    // Magnitudes are scaled by 2 / count, so a count of 512 multiplies each value by 1/256.
    const float scale = 2.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i)
        buffer[i] = std::fabs(buffer[i] * scale);
    return true;
}
