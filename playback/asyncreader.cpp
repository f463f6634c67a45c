/*
 * Implements the pull-model source. The output pin answers media type queries from the reader's
 * fixed type and serves random-access reads by locking the stream, seeking and reading as one
 * step. Flush begin and end go to the reader as cancelling and re-allowing waits, and pending-data
 * queries go to the reader's IsDataPending.
 */
#include "playback/asyncreader.h"

CAsyncOutputPin::CAsyncOutputPin(CAsyncReader *reader, const std::string &pinName)
    : CBasePin(reader, "Async output pin", pinName, PINDIR_OUTPUT), m_reader(reader) {}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType &mt) {
    const CMediaType &mine = m_reader->OutputType();
    if (mt.majortype != mine.majortype)
        return S_FALSE;
    // GUID_NULL on either side acts as a wildcard subtype; the major types must always match.
    if (mine.subtype != GUID_NULL && mt.subtype != GUID_NULL && mt.subtype != mine.subtype)
        return S_FALSE;
    return S_OK;
}

HRESULT CAsyncOutputPin::GetMediaType(int pos, CMediaType *mt) {
    if (pos != 0)
        return S_FALSE;
    *mt = m_reader->OutputType();
    return S_OK;
}

HRESULT CAsyncOutputPin::SyncRead(std::int64_t position, long length, std::uint8_t *buffer,
                                  long *bytesRead) {
    *bytesRead = 0;
    if (!buffer || length < 0 || position < 0)
        return E_INVALIDARG;
    CAsyncStream *stream = m_reader->Stream();
    // The lock spans SetPointer and Read so another reader cannot move the pointer between them.
    stream->Lock();
    HRESULT hr = stream->SetPointer(position);
    std::uint32_t got = 0;
    if (SUCCEEDED(hr))
        hr = stream->Read(buffer, static_cast<std::uint32_t>(length), false, &got);
    stream->Unlock();
    if (FAILED(hr))
        return hr;
    *bytesRead = static_cast<long>(got);
    // A short read, including zero bytes at the end of data, returns S_FALSE with the count it
    // got.
    return got == static_cast<std::uint32_t>(length) ? S_OK : S_FALSE;
}

HRESULT CAsyncOutputPin::Length(std::int64_t *total, std::int64_t *available) {
    std::int64_t avail = 0;
    std::int64_t size = m_reader->Stream()->Size(&avail);
    if (total)
        *total = size;
    if (available)
        *available = avail;
    return S_OK;
}

bool CAsyncOutputPin::IsDataPending() {
    return m_reader->IsDataPending();
}

void CAsyncOutputPin::BeginFlushReads() {
    // Cancelling waits makes a blocked read return promptly so the flush is not held up by it.
    m_reader->CancelWaits(true);
}

void CAsyncOutputPin::EndFlushReads() {
    m_reader->CancelWaits(false);
}

CAsyncReader::CAsyncReader(const std::string &name, CAsyncStream *stream, const CMediaType &mt,
                           const GUID &classId)
    : CBaseFilter(name, classId), m_stream(stream), m_mt(mt), m_outputPin(this, "Output") {}

CAsyncReader::~CAsyncReader() = default;
