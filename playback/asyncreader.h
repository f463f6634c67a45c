#pragma once
// Pull-model source: a filter with one output pin that offers random access
// to a byte stream (CAsyncStream) to the parser connected to it.

#include "playback/basefilter.h"

// A byte stream read at positions. Lock/Unlock bracket a SetPointer+Read
// pair so that two readers do not interleave.
class CAsyncStream {
public:
    virtual ~CAsyncStream() = default;
    virtual HRESULT SetPointer(std::int64_t position) = 0;
    // Reads up to length bytes at the pointer; alignmentCheck is ignored by
    // byte streams.
    virtual HRESULT Read(std::uint8_t *buffer, std::uint32_t length, bool alignmentCheck,
                         std::uint32_t *bytesRead) = 0;
    // Total size; sizeAvailable (optional) receives the bytes readable now.
    virtual std::int64_t Size(std::int64_t *sizeAvailable = nullptr) = 0;
    virtual std::uint32_t Alignment() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class CAsyncReader;

class CAsyncOutputPin : public CBasePin, public IAsyncReader {
public:
    CAsyncOutputPin(CAsyncReader *reader, const std::string &pinName);
    HRESULT CheckMediaType(const CMediaType &mt) override;
    HRESULT GetMediaType(int pos, CMediaType *mt) override;
    IAsyncReader *GetAsyncReader() override { return this; }

    HRESULT SyncRead(std::int64_t position, long length, std::uint8_t *buffer,
                     long *bytesRead) override;
    HRESULT Length(std::int64_t *total, std::int64_t *available) override;
    bool IsDataPending() override;
    void BeginFlushReads() override;
    void EndFlushReads() override;

private:
    CAsyncReader *m_reader;
};

// The filter: one output pin over a stream it does not own (the stream must
// outlive the filter). Thread-safe: reads come from the parser's threads.
class CAsyncReader : public CBaseFilter {
public:
    CAsyncReader(const std::string &name, CAsyncStream *stream, const CMediaType &mt,
                 const GUID &classId = GUID_NULL);
    ~CAsyncReader() override;

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? &m_outputPin : nullptr; }

    CAsyncStream *Stream() const { return m_stream; }
    const CMediaType &OutputType() const { return m_mt; }
    // Called by the output pin after a read failed: true when the stream is
    // only waiting for bytes still to come.
    virtual bool IsDataPending() { return false; }
    // Called by the output pin: waits for bytes are to end at once (true)
    // or are allowed again (false).
    virtual void CancelWaits(bool cancel) {}

protected:
    CAsyncStream *m_stream;
    CMediaType m_mt;  // guarded by m_lock; set before connection
    CAsyncOutputPin m_outputPin;
};
