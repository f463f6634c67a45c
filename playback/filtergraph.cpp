/*
 * Implements a filter graph that keeps filters with their names, builds audio chains and drives
 * state changes and seeking. Render connects a pin offering PCM straight to a new renderer;
 * otherwise it tries each decoder factory in order, renders the decoder's outputs one level
 * deeper, and removes what a failed attempt added. State changes visit filters downstream first.
 * Stop records the position and the next start from stopped seeks the sources back to it. Seeking,
 * duration and position go to the seeking pins found by walking upstream from each renderer, and
 * volume and balance are cached so renderers created later receive them.
 */
#include "playback/filtergraph.h"

#include "playback/audiodecoder.h"
#include "playback/audiorenderer.h"
#include "playback/filesource.h"
#include "playback/midiparser.h"

#include <algorithm>
#include <set>

namespace {

// Render recursion bound (decoder chains are one or two filters long).
constexpr int kMaxRenderDepth = 4;
// Longest chain walked upstream from a renderer to find the seeking pin.
constexpr int kMaxUpstreamHops = 16;

// True when any enumerated type is PCM, which decides between connecting a renderer and trying
// decoders.
bool OffersPcm(CBasePin *pin) {
    for (const CMediaType &mt : pin->EnumMediaTypes())
        if (mt.IsPcmAudio())
            return true;
    return false;
}

}  // namespace

// Factories are tried in this order and the first chain that renders wins, so the general decoder
// is tried last.
CFilterGraph::CFilterGraph()
    : m_decoders{&CreateMp3Decoder, &CreateWmaDecoder, &CreateMidiSynthesizer,
                 &CreateGeneralAudioDecoder},
      m_rendererFactory(&CreateDefaultAudioRenderer) {}

CFilterGraph::~CFilterGraph() {
    Stop();
    while (!m_filters.empty())
        RemoveFilter(m_filters.back().first.get());
}

// Affects later Render calls only; filters already in the graph stay.
void CFilterGraph::SetDecoderFactories(std::vector<FilterFactory> factories) {
    m_decoders = std::move(factories);
}

void CFilterGraph::SetRendererFactory(FilterFactory factory) {
    m_rendererFactory = std::move(factory);
}

