/*
 * Base classes for source filters: CSource owns its output pins, each a CSourceStream that runs
 * one streaming thread. The thread starts when the pin goes active and calls OnThreadStartPlay
 * once. It then loops: it gets a buffer from the pin's allocator, fills it through FillBuffer and
 * delivers it, until FillBuffer reports the end, delivery fails or a stop is requested.
 * CSourceSeeking keeps start, stop, rate and duration under m_seekLock and reports changes through
 * ChangeStart, ChangeStop and ChangeRate, which are called after the lock is released.
 * CSeekingSourceStream moves a running stream by flushing downstream, stopping, moving and
 * restarting with a new segment.
 */
#include "playback/source.h"

CSource::CSource(const std::string &name, const GUID &classId) : CBaseFilter(name, classId) {}

CSource::~CSource() {
    // The threads are stopped before the pins they run on are destroyed.
    RemovePins();
}

int CSource::GetPinCount() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<int>(m_pins.size());
}

CBasePin *CSource::GetPin(int n) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An index outside the pin list gives null.
    if (n < 0 || n >= static_cast<int>(m_pins.size()))
        return nullptr;
    return m_pins[static_cast<std::size_t>(n)].get();
}

void CSource::AddPin(std::unique_ptr<CSourceStream> pin) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pins.push_back(std::move(pin));
}

void CSource::RemovePins() {
    // The threads are joined before m_lock is taken, and only then are the pins freed, so no pin
    // is destroyed while its thread still runs.
    for (auto &pin : m_pins)
        pin->StopThread();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pins.clear();
}

CSourceStream::CSourceStream(const std::string &objectName, CBaseFilter *filter,
                             const std::string &pinName)
    : CBaseOutputPin(filter, objectName, pinName) {}

CSourceStream::~CSourceStream() {
    // The thread's lambda captures this, so it must be joined before the pin goes away.
    StopThread();
}

HRESULT CSourceStream::GetMediaType(int pos, CMediaType *mt) {
    if (pos != 0)
        return S_FALSE;
    // Only position 0 exists, and it is supplied by the one-argument overload.
    return GetMediaType(mt);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType &mt) {
    CMediaType mine;
    if (FAILED(GetMediaType(&mine)))
        return E_FAIL;
    // Major type, subtype, format type and format block must all match the pin's own type.
    bool same = mine.majortype == mt.majortype && mine.subtype == mt.subtype &&
                mine.formattype == mt.formattype && mine.format == mt.format;
    return same ? S_OK : S_FALSE;
}

HRESULT CSourceStream::Active() {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    // A thread is started only when none is joinable. One that has returned but has not been
    // joined still counts.
    if (!ThreadExists())
        RunThread();
    return S_OK;
}

HRESULT CSourceStream::Inactive() {
    // A thread blocked in Deliver returns because the downstream filter was
    // stopped before this one (the graph stops renderers first).
    StopThread();
    return CBaseOutputPin::Inactive();
}

bool CSourceStream::ThreadExists() const {
    return m_thread.joinable();
}

void CSourceStream::StopThread() {
    // The thread checks this flag between buffers and after FillBuffer. The flag is cleared after
    // the join so that the next RunThread's loop is not stopped at once; with no thread, it is
    // just set and cleared.
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
    m_stopRequested = false;
}

void CSourceStream::RunThread() {
    // Any previous thread is joined first, since assigning to a joinable std::thread would
    // terminate the program. The allocator is committed so that GetDeliveryBuffer can hand out
    // samples.
    StopThread();
    m_allocator.Commit();
    m_thread = std::thread([this] { ThreadProc(); });
}

void CSourceStream::ThreadProc() {
    if (FAILED(OnThreadStartPlay()))
        return;
    while (!m_stopRequested) {
        SamplePtr sample;
        if (FAILED(GetDeliveryBuffer(&sample)))
            return;
        HRESULT hr = FillBuffer(sample.get());
        // A buffer filled while a stop was requested is dropped rather than delivered.
        if (m_stopRequested)
            return;
        if (hr == S_OK) {
            if (Deliver(sample) != S_OK)
                return;  // flushing or stopped downstream: wait for a command
        } else {
            // S_FALSE from FillBuffer means end of stream and is passed downstream. Any other
            // result ends the thread without a notice.
            if (hr == S_FALSE)
                DeliverEndOfStream();
            return;
        }
    }
}

