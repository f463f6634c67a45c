#pragma once
// Media samples and the memory allocator that hands them out.
//
// Ownership: a sample is shared (SamplePtr). The producer fills it and
// passes it downstream with Deliver/Receive; a receiver that keeps it beyond
// Receive holds its own reference. Samples are never reused while referenced.

#include "playback/dshowtypes.h"

#include <memory>
#include <mutex>
#include <vector>

class CMediaSample {
public:
    explicit CMediaSample(long size) : m_buffer(static_cast<std::size_t>(size > 0 ? size : 0)) {}

    std::uint8_t *GetPointer() { return m_buffer.data(); }
    long GetSize() const { return static_cast<long>(m_buffer.size()); }
    long GetActualDataLength() const { return m_actual; }
    HRESULT SetActualDataLength(long length);

    // Sample (stream) time, relative to the last new segment.
    void SetTime(REFERENCE_TIME start, REFERENCE_TIME stop);
    bool GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) const;
    // Media time: the position in the file.
    void SetMediaTime(REFERENCE_TIME start, REFERENCE_TIME stop);
    bool GetMediaTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) const;

    void SetSyncPoint(bool sync) { m_sync = sync; }
    bool IsSyncPoint() const { return m_sync; }
    void SetDiscontinuity(bool discontinuity) { m_discontinuity = discontinuity; }
    bool IsDiscontinuity() const { return m_discontinuity; }

    // Clears length, times and flags before the sample is handed out again.
    void Reset();

private:
    std::vector<std::uint8_t> m_buffer;
    long m_actual = 0;
    bool m_hasTime = false;
    bool m_hasMediaTime = false;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 0;
    REFERENCE_TIME m_mediaStart = 0;
    REFERENCE_TIME m_mediaStop = 0;
    bool m_sync = false;
    bool m_discontinuity = false;
};
typedef std::shared_ptr<CMediaSample> SamplePtr;

// Hands out samples of the negotiated size. Thread-safe.
class CMemAllocator {
public:
    // Largest buffer this allocator grants (a bound on what a filter asks).
    static constexpr long kMaxBufferBytes = 4L * 1024 * 1024;

    // Grants the request, capping the buffer size at kMaxBufferBytes and the
    // count at 64; actual receives what was granted.
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES &request, ALLOCATOR_PROPERTIES *actual);
    ALLOCATOR_PROPERTIES GetProperties() const;
    void Commit();
    void Decommit();
    // A sample of the granted size; VFW_E_WRONG_STATE when decommitted or
    // before SetProperties. Reuses samples nobody references any more.
    HRESULT GetBuffer(SamplePtr *sample);

private:
    mutable std::mutex m_lock;
    ALLOCATOR_PROPERTIES m_props;
    bool m_committed = false;
    std::vector<SamplePtr> m_pool;
};
