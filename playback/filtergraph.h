#pragma once
// The filter graph: holds filters, connects and renders pins, changes the
// state of all filters together, seeks the stream and sets the volume.
//
// Threads: every call comes from the application thread. Streaming threads
// run inside the filters; the graph never waits for them except in Stop and
// seeking, after it has released them (renderers stop or flush first).

#include "playback/basefilter.h"

#include <QString>

#include <functional>

class CFilterGraph {
public:
    CFilterGraph();
    ~CFilterGraph();
    CFilterGraph(const CFilterGraph &) = delete;
    CFilterGraph &operator=(const CFilterGraph &) = delete;

    // Graph building.
    HRESULT AddFilter(const FilterPtr &filter, const std::string &name = std::string());
    // Stops the filter, disconnects all its pins and removes it.
    HRESULT RemoveFilter(const FilterPtr &filter);
    HRESULT RemoveFilter(CBaseFilter *filter);
    std::vector<FilterPtr> EnumFilters() const;
    // Connects two pins directly (no filter inserted); mt may be null.
    HRESULT ConnectDirect(CBasePin *out, CBasePin *in, const CMediaType *mt = nullptr);
    // Disconnects a pin and its peer.
    HRESULT Disconnect(CBasePin *pin);
    // Renders an output pin: PCM goes to a new default audio renderer; any
    // other type gets the first registered decoder that accepts it, whose
    // outputs are rendered in turn. Filters added by a failed attempt are
    // removed again.
    HRESULT Render(CBasePin *out);
    // The last fallback: plays any file libavformat can read, through a
    // source filter that opens the path itself.
    HRESULT RenderFile(const QString &path);

    // Factories tried by Render for non-PCM pins, in order. The defaults are
    // the MP3 decoder, the WMA decoder, the MIDI synthesiser and the general
    // decoder; the renderer factory defaults to CreateDefaultAudioRenderer.
    using FilterFactory = std::function<FilterPtr()>;
    void SetDecoderFactories(std::vector<FilterFactory> factories);
    void SetRendererFactory(FilterFactory factory);

    // Running.
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // The graph's state; timeoutMs is how long a change may be waited for.
    HRESULT GetState(int timeoutMs, FILTER_STATE *state);
    // True when every renderer has played the end of its stream.
    bool IsComplete() const;

    // Position in 100 ns units (TIME_FORMAT_MEDIA_TIME only).
    HRESULT IsFormatSupported(const GUID *format) const;
    HRESULT GetTimeFormat(GUID *format) const;
    HRESULT SetTimeFormat(const GUID *format);
    HRESULT GetDuration(REFERENCE_TIME *duration) const;
    HRESULT GetCurrentPosition(REFERENCE_TIME *position) const;
    HRESULT SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags, REFERENCE_TIME *stop,
                         std::uint32_t stopFlags);

    // Volume and balance of every renderer, in 1/100 dB; E_NOTIMPL when the
    // graph has no renderer.
    HRESULT put_Volume(long volume);
    HRESULT get_Volume(long *volume) const;
    HRESULT put_Balance(long balance);
    HRESULT get_Balance(long *balance) const;

private:
    HRESULT RenderDepth(CBasePin *out, int depth);
    HRESULT TryDecoder(CBasePin *out, const FilterPtr &decoder, int depth);
    // Filters ordered renderers first, then upstream, so that a streaming
    // thread blocked in a downstream filter is released before its own
    // filter waits for it.
    std::vector<FilterPtr> DownstreamFirst() const;
    // The seeking interfaces of the streams feeding the renderers.
    std::vector<IMediaSeeking *> Seekers() const;
    std::vector<FilterPtr> Renderers() const;
    HRESULT StartFromStopped();

    std::vector<std::pair<FilterPtr, std::string>> m_filters;
    std::vector<FilterFactory> m_decoders;
    FilterFactory m_rendererFactory;
    FILTER_STATE m_state = State_Stopped;
    // While stopped, the position to report and to resume from.
    REFERENCE_TIME m_stoppedPosition = 0;
    bool m_resumeSeek = false;
    long m_volume = 0;
    long m_balance = 0;
};