HRESULT CSourceSeeking::GetCapabilities(std::uint32_t *capabilities) {
    if (!capabilities)
        return E_POINTER;
    *capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                    AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                    AM_SEEKING_CanGetDuration;
    return S_OK;
}

HRESULT CSourceSeeking::CheckCapabilities(std::uint32_t *capabilities) {
    if (!capabilities)
        return E_POINTER;
    std::uint32_t mine = 0;
    GetCapabilities(&mine);
    // Gives S_OK only when every requested bit is offered. For example, asking for
    // AM_SEEKING_CanGetCurrentPos gives S_FALSE, since it is not in the set.
    return (*capabilities & ~mine) == 0 ? S_OK : S_FALSE;
}

HRESULT CSourceSeeking::IsFormatSupported(const GUID *format) {
    return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CSourceSeeking::QueryPreferredFormat(GUID *format) {
    return GetTimeFormat(format);
}

HRESULT CSourceSeeking::GetTimeFormat(GUID *format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CSourceSeeking::IsUsingTimeFormat(const GUID *format) {
    return IsFormatSupported(format);
}

HRESULT CSourceSeeking::SetTimeFormat(const GUID *format) {
    // Media time is the only format, so any other format is rejected.
    return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CSourceSeeking::GetDuration(REFERENCE_TIME *duration) {
    if (!duration)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_seekLock);
    *duration = m_duration;
    return S_OK;
}

HRESULT CSourceSeeking::GetStopPosition(REFERENCE_TIME *stop) {
    if (!stop)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_seekLock);
    *stop = m_stop;
    return S_OK;
}

HRESULT CSourceSeeking::GetCurrentPosition(REFERENCE_TIME *current) {
    return E_NOTIMPL;
}

HRESULT CSourceSeeking::ConvertTimeFormat(REFERENCE_TIME *target, const GUID *targetFormat,
                                          REFERENCE_TIME source, const GUID *sourceFormat) {
    if (!target)
        return E_POINTER;
    // A null format means media time. With both sides in media time the value is copied unchanged.
    bool targetOk = !targetFormat || *targetFormat == TIME_FORMAT_MEDIA_TIME;
    bool sourceOk = !sourceFormat || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!targetOk || !sourceOk)
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CSourceSeeking::SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags,
                                     REFERENCE_TIME *stop, std::uint32_t stopFlags) {
    // Only the positioning bits count. A pointer is required only for a field that is actually
    // being set.
    std::uint32_t currentPos = currentFlags & AM_SEEKING_PositioningBitsMask;
    std::uint32_t stopPos = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentPos && !current) || (stopPos && !stop))
        return E_POINTER;
    if (currentPos == AM_SEEKING_IncrementalPositioning)
        return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        ApplyPositions(current, currentPos, stop, stopPos);
        // Clamps the start to zero and, when a duration is known, to that duration. For example, a
        // start of 75 s in a 60 s track becomes 60 s, and a relative −5 s from 2 s becomes 0.
        if (m_start < 0)
            m_start = 0;
        if (m_duration > 0 && m_start > m_duration)
            m_start = m_duration;
    }
    // The hooks run after m_seekLock is released; ChangeStart takes that non-recursive lock
    // itself, so calling it here under the lock would deadlock. A stop change comes first, and the
    // start changes only if the stop change succeeded.
    HRESULT hr = S_OK;
    if (stopPos)
        hr = ChangeStop();
    if (currentPos && SUCCEEDED(hr))
        hr = ChangeStart();
    return hr;
}

HRESULT CSourceSeeking::GetPositions(REFERENCE_TIME *current, REFERENCE_TIME *stop) {
    std::lock_guard<std::mutex> guard(m_seekLock);
    if (current)
        *current = m_start;
    if (stop)
        *stop = m_stop;
    return S_OK;
}

