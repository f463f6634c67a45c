#pragma once
// Filters and pins of the media graph.
//
// A filter owns its pins. Output pins connect to input pins of another
// filter; a connection carries one media type. Audio flows downstream in two
// ways: push (an output pin's streaming thread calls Deliver, which calls the
// connected input pin's Receive) and pull (a parser reads bytes at random
// positions from an upstream pin that offers IAsyncReader).
//
// Threads: connection calls and state changes (Run/Pause/Stop) come from the
// application thread. Receive, EndOfStream and NewSegment run on the
// streaming thread of the upstream filter. BeginFlush/EndFlush come from the
// thread that seeks and must make a blocked Receive return.

#include "playback/dshowtypes.h"
#include "playback/mediasample.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBaseFilter;
class CFilterGraph;

// Seeking of a stream, in 100 ns units (TIME_FORMAT_MEDIA_TIME). Offered by
// the output pin that can move its stream (a source or a parser).
class IMediaSeeking {
public:
    virtual ~IMediaSeeking() = default;
    virtual HRESULT GetCapabilities(std::uint32_t *capabilities) = 0;
    virtual HRESULT CheckCapabilities(std::uint32_t *capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID *format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID *format) = 0;
    virtual HRESULT GetTimeFormat(GUID *format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID *format) = 0;
    virtual HRESULT SetTimeFormat(const GUID *format) = 0;
    virtual HRESULT GetDuration(REFERENCE_TIME *duration) = 0;
    virtual HRESULT GetStopPosition(REFERENCE_TIME *stop) = 0;
    virtual HRESULT GetCurrentPosition(REFERENCE_TIME *current) = 0;
    virtual HRESULT ConvertTimeFormat(REFERENCE_TIME *target, const GUID *targetFormat,
                                      REFERENCE_TIME source, const GUID *sourceFormat) = 0;
    virtual HRESULT SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags,
                                 REFERENCE_TIME *stop, std::uint32_t stopFlags) = 0;
    virtual HRESULT GetPositions(REFERENCE_TIME *current, REFERENCE_TIME *stop) = 0;
    virtual HRESULT GetAvailable(REFERENCE_TIME *earliest, REFERENCE_TIME *latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double *rate) = 0;
    virtual HRESULT GetPreroll(REFERENCE_TIME *preroll) = 0;
};

// Random access to a byte stream, offered by an output pin of type
// MEDIATYPE_Stream (pull model). Called from the reading filter's threads.
class IAsyncReader {
public:
    virtual ~IAsyncReader() = default;
    // Reads up to length bytes at position. S_OK with *bytesRead == length;
    // S_FALSE with fewer bytes (end of stream); a failure with 0 bytes when
    // the bytes are not there (yet).
    virtual HRESULT SyncRead(std::int64_t position, long length, std::uint8_t *buffer,
                             long *bytesRead) = 0;
    // Total length of the stream and the bytes available now.
    virtual HRESULT Length(std::int64_t *total, std::int64_t *available) = 0;
    // True when the last failed read failed only because the bytes are still
    // on their way (the reader may retry later), false for a real failure.
    virtual bool IsDataPending() { return false; }
    // Between BeginFlushReads and EndFlushReads no read waits for bytes: a
    // read that is waiting returns at once. The reading filter brackets
    // stopping its thread with them. Any thread.
    virtual void BeginFlushReads() {}
    virtual void EndFlushReads() {}
};

// Volume and balance of an audio renderer, in 1/100 dB.
class IBasicAudio {
public:
    virtual ~IBasicAudio() = default;
    // -10000 (silence) .. 0 (full).
    virtual HRESULT put_Volume(long volume) = 0;
    virtual HRESULT get_Volume(long *volume) = 0;
    // -10000 (left only) .. 10000 (right only).
    virtual HRESULT put_Balance(long balance) = 0;
    virtual HRESULT get_Balance(long *balance) = 0;
};

// A source filter that opens a file by path.
class IFileSourceFilter {
public:
    virtual ~IFileSourceFilter() = default;
    // mt may be null (no type given).
    virtual HRESULT Load(const QString &path, const CMediaType *mt) = 0;
    virtual HRESULT GetCurFile(QString *path, CMediaType *mt) = 0;
};

// Descriptive texts of the content a filter plays.
class IAMMediaContent {
public:
    virtual ~IAMMediaContent() = default;
    virtual HRESULT get_Title(QString *title) = 0;
    virtual HRESULT get_AuthorName(QString *author) = 0;
    virtual HRESULT get_Copyright(QString *copyright) = 0;
    virtual HRESULT get_Description(QString *description) = 0;
};

class CBasePin {
public:
    CBasePin(CBaseFilter *filter, const std::string &objectName, const std::string &pinName,
             PIN_DIRECTION dir);
    virtual ~CBasePin();
    CBasePin(const CBasePin &) = delete;
    CBasePin &operator=(const CBasePin &) = delete;

    const std::string &Name() const { return m_pinName; }
    const std::string &ObjectName() const { return m_objectName; }
    PIN_DIRECTION QueryDirection() const { return m_dir; }
    CBaseFilter *Filter() const { return m_filter; }
    CBasePin *ConnectedTo() const { return m_connected; }
    bool IsConnected() const { return m_connected != nullptr; }
    const CMediaType &ConnectionMediaType() const { return m_mt; }

