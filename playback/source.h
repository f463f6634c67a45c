#pragma once
// Push sources: a filter whose output pins each run a streaming thread that
// fills buffers and delivers them downstream.

#include "playback/basefilter.h"

#include <condition_variable>
#include <thread>

class CSourceStream;

// A source filter: owns its output pins (CSourceStream), which add
// themselves with AddPin.
class CSource : public CBaseFilter {
public:
    CSource(const std::string &name, const GUID &classId);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin *GetPin(int n) override;
    // Takes ownership of the pin.
    void AddPin(std::unique_ptr<CSourceStream> pin);
    // Stops and deletes every pin.
    void RemovePins();

protected:
    std::vector<std::unique_ptr<CSourceStream>> m_pins;
};

// An output pin with its own streaming thread. The thread exists from the
// filter's Pause (from stopped) to its Stop; it calls OnThreadStartPlay,
// then FillBuffer and Deliver until FillBuffer returns S_FALSE (end of the
// stream: EndOfStream is delivered) or a call fails or a stop is asked.
//
// Thread ownership: FillBuffer runs on the streaming thread only. StopThread
// and RunThread are called from the application thread, never with a lock
// held that FillBuffer takes.
class CSourceStream : public CBaseOutputPin {
public:
    // filter: usually a CSource; a parser may own such pins too.
    CSourceStream(const std::string &objectName, CBaseFilter *filter, const std::string &pinName);
    ~CSourceStream() override;

    // The one type the pin offers (position 0).
    virtual HRESULT GetMediaType(CMediaType *mt) = 0;
    HRESULT GetMediaType(int pos, CMediaType *mt) override;
    // Accepts exactly the type of GetMediaType.
    HRESULT CheckMediaType(const CMediaType &mt) override;
    // Fills the sample; S_OK to deliver it, S_FALSE at the end of the stream.
    virtual HRESULT FillBuffer(CMediaSample *sample) = 0;
    // Called on the streaming thread before the first FillBuffer.
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    HRESULT Active() override;
    HRESULT Inactive() override;

    bool ThreadExists() const;
    // Ends the streaming thread and waits for it (flush downstream first if
    // it may be blocked in Deliver).
    void StopThread();
    // Starts the streaming thread again (after StopThread).
    void RunThread();
    // True while StopThread waits for the thread: FillBuffer should return.
    bool StopRequested() const { return m_stopRequested; }

private:
    void ThreadProc();

    std::thread m_thread;  // owned by the application thread
    std::atomic<bool> m_stopRequested{false};
};

// Seeking state of a simple source, in media time, with the usual rules:
// absolute/relative current and stop positions, rate > 0. Subclasses move
// their stream in ChangeStart/ChangeStop/ChangeRate (called without m_seekLock).
class CSourceSeeking : public IMediaSeeking {
public:
    HRESULT GetCapabilities(std::uint32_t *capabilities) override;
    HRESULT CheckCapabilities(std::uint32_t *capabilities) override;
    HRESULT IsFormatSupported(const GUID *format) override;
    HRESULT QueryPreferredFormat(GUID *format) override;
    HRESULT GetTimeFormat(GUID *format) override;
    HRESULT IsUsingTimeFormat(const GUID *format) override;
    HRESULT SetTimeFormat(const GUID *format) override;
    HRESULT GetDuration(REFERENCE_TIME *duration) override;
    HRESULT GetStopPosition(REFERENCE_TIME *stop) override;
    HRESULT GetCurrentPosition(REFERENCE_TIME *current) override;
    HRESULT ConvertTimeFormat(REFERENCE_TIME *target, const GUID *targetFormat,
                              REFERENCE_TIME source, const GUID *sourceFormat) override;
    HRESULT SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags, REFERENCE_TIME *stop,
                         std::uint32_t stopFlags) override;
    HRESULT GetPositions(REFERENCE_TIME *current, REFERENCE_TIME *stop) override;
    HRESULT GetAvailable(REFERENCE_TIME *earliest, REFERENCE_TIME *latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double *rate) override;
    HRESULT GetPreroll(REFERENCE_TIME *preroll) override;

protected:
    // The segment a new streaming run delivers.
    struct Segment {
        REFERENCE_TIME start, stop;
        double rate;
    };

    virtual HRESULT ChangeStart() = 0;
    virtual HRESULT ChangeStop() { return S_OK; }
    virtual HRESULT ChangeRate() { return S_OK; }
    void SetDuration(REFERENCE_TIME duration);
    // Start, stop and rate as they are now (takes m_seekLock).
    Segment CurrentSegment();
    // Moves m_start and m_stop by the positioning bits of the flags
    // (incremental positioning of the stop counts from the new start);
    // incremental positioning of the current position is left to the caller
    // to refuse. Call with m_seekLock held.
    void ApplyPositions(const REFERENCE_TIME *current, std::uint32_t currentPos,
                        const REFERENCE_TIME *stop, std::uint32_t stopPos);

    std::mutex m_seekLock;  // guards the fields below
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 0;
    double m_rate = 1.0;
};

// An output pin that is its own seeking interface, with the streaming run
// most such pins share: each run starts a segment at the current position
// and its first sample is a discontinuity; a new start position flushes
// downstream, stops the thread, moves the stream and starts the thread
// again.
class CSeekingSourceStream : public CSourceStream, public CSourceSeeking {
public:
    using CSourceStream::CSourceStream;

    IMediaSeeking *GetSeeking() override { return this; }
    // Delivers the new segment (streaming thread).
    HRESULT OnThreadStartPlay() override;

protected:
    // Restarts streaming at m_start; without a streaming thread only moves
    // the stream (application thread).
    HRESULT ChangeStart() override;
    // Moves the stream to start; the streaming thread is not running.
    virtual HRESULT MoveTo(REFERENCE_TIME start) = 0;
    // Ends the streaming thread (before a move); a pin whose thread may wait
    // in a read releases that read first.
    virtual void StopStreaming() { StopThread(); }
    // Marks a filled sample: a sync point, and a discontinuity when it is the
    // first of its run (streaming thread).
    void MarkSample(CMediaSample *sample);
    // Asks the allocator for count buffers of bytes each.
    static HRESULT RequestBuffers(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request,
                                  long count, long bytes);

private:
    bool m_discontinuity = true;  // owned by the streaming thread
};