HRESULT CSourceSeeking::GetAvailable(REFERENCE_TIME *earliest, REFERENCE_TIME *latest) {
    std::lock_guard<std::mutex> guard(m_seekLock);
    if (earliest)
        *earliest = 0;
    if (latest)
        *latest = m_duration;
    return S_OK;
}

HRESULT CSourceSeeking::SetRate(double rate) {
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        // A rate of zero or less is refused and resets the rate to 1.0, and ChangeRate is not
        // called.
        if (rate <= 0) {
            m_rate = 1.0;
            return E_FAIL;
        }
        m_rate = rate;
    }
    return ChangeRate();
}

HRESULT CSourceSeeking::GetRate(double *rate) {
    if (!rate)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_seekLock);
    *rate = m_rate;
    return S_OK;
}

HRESULT CSourceSeeking::GetPreroll(REFERENCE_TIME *preroll) {
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

void CSourceSeeking::SetDuration(REFERENCE_TIME duration) {
    std::lock_guard<std::mutex> guard(m_seekLock);
    // A new duration also resets the stop to the end and the start to zero.
    m_duration = duration;
    m_stop = duration;
    m_start = 0;
}

CSourceSeeking::Segment CSourceSeeking::CurrentSegment() {
    std::lock_guard<std::mutex> guard(m_seekLock);
    // Start, stop and rate are read under one lock, so the three belong to the same seek.
    return {m_start, m_stop, m_rate};
}

// The caller holds m_seekLock. An incremental stop is measured from the start just set: for
// example, an absolute start of 10 s with an incremental stop of 5 s gives a stop of 15 s.
void CSourceSeeking::ApplyPositions(const REFERENCE_TIME *current, std::uint32_t currentPos,
                                    const REFERENCE_TIME *stop, std::uint32_t stopPos) {
    if (currentPos == AM_SEEKING_AbsolutePositioning)
        m_start = *current;
    else if (currentPos == AM_SEEKING_RelativePositioning)
        m_start += *current;
    if (stopPos == AM_SEEKING_AbsolutePositioning)
        m_stop = *stop;
    else if (stopPos == AM_SEEKING_RelativePositioning)
        m_stop += *stop;
    else if (stopPos == AM_SEEKING_IncrementalPositioning)
        m_stop = m_start + *stop;
}

HRESULT CSeekingSourceStream::OnThreadStartPlay() {
    // The first sample after each thread start is marked as a discontinuity, and the segment is
    // delivered before any sample.
    m_discontinuity = true;
    const Segment segment = CurrentSegment();
    return DeliverNewSegment(segment.start, segment.stop, segment.rate);
}

HRESULT CSeekingSourceStream::ChangeStart() {
    REFERENCE_TIME start;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        start = m_start;
    }
    // With no thread running, the stream only moves. The new position takes effect when the thread
    // next starts.
    if (!ThreadExists())
        return MoveTo(start);
    // Beginning the flush downstream first lets a thread blocked in Deliver return, so that
    // stopping can join it. The segment is sent again by OnThreadStartPlay once the thread runs;
    // the thread is restarted even when MoveTo fails, and its result is returned.
    DeliverBeginFlush();
    StopStreaming();
    const HRESULT hr = MoveTo(start);
    DeliverEndFlush();
    // The renderer learns the new position at once, not only when the
    // thread has started again.
    const Segment segment = CurrentSegment();
    DeliverNewSegment(segment.start, segment.stop, segment.rate);
    RunThread();
    return hr;
}

void CSeekingSourceStream::MarkSample(CMediaSample *sample) {
    // Every sample is a sync point, but only the first after a thread start carries the
    // discontinuity flag.
    sample->SetSyncPoint(true);
    sample->SetDiscontinuity(m_discontinuity);
    m_discontinuity = false;
}

HRESULT CSeekingSourceStream::RequestBuffers(CMemAllocator *allocator,
                                             ALLOCATOR_PROPERTIES *request, long count,
                                             long bytes) {
    // Asks the allocator for count buffers of the given number of bytes each.
    request->cBuffers = count;
    request->cbBuffer = bytes;
    return allocator->SetProperties(*request, nullptr);
}
