/*
 * Passes samples and stream events from the input pin straight to the output pin on the caller's
 * thread, running the filter's Transform in between. Both pins hold a plain pointer to the filter
 * and ask it for the other pin. The input checks types through CheckInputType and the output
 * through CheckOutputType, and each pin offers only types the opposite side already carries. The
 * pins are built lazily by the first GetPin, InputPin or OutputPin call.
 */
#include "playback/transinplace.h"

CTransInPlaceInputPin::CTransInPlaceInputPin(const std::string &objectName,
                                             CTransInPlaceFilter *filter,
                                             const std::string &pinName)
    : CBaseInputPin(filter, objectName, pinName), m_transform(filter) {}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType &mt) {
    HRESULT hr = m_transform->CheckInputType(mt);
    if (hr != S_OK)
        return hr;
    // Once the output is connected the input must keep its type.
    CBasePin *out = m_transform->OutputPin();
    if (out->IsConnected()) {
        const CMediaType &cur = out->ConnectionMediaType();
        if (cur.majortype != mt.majortype || cur.subtype != mt.subtype || cur.format != mt.format)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CTransInPlaceInputPin::GetMediaType(int pos, CMediaType *mt) {
    CBasePin *out = m_transform->OutputPin();
    // Proposes whatever the downstream pin proposes. With the output unconnected, the input offers
    // no types at all.
    if (out->IsConnected() && out->ConnectedTo())
        return out->ConnectedTo()->GetMediaType(pos, mt);
    return S_FALSE;
}

HRESULT CTransInPlaceInputPin::CompleteConnect(CBasePin *receivePin) {
    // Accepts every connection without further checks.
    return S_OK;
}

HRESULT CTransInPlaceInputPin::Receive(const SamplePtr &sample) {
    // The base class result comes first, and any result other than S_OK stops the sample before
    // Transform sees it.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_transform->Receive(sample);
}

HRESULT CTransInPlaceInputPin::EndOfStream() {
    CTransInPlaceOutputPin *out = m_transform->OutputPin();
    // With nothing connected downstream, end of stream is consumed and reported as success.
    return out->IsConnected() ? out->DeliverEndOfStream() : S_OK;
}

HRESULT CTransInPlaceInputPin::BeginFlush() {
    // The input enters its own flush before downstream is told. EndFlush uses the reverse order,
    // so the input stays flushing until downstream has ended its flush.
    CBaseInputPin::BeginFlush();
    CTransInPlaceOutputPin *out = m_transform->OutputPin();
    return out->IsConnected() ? out->DeliverBeginFlush() : S_OK;
}

HRESULT CTransInPlaceInputPin::EndFlush() {
    CTransInPlaceOutputPin *out = m_transform->OutputPin();
    HRESULT hr = out->IsConnected() ? out->DeliverEndFlush() : S_OK;
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CTransInPlaceInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CTransInPlaceOutputPin *out = m_transform->OutputPin();
    return out->IsConnected() ? out->DeliverNewSegment(start, stop, rate) : S_OK;
}

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const std::string &objectName,
                                               CTransInPlaceFilter *filter,
                                               const std::string &pinName)
    : CBaseOutputPin(filter, objectName, pinName), m_transform(filter) {}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType &mt) {
    return m_transform->CheckOutputType(mt);
}

HRESULT CTransInPlaceOutputPin::GetMediaType(int pos, CMediaType *mt) {
    CBasePin *in = m_transform->InputPin();
    if (!in->IsConnected())
        return S_FALSE;
    // Only position 0 exists, and it is the exact type the input was connected with.
    if (pos != 0)
        return S_FALSE;
    *mt = in->ConnectionMediaType();
    return S_OK;
}

HRESULT CTransInPlaceOutputPin::DecideBufferSize(CMemAllocator *allocator,
                                                 ALLOCATOR_PROPERTIES *request) {
    // Samples are passed through; this pin's own allocator is never used.
    return S_OK;
}

CTransInPlaceFilter::CTransInPlaceFilter(const std::string &name, const GUID &classId,
                                         bool modifiesData)
    : CBaseFilter(name, classId), m_modifiesData(modifiesData) {}

CTransInPlaceFilter::~CTransInPlaceFilter() = default;

void CTransInPlaceFilter::CreatePins() {
    m_input = std::make_unique<CTransInPlaceInputPin>("Transform In-Place Input", this, "Input");
    m_output =
        std::make_unique<CTransInPlaceOutputPin>("Transform In-Place Output", this, "Output");
}

CBasePin *CTransInPlaceFilter::GetPin(int n) {
    // The pins are built here rather than in the constructor so that a subclass's CreatePins
    // override runs; a virtual call from the base constructor would reach this class's version.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_input)
        CreatePins();
    if (n == 0)
        return m_input.get();
    if (n == 1)
        return m_output.get();
    return nullptr;
}

CTransInPlaceInputPin *CTransInPlaceFilter::InputPin() {
    // GetPin(0) only makes sure both pins exist; the pointer is then read without the lock.
    GetPin(0);
    return m_input.get();
}

CTransInPlaceOutputPin *CTransInPlaceFilter::OutputPin() {
    GetPin(0);
    return m_output.get();
}

HRESULT CTransInPlaceFilter::CheckOutputType(const CMediaType &mt) {
    CBasePin *in = InputPin();
    // Before the input connects, the output is held to the input's rules. Afterwards, all four
    // type fields must match the input's connection.
    if (!in->IsConnected())
        return CheckInputType(mt);
    const CMediaType &cur = in->ConnectionMediaType();
    bool same = cur.majortype == mt.majortype && cur.subtype == mt.subtype &&
                cur.formattype == mt.formattype && cur.format == mt.format;
    return same ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceFilter::Receive(const SamplePtr &sample) {
    // The lock spans both Transform and Deliver, so only one sample at a time is being transformed
    // and delivered.
    std::lock_guard<std::mutex> guard(m_receiveLock);
    HRESULT hr = Transform(sample.get());
    // A failure goes back upstream, and the sample is not delivered.
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE)
        return S_OK;  // dropped on purpose
    // Without a downstream connection, the sample is dropped and success is returned.
    return OutputPin()->IsConnected() ? OutputPin()->Deliver(sample) : S_OK;
}
