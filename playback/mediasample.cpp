/*
 * Implements the sample and the pooled allocator declared alongside it. A sample's data length is
 * checked against its buffer, and its two optional time ranges report whether they were set; Reset
 * clears all of these for reuse. The allocator grants clamped properties, and SetProperties
 * empties its pool. Commit must come before GetBuffer, and Decommit empties the pool and refuses
 * further requests. GetBuffer reuses a pooled sample nobody else holds, or makes a new one and
 * keeps it in the pool while the pool holds fewer than cBuffers.
 */
#include "playback/mediasample.h"

#include <algorithm>

HRESULT CMediaSample::SetActualDataLength(long length) {
    if (length < 0 || length > GetSize())
        return E_INVALIDARG;
    m_actual = length;
    return S_OK;
}

void CMediaSample::SetTime(REFERENCE_TIME start, REFERENCE_TIME stop) {
    m_hasTime = true;
    m_start = start;
    m_stop = stop;
}

// When no time was set, start and stop are left untouched, so callers must check the result.
bool CMediaSample::GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) const {
    if (m_hasTime) {
        *start = m_start;
        *stop = m_stop;
    }
    return m_hasTime;
}

void CMediaSample::SetMediaTime(REFERENCE_TIME start, REFERENCE_TIME stop) {
    m_hasMediaTime = true;
    m_mediaStart = start;
    m_mediaStop = stop;
}

bool CMediaSample::GetMediaTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) const {
    if (m_hasMediaTime) {
        *start = m_mediaStart;
        *stop = m_mediaStop;
    }
    return m_hasMediaTime;
}

void CMediaSample::Reset() {
    m_actual = 0;
    m_hasTime = m_hasMediaTime = false;
    m_sync = m_discontinuity = false;
}

HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES &request,
                                     ALLOCATOR_PROPERTIES *actual) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_props = request;
    // For example, a request for 0 buffers is granted 1 and a request for 100 is granted 64.
    m_props.cBuffers = std::clamp(request.cBuffers, 1L, 64L);
    m_props.cbBuffer = std::clamp(request.cbBuffer, 1L, kMaxBufferBytes);
    m_props.cbAlign = 1;
    // This drops samples of the old size. Holders elsewhere keep theirs through their own shared
    // reference.
    m_pool.clear();
    if (actual)
        *actual = m_props;
    return S_OK;
}

ALLOCATOR_PROPERTIES CMemAllocator::GetProperties() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_props;
}

void CMemAllocator::Commit() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_committed = true;
}

void CMemAllocator::Decommit() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_committed = false;
    m_pool.clear();
}

HRESULT CMemAllocator::GetBuffer(SamplePtr *sample) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_committed || m_props.cbBuffer <= 0)
        return VFW_E_WRONG_STATE;
    for (const SamplePtr &s : m_pool) {
        // A use count of 1 means only the pool holds the sample. Reset removes the length, times
        // and flags its last user left.
        if (s.use_count() == 1) {
            s->Reset();
            *sample = s;
            return S_OK;
        }
    }
    auto fresh = std::make_shared<CMediaSample>(m_props.cbBuffer);
    // Samples beyond cBuffers are not pooled and are freed when their holder releases them, so
    // GetBuffer never waits for a free sample.
    if (static_cast<long>(m_pool.size()) < m_props.cBuffers)
        m_pool.push_back(fresh);
    *sample = fresh;
    return S_OK;
}