// The same instance twice is refused; an empty name takes the filter's own. A filter added to a
// running or paused graph is started to match, and stays listed even when that start fails.
HRESULT CFilterGraph::AddFilter(const FilterPtr &filter, const std::string &name) {
    if (!filter)
        return E_POINTER;
    for (const auto &entry : m_filters)
        if (entry.first == filter)
            return E_INVALIDARG;
    std::string unique = name.empty() ? filter->Name() : name;
    filter->JoinFilterGraph(this, unique);
    m_filters.emplace_back(filter, unique);
    if (m_state != State_Stopped) {
        HRESULT hr = m_state == State_Running ? filter->Run(0) : filter->Pause();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(const FilterPtr &filter) {
    return RemoveFilter(filter.get());
}

HRESULT CFilterGraph::RemoveFilter(CBaseFilter *filter) {
    auto it = std::find_if(m_filters.begin(), m_filters.end(),
                           [filter](const auto &entry) { return entry.first.get() == filter; });
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    // This shared pointer keeps the filter alive through disconnection and after its entry is
    // erased.
    FilterPtr keep = it->first;  // alive until fully disconnected
    keep->Stop();
    // Pins are enumerated afresh after each disconnection: breaking a
    // parser's input deletes its output pins.
    for (int guard = 0; guard < 64; ++guard) {
        CBasePin *connected = nullptr;
        for (CBasePin *pin : keep->EnumPins())
            if (pin->IsConnected() && !connected)
                connected = pin;
        if (!connected)
            break;
        Disconnect(connected);
    }
    keep->JoinFilterGraph(nullptr, std::string());
    m_filters.erase(std::find_if(m_filters.begin(), m_filters.end(), [filter](const auto &entry) {
        return entry.first.get() == filter;
    }));
    return S_OK;
}

std::vector<FilterPtr> CFilterGraph::EnumFilters() const {
    std::vector<FilterPtr> filters;
    for (const auto &entry : m_filters)
        filters.push_back(entry.first);
    return filters;
}

HRESULT CFilterGraph::ConnectDirect(CBasePin *out, CBasePin *in, const CMediaType *mt) {
    if (!out || !in)
        return E_POINTER;
    if (out->QueryDirection() != PINDIR_OUTPUT || in->QueryDirection() != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, mt);
}

HRESULT CFilterGraph::Disconnect(CBasePin *pin) {
    if (!pin)
        return E_POINTER;
    // The peer is disconnected only while it still points back here, so a peer already linked
    // elsewhere is left intact.
    CBasePin *peer = pin->ConnectedTo();
    HRESULT hr = pin->Disconnect();
    if (peer && peer->ConnectedTo() == pin)
        peer->Disconnect();
    return hr;
}

HRESULT CFilterGraph::Render(CBasePin *out) {
    return RenderDepth(out, 0);
}

HRESULT CFilterGraph::RenderDepth(CBasePin *out, int depth) {
    if (!out)
        return E_POINTER;
    if (out->QueryDirection() != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    if (out->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    // Render starts at depth 0 and a renderer can still connect at depth 4, allowing up to four
    // decoders between source and renderer.
    if (depth > kMaxRenderDepth)
        return VFW_E_CANNOT_RENDER;
    if (OffersPcm(out)) {
        // The cached volume and balance are applied before connecting; a failed connection removes
        // the renderer again.
        FilterPtr renderer = m_rendererFactory ? m_rendererFactory() : nullptr;
        if (!renderer)
            return VFW_E_CANNOT_RENDER;
        HRESULT hr = AddFilter(renderer);
        if (FAILED(hr))
            return hr;
        if (IBasicAudio *audio = renderer->GetBasicAudio()) {
            audio->put_Volume(m_volume);
            audio->put_Balance(m_balance);
        }
        hr = ConnectDirect(out, renderer->GetPin(0));
        if (FAILED(hr))
            RemoveFilter(renderer);
        return hr;
    }
    // Each factory builds a fresh instance; a decoder that fails is removed inside TryDecoder
    // before the next one is tried.
    for (const FilterFactory &factory : m_decoders) {
        FilterPtr decoder = factory ? factory() : nullptr;
        if (decoder && SUCCEEDED(TryDecoder(out, decoder, depth)))
            return S_OK;
    }
    return VFW_E_CANNOT_RENDER;
}

// Connects the decoder's first input pin, then renders every output one level deeper, stopping at
// the first failure. A decoder with no output pins yields VFW_E_CANNOT_RENDER.
HRESULT CFilterGraph::TryDecoder(CBasePin *out, const FilterPtr &decoder, int depth) {
    CBasePin *input = nullptr;
    for (CBasePin *pin : decoder->EnumPins())
        if (pin->QueryDirection() == PINDIR_INPUT && !input)
            input = pin;
    if (!input || FAILED(AddFilter(decoder)))
        return E_FAIL;
    HRESULT hr = ConnectDirect(out, input);
    if (SUCCEEDED(hr)) {
        bool any = false;
        for (CBasePin *pin : decoder->EnumPins()) {
            if (pin->QueryDirection() != PINDIR_OUTPUT)
                continue;
            hr = RenderDepth(pin, depth + 1);
            if (FAILED(hr))
                break;
            any = true;
        }
        if (SUCCEEDED(hr) && any)
            return S_OK;
        if (SUCCEEDED(hr))
            hr = VFW_E_CANNOT_RENDER;
    }
    // Remove what this attempt added downstream, then the decoder.
    std::vector<CBaseFilter *> added;
    // The filters directly downstream are collected before removal, since RemoveFilter disconnects
    // the pins these pointers are read from.
    for (CBasePin *pin : decoder->EnumPins())
        if (pin->QueryDirection() == PINDIR_OUTPUT && pin->ConnectedTo())
            added.push_back(pin->ConnectedTo()->Filter());
    for (CBaseFilter *filter : added)
        RemoveFilter(filter);
    RemoveFilter(decoder);
    return hr;
}

HRESULT CFilterGraph::RenderFile(const QString &path) {
    // The file is loaded before the source joins the graph, so a load failure adds nothing; a
    // failed render removes the source again.
    auto source = std::make_shared<CFFmpegFileSource>();
    HRESULT hr = source->Load(path);
    if (FAILED(hr))
        return hr;
    hr = AddFilter(source, "File Source");
    if (FAILED(hr))
        return hr;
    hr = Render(source->GetPin(0));
    if (FAILED(hr))
        RemoveFilter(source);
    return hr;
}

std::vector<FilterPtr> CFilterGraph::Renderers() const {
    std::vector<FilterPtr> renderers;
    for (const auto &entry : m_filters)
        if (entry.first->IsRenderer())
            renderers.push_back(entry.first);
    return renderers;
}

// Repeated passes place a filter once every filter its outputs feed is placed. For source,
// decoder, renderer in list order, the first pass places the renderer, the second the decoder, the
// third the source. Passes are bounded by the filter count plus one.
std::vector<FilterPtr> CFilterGraph::DownstreamFirst() const {
    std::vector<FilterPtr> ordered;
    std::set<CBaseFilter *> placed;
    // A filter is placed once everything its outputs feed is placed.
    for (std::size_t round = 0; round <= m_filters.size() && ordered.size() < m_filters.size();
         ++round) {
        for (const auto &entry : m_filters) {
            CBaseFilter *filter = entry.first.get();
            if (placed.count(filter))
                continue;
            bool ready = true;
            for (CBasePin *pin : filter->EnumPins()) {
                CBasePin *peer =
                    pin->QueryDirection() == PINDIR_OUTPUT ? pin->ConnectedTo() : nullptr;
                if (peer && !placed.count(peer->Filter()))
                    ready = false;
            }
            if (ready) {
                ordered.push_back(entry.first);
                placed.insert(filter);
            }
        }
    }
    // Filters still unplaced are appended in list order.
    for (const auto &entry : m_filters)  // cycles cannot happen; be safe anyway
        if (!placed.count(entry.first.get()))
            ordered.push_back(entry.first);
    return ordered;
}

HRESULT CFilterGraph::StartFromStopped() {
    // The flag is cleared first, and the position saved by Stop is applied before any filter
    // pauses, so sources resume where they stopped.
    if (m_resumeSeek) {
        m_resumeSeek = false;
        REFERENCE_TIME position = m_stoppedPosition;
        for (IMediaSeeking *seeking : Seekers())
            seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
    }
    for (const FilterPtr &filter : DownstreamFirst()) {
        HRESULT hr = filter->Pause();
        // A filter that fails to pause stops the whole graph and its error is returned.
        if (FAILED(hr)) {
            Stop();
            return hr;
        }
    }
    m_state = State_Paused;
    return S_OK;
}

HRESULT CFilterGraph::Run() {
    // From stopped, Run passes through paused first.
    if (m_state == State_Stopped) {
        HRESULT hr = StartFromStopped();
        if (FAILED(hr))
            return hr;
    }
    for (const FilterPtr &filter : DownstreamFirst()) {
        HRESULT hr = filter->Run(0);
        if (FAILED(hr))
            return hr;
    }
    m_state = State_Running;
    return S_OK;
}

HRESULT CFilterGraph::Pause() {
    if (m_state == State_Stopped)
        return StartFromStopped();
    for (const FilterPtr &filter : DownstreamFirst())
        filter->Pause();
    m_state = State_Paused;
    return S_OK;
}

HRESULT CFilterGraph::Stop() {
    if (m_state == State_Stopped)
        return S_OK;
    REFERENCE_TIME position = 0;
    // Read while m_state is not yet stopped, so the position comes from the renderers rather than
    // the saved value.
    GetCurrentPosition(&position);
    HRESULT result = S_OK;
    for (const FilterPtr &filter : DownstreamFirst()) {
        HRESULT hr = filter->Stop();
        // The first failure is kept, but every filter is still asked to stop.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    m_state = State_Stopped;
    m_stoppedPosition = position;
    m_resumeSeek = true;
    return result;
}

HRESULT CFilterGraph::GetState(int timeoutMs, FILTER_STATE *state) {
    // Returns the cached state at once; timeoutMs is not consulted.
    if (!state)
        return E_POINTER;
    *state = m_state;
    return S_OK;
}

// A graph without renderers is never complete.
bool CFilterGraph::IsComplete() const {
    std::vector<FilterPtr> renderers = Renderers();
    if (renderers.empty())
        return false;
    for (const FilterPtr &renderer : renderers)
        if (!renderer->IsStreamComplete())
            return false;
    return true;
}

// From each renderer pin it walks upstream until a pin offers seeking, passing through filters by
// the last connected input found, for at most kMaxUpstreamHops hops. Duplicates are dropped, so a
// source feeding two renderers is seeked once.
std::vector<IMediaSeeking *> CFilterGraph::Seekers() const {
    std::vector<IMediaSeeking *> seekers;
    for (const FilterPtr &renderer : Renderers()) {
        for (CBasePin *pin : renderer->EnumPins()) {
            CBasePin *up = pin->ConnectedTo();
            for (int hop = 0; up && hop < kMaxUpstreamHops; ++hop) {
                if (IMediaSeeking *seeking = up->GetSeeking()) {
                    if (std::find(seekers.begin(), seekers.end(), seeking) == seekers.end())
                        seekers.push_back(seeking);
                    break;
                }
                // Pass through a filter with one connected input.
                CBasePin *next = nullptr;
                for (CBasePin *candidate : up->Filter()->EnumPins())
                    if (candidate->QueryDirection() == PINDIR_INPUT && candidate->ConnectedTo())
                        next = candidate->ConnectedTo();
                up = next;
            }
        }
    }
    return seekers;
}

HRESULT CFilterGraph::IsFormatSupported(const GUID *format) const {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::GetTimeFormat(GUID *format) const {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CFilterGraph::SetTimeFormat(const GUID *format) {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

// The longest duration wins, 3 s and 5 s give 5 s; seekers that fail are ignored.
HRESULT CFilterGraph::GetDuration(REFERENCE_TIME *duration) const {
    if (!duration)
        return E_POINTER;
    std::vector<IMediaSeeking *> seekers = Seekers();
    if (seekers.empty())
        return E_NOTIMPL;
    *duration = 0;
    for (IMediaSeeking *seeking : seekers) {
        REFERENCE_TIME d = 0;
        if (SUCCEEDED(seeking->GetDuration(&d)))
            *duration = std::max(*duration, d);
    }
    return S_OK;
}

HRESULT CFilterGraph::GetCurrentPosition(REFERENCE_TIME *position) const {
    if (!position)
        return E_POINTER;
    *position = 0;
    if (m_state == State_Stopped) {
        *position = m_stoppedPosition;
        return S_OK;
    }
    // Once every renderer has finished, the position is the duration if one is known.
    if (IsComplete()) {
        // At the end the position is the end, even when the duration was
        // only an estimate.
        REFERENCE_TIME duration = 0;
        if (SUCCEEDED(GetDuration(&duration)) && duration > 0) {
            *position = duration;
            return S_OK;
        }
    }
    // The first renderer that reports a position is used; with none, the position stays 0 and S_OK
    // is still returned.
    for (const FilterPtr &renderer : Renderers())
        if (renderer->GetPlayPosition(position))
            return S_OK;
    return S_OK;
}

HRESULT CFilterGraph::SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags,
                                   REFERENCE_TIME *stop, std::uint32_t stopFlags) {
    std::vector<IMediaSeeking *> seekers = Seekers();
    if (seekers.empty())
        return E_NOTIMPL;
    HRESULT result = S_OK;
    // Every seeker is asked even after a failure; the last failure is returned.
    for (IMediaSeeking *seeking : seekers) {
        HRESULT hr = seeking->SetPositions(current, currentFlags, stop, stopFlags);
        if (FAILED(hr))
            result = hr;
    }
    // Only absolute current positions update the saved position. While stopped the sources already
    // sit there, so the pending resume seek is dropped rather than moving back to an older
    // position.
    if (SUCCEEDED(result) &&
        (currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning &&
        current) {
        m_stoppedPosition = *current;
        if (m_state == State_Stopped)
            m_resumeSeek = false;  // the sources are already there
    }
    return result;
}

HRESULT CFilterGraph::put_Volume(long volume) {
    // Volume runs from -10000 (silence) to 0 in hundredths of a decibel. It is cached even without
    // renderers, which returns E_NOTIMPL, and applied to renderers created later.
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    m_volume = volume;
    std::vector<FilterPtr> renderers = Renderers();
    HRESULT result = renderers.empty() ? E_NOTIMPL : S_OK;
    for (const FilterPtr &renderer : renderers)
        if (IBasicAudio *audio = renderer->GetBasicAudio())
            audio->put_Volume(volume);
    return result;
}

HRESULT CFilterGraph::get_Volume(long *volume) const {
    // The cached value is written even when E_NOTIMPL is returned.
    if (!volume)
        return E_POINTER;
    *volume = m_volume;
    return Renderers().empty() ? E_NOTIMPL : S_OK;
}

HRESULT CFilterGraph::put_Balance(long balance) {
    // Balance runs from -10000 to 10000; like volume it is cached for renderers created later.
    if (balance < -10000 || balance > 10000)
        return E_INVALIDARG;
    m_balance = balance;
    std::vector<FilterPtr> renderers = Renderers();
    HRESULT result = renderers.empty() ? E_NOTIMPL : S_OK;
    for (const FilterPtr &renderer : renderers)
        if (IBasicAudio *audio = renderer->GetBasicAudio())
            audio->put_Balance(balance);
    return result;
}

HRESULT CFilterGraph::get_Balance(long *balance) const {
    // The cached balance is written even when no renderer exists.
    if (!balance)
        return E_POINTER;
    *balance = m_balance;
    return Renderers().empty() ? E_NOTIMPL : S_OK;
}
