/*
 * Pin and filter base classes: connection with media type negotiation, push delivery from output
 * to input pin, and the Stopped, Paused and Running states. An output pin's Connect locks its
 * filter and tries types through AttemptConnection. That calls the input pin's ReceiveConnection,
 * then this side's CompleteConnect, and undoes both sides on failure. State changes run under the
 * filter's recursive lock. They call Active on connected pins when leaving Stopped and Inactive on
 * stop, which for output pins commit and decommit the allocator.
 */
#include "playback/basefilter.h"

CBasePin::CBasePin(CBaseFilter *filter, const std::string &objectName, const std::string &pinName,
                   PIN_DIRECTION dir)
    : m_filter(filter), m_objectName(objectName), m_pinName(pinName), m_dir(dir) {}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::GetMediaType(int pos, CMediaType *mt) {
    return S_FALSE;
}

HRESULT CBasePin::SetMediaType(const CMediaType &mt) {
    m_mt = mt;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(CBasePin *pin) {
    if (!pin)
        return E_POINTER;
    // Two pins of the same direction cannot connect.
    return pin->QueryDirection() == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(CBasePin *receivePin) {
    return S_OK;
}
HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

std::vector<CMediaType> CBasePin::EnumMediaTypes() {
    std::vector<CMediaType> types;
    // At most 64 types are listed. Enumeration ends at the first position not answered with S_OK,
    // and the base answers none.
    for (int i = 0; i < 64; ++i) {
        CMediaType mt;
        if (GetMediaType(i, &mt) != S_OK)
            break;
        types.push_back(mt);
    }
    return types;
}

// The peer and type are recorded before the receiver is asked, so CompleteConnect sees a complete
// connection. If the receiver refuses, only this side is undone. If this side's CompleteConnect
// fails, the receiver is disconnected too, and a failed attempt leaves the pin unconnected with an
// empty type.
HRESULT CBasePin::AttemptConnection(CBasePin *receivePin, const CMediaType &mt) {
    if (CheckMediaType(mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_connected = receivePin;
    SetMediaType(mt);
    HRESULT hr = receivePin->ReceiveConnection(this, mt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr))
            return S_OK;
        receivePin->Disconnect();
    }
    BreakConnect();
    m_connected = nullptr;
    m_mt = CMediaType();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::TryMediaTypes(CBasePin *receivePin, const std::vector<CMediaType> &types) {
    // An empty list gives VFW_E_NO_ACCEPTABLE_TYPES; otherwise the result is the code of the last
    // type that failed.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const CMediaType &mt : types) {
        HRESULT hr = AttemptConnection(receivePin, mt);
        if (SUCCEEDED(hr))
            return hr;
        last = hr;
    }
    return last;
}

HRESULT CBasePin::Connect(CBasePin *receivePin, const CMediaType *mt) {
    if (!receivePin)
        return E_POINTER;
    // The output filter's lock is held across the receiver's ReceiveConnection, which takes the
    // input filter's lock, so the locks are taken output first, then input.
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    if (m_connected || receivePin->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (m_dir != PINDIR_OUTPUT || receivePin->QueryDirection() != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    if (m_filter->State() != State_Stopped)
        return VFW_E_WRONG_STATE;
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr))
        return hr;
    // A type with a real major type is tried alone; a null type or GUID_NULL falls back to
    // negotiation.
    if (mt && mt->majortype != GUID_NULL)
        return AttemptConnection(receivePin, *mt);
    hr = TryMediaTypes(receivePin, EnumMediaTypes());
    if (SUCCEEDED(hr))
        return hr;
    // The receiver's types are tried only after all of this pin's types fail, and this pin's
    // failure is reported if both lists fail.
    HRESULT theirs = TryMediaTypes(receivePin, receivePin->EnumMediaTypes());
    return SUCCEEDED(theirs) ? theirs : hr;
}

HRESULT CBasePin::ReceiveConnection(CBasePin *connector, const CMediaType &mt) {
    if (!connector)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    if (m_connected)
        return VFW_E_ALREADY_CONNECTED;
    if (m_filter->State() != State_Stopped)
        return VFW_E_WRONG_STATE;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr))
        return hr;
    if (CheckMediaType(mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The peer and type are set before CompleteConnect so that it can read them from m_mt.
    m_connected = connector;
    hr = SetMediaType(mt);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        m_connected = nullptr;
        m_mt = CMediaType();
    }
    return hr;
}

// An unconnected pin gives S_FALSE; a paused or running filter cannot disconnect.
HRESULT CBasePin::Disconnect() {
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    if (!m_connected)
        return S_FALSE;
    if (m_filter->State() != State_Stopped)
        return VFW_E_WRONG_STATE;
    BreakConnect();
    m_connected = nullptr;
    m_mt = CMediaType();
    return S_OK;
}

CBaseOutputPin::CBaseOutputPin(CBaseFilter *filter, const std::string &objectName,
                               const std::string &pinName)
    : CBasePin(filter, objectName, pinName, PINDIR_OUTPUT) {}

HRESULT CBaseOutputPin::CompleteConnect(CBasePin *receivePin) {
    // The request is default-constructed, so the pin sizes its buffers by itself.
    ALLOCATOR_PROPERTIES request;
    return DecideBufferSize(&m_allocator, &request);
}

HRESULT CBaseOutputPin::BreakConnect() {
    m_allocator.Decommit();
    return S_OK;
}

HRESULT CBaseOutputPin::Active() {
    m_allocator.Commit();
    return S_OK;
}

HRESULT CBaseOutputPin::Inactive() {
    m_allocator.Decommit();
    return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(SamplePtr *sample) {
    return m_allocator.GetBuffer(sample);
}

HRESULT CBaseOutputPin::Deliver(const SamplePtr &sample) {
    // The peer is read once, so the test and the call use the same pointer.
    CBasePin *to = m_connected;
    return to ? to->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    CBasePin *to = m_connected;
    return to ? to->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    CBasePin *to = m_connected;
    return to ? to->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    CBasePin *to = m_connected;
    return to ? to->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin *to = m_connected;
    return to ? to->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

CBaseInputPin::CBaseInputPin(CBaseFilter *filter, const std::string &objectName,
                             const std::string &pinName)
    : CBasePin(filter, objectName, pinName, PINDIR_INPUT) {}

// Flushing is tested first, so during a flush even a stopped filter answers S_FALSE.
HRESULT CBaseInputPin::Receive(const SamplePtr &sample) {
    if (m_flushing)
        return S_FALSE;
    if (m_filter->State() == State_Stopped)
        return VFW_E_WRONG_STATE;
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush() {
    m_flushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    m_flushing = false;
    return S_OK;
}

CBaseFilter::CBaseFilter(const std::string &name, const GUID &classId)
    : m_name(name), m_classId(classId) {}

CBaseFilter::~CBaseFilter() = default;

std::vector<CBasePin *> CBaseFilter::EnumPins() {
    std::vector<CBasePin *> pins;
    int count = GetPinCount();
    for (int i = 0; i < count; ++i)
        if (CBasePin *pin = GetPin(i))
            pins.push_back(pin);
    return pins;
}

HRESULT CBaseFilter::Stop() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    HRESULT result = S_OK;
    // Stopping an already stopped filter does nothing. Every connected pin is made inactive even
    // after a failure, and the first failure is returned.
    if (m_state != State_Stopped) {
        // Stopped first, so that a streaming thread sees the state and ends.
        m_state = State_Stopped;
        for (CBasePin *pin : EnumPins()) {
            if (pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    return result;
}

HRESULT CBaseFilter::Pause() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only the move from Stopped activates pins. If one fails, the filter returns to Stopped and
    // every connected pin, activated or not, is made inactive. From Running, this only sets
    // Paused.
    if (m_state == State_Stopped) {
        // Paused first, so that the threads the pins start see it.
        m_state = State_Paused;
        for (CBasePin *pin : EnumPins()) {
            if (pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) {
                    m_state = State_Stopped;
                    for (CBasePin *other : EnumPins())
                        if (other->IsConnected())
                            other->Inactive();
                    return hr;
                }
            }
        }
    }
    m_state = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The recursive lock lets Run call Pause while holding it; a failed Pause leaves the filter
    // stopped and its error is returned.
    if (m_state == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    m_state = State_Running;
    return S_OK;
}

// The timeout is ignored; the state is read at once.
HRESULT CBaseFilter::GetState(int timeoutMs, FILTER_STATE *state) {
    if (!state)
        return E_POINTER;
    *state = m_state;
    return S_OK;
}

void CBaseFilter::JoinFilterGraph(CFilterGraph *graph, const std::string &name) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_graph = graph;
    // The name is replaced only when joining a graph with a non-empty name; leaving a graph keeps
    // it.
    if (graph && !name.empty())
        m_name = name;
}