    // Connects this output pin to an input pin, directly (no filter is
    // inserted). Without a type, tries this pin's types and then the
    // receiver's, and takes the first both accept.
    virtual HRESULT Connect(CBasePin *receivePin, const CMediaType *mt);
    // Called on an input pin by the connecting output pin.
    virtual HRESULT ReceiveConnection(CBasePin *connector, const CMediaType &mt);
    // Breaks this side of the connection (the graph disconnects both sides).
    virtual HRESULT Disconnect();
    // Every type the pin offers (copies; the caller owns them).
    std::vector<CMediaType> EnumMediaTypes();

    // Type negotiation.
    virtual HRESULT CheckMediaType(const CMediaType &mt) = 0;
    // Type number pos that the pin prefers; S_FALSE past the last one.
    virtual HRESULT GetMediaType(int pos, CMediaType *mt);
    virtual HRESULT SetMediaType(const CMediaType &mt);
    virtual HRESULT CheckConnect(CBasePin *pin);
    virtual HRESULT CompleteConnect(CBasePin *receivePin);
    virtual HRESULT BreakConnect();

    // State changes of the owning filter: Active when it leaves Stopped,
    // Inactive when it stops.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    // Push model, on input pins.
    virtual HRESULT Receive(const SamplePtr &sample) { return E_NOTIMPL; }
    virtual HRESULT EndOfStream() { return S_OK; }
    virtual HRESULT BeginFlush() { return S_OK; }
    virtual HRESULT EndFlush() { return S_OK; }
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
        return S_OK;
    }

    // An output pin that can move its stream returns its seeking interface.
    virtual IMediaSeeking *GetSeeking() { return nullptr; }
    // An output pin of the pull model returns its reader.
    virtual IAsyncReader *GetAsyncReader() { return nullptr; }

protected:
    HRESULT TryMediaTypes(CBasePin *receivePin, const std::vector<CMediaType> &types);
    HRESULT AttemptConnection(CBasePin *receivePin, const CMediaType &mt);

    CBaseFilter *m_filter;
    std::string m_objectName;
    std::string m_pinName;
    PIN_DIRECTION m_dir;
    CBasePin *m_connected = nullptr;
    CMediaType m_mt;
};

// An output pin of the push model: negotiates an allocator on connection and
// delivers samples to the connected input pin.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter *filter, const std::string &objectName, const std::string &pinName);

    // Asks for buffers; the pin decides what it needs (request is prefilled
    // with what the receiver suggests, usually nothing).
    virtual HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) = 0;
    HRESULT CompleteConnect(CBasePin *receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT GetDeliveryBuffer(SamplePtr *sample);
    HRESULT Deliver(const SamplePtr &sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

protected:
    CMemAllocator m_allocator;
};

// An input pin of the push model. Receive refuses samples while flushing
// (S_FALSE) or while the filter is stopped (VFW_E_WRONG_STATE).
class CBaseInputPin : public CBasePin {
public:
    CBaseInputPin(CBaseFilter *filter, const std::string &objectName, const std::string &pinName);
    HRESULT Receive(const SamplePtr &sample) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    bool IsFlushing() const { return m_flushing; }

protected:
    std::atomic<bool> m_flushing{false};
};

class CBaseFilter {
public:
    CBaseFilter(const std::string &name, const GUID &classId);
    virtual ~CBaseFilter();
    CBaseFilter(const CBaseFilter &) = delete;
    CBaseFilter &operator=(const CBaseFilter &) = delete;

    virtual int GetPinCount() = 0;
    virtual CBasePin *GetPin(int n) = 0;
    std::vector<CBasePin *> EnumPins();

    // State changes; the base calls Active/Inactive on every connected pin.
    virtual HRESULT Stop();
    virtual HRESULT Pause();
    virtual HRESULT Run(REFERENCE_TIME start);
    // The state; the base answers at once with S_OK.
    virtual HRESULT GetState(int timeoutMs, FILTER_STATE *state);
    FILTER_STATE State() const { return m_state; }

    // Called by the graph when the filter is added (graph set) or removed
    // (graph null).
    virtual void JoinFilterGraph(CFilterGraph *graph, const std::string &name);
    CFilterGraph *Graph() const { return m_graph; }
    const std::string &Name() const { return m_name; }
    const GUID &ClassId() const { return m_classId; }

    // A renderer consumes audio and reports the end of its stream to the
    // graph; it has no output pins.
    virtual bool IsRenderer() { return false; }
    // For renderers: true once the end of the stream has been played.
    virtual bool IsStreamComplete() { return false; }
    // For renderers: the stream position being heard now (100 ns).
    virtual bool GetPlayPosition(REFERENCE_TIME *position) { return false; }
    virtual IBasicAudio *GetBasicAudio() { return nullptr; }

    // The filter's lock: guards its state and connections.
    std::recursive_mutex &FilterLock() { return m_lock; }

protected:
    std::recursive_mutex m_lock;
    std::atomic<FILTER_STATE> m_state{State_Stopped};
    CFilterGraph *m_graph = nullptr;
    std::string m_name;
    GUID m_classId;
};
typedef std::shared_ptr<CBaseFilter> FilterPtr;
