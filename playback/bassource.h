#pragma once
// The BASS source: a source filter that decodes Monkey's Audio, FLAC, TTA
// and WavPack files through the BASS library (loaded at run time from the
// codec folder with its add-ons) and delivers PCM on one output pin.
//
// Every pin binds and initialises the library anew and frees it when it is
// destroyed. Threads: FillBuffer runs on the pin's streaming thread; the
// seeking calls come from the application thread; both take the pin's lock
// (m_lock), which repositioning releases before it stops the thread.

#include "playback/bassapi.h"
#include "playback/source.h"

#include <QString>

class CBassSource;

// The bound library: one function pointer per call, resolved by name.
struct BassBinding {
    void *library = nullptr;
    BASS_InitFn Init = nullptr;
    BASS_FreeFn Free = nullptr;
    BASS_PluginLoadFn PluginLoad = nullptr;
    BASS_MusicLoadFn MusicLoad = nullptr;
    BASS_StreamCreateURLFn StreamCreateURL = nullptr;
    BASS_StreamCreateFileFn StreamCreateFile = nullptr;
    BASS_MusicFreeFn MusicFree = nullptr;
    BASS_StreamFreeFn StreamFree = nullptr;
    BASS_ChannelGetDataFn ChannelGetData = nullptr;
    BASS_ChannelGetInfoFn ChannelGetInfo = nullptr;
    BASS_ChannelGetAttributesFn ChannelGetAttributes = nullptr;
    BASS_ChannelGetLengthFn ChannelGetLength = nullptr;
    BASS_ChannelSetPositionFn ChannelSetPosition = nullptr;
    BASS_ChannelGetPositionFn ChannelGetPosition = nullptr;
    BASS_ChannelSetSyncFn ChannelSetSync = nullptr;
    BASS_ChannelRemoveSyncFn ChannelRemoveSync = nullptr;
    BASS_ChannelGetTagsFn ChannelGetTags = nullptr;
    BASS_SetConfigFn SetConfig = nullptr;
};

class CBassSourceStream : public CSourceStream, public IMediaSeeking {
public:
    // Binds the library in codecDir and opens the file; *hr receives E_FAIL
    // when the library, one of its calls or the channel is missing.
    CBassSourceStream(HRESULT *hr, CBassSource *filter, const QString &codecDir, const QString &path);
    ~CBassSourceStream() override;

    HRESULT GetMediaType(CMediaType *mt) override;
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
    HRESULT FillBuffer(CMediaSample *sample) override;
    HRESULT OnThreadStartPlay() override;
    IMediaSeeking *GetSeeking() override { return this; }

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
    HRESULT ConvertTimeFormat(REFERENCE_TIME *target, const GUID *targetFormat, REFERENCE_TIME source,
                              const GUID *sourceFormat) override;
    HRESULT SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags, REFERENCE_TIME *stop,
                         std::uint32_t stopFlags) override;
    HRESULT GetPositions(REFERENCE_TIME *current, REFERENCE_TIME *stop) override;
    HRESULT GetAvailable(REFERENCE_TIME *earliest, REFERENCE_TIME *latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double *rate) override;
    HRESULT GetPreroll(REFERENCE_TIME *preroll) override;

    static constexpr std::uint32_t kCapabilities = 0x37;
    static constexpr int kFillBytes = 2048;
    static constexpr long kBufferBytes = 4096;
    static constexpr REFERENCE_TIME kMinimumDuration = 500000;  // 50 ms

private:
    bool Bind(const QString &codecDir);
    void LoadAddOns(const QString &codecDir);
    bool OpenFile(const QString &path);
    void CloseChannel();
    void Reposition();
    void SetBassPosition();

    BassBinding m_bass;
    // Channel and format, set while the pin is created.
    BASS_DWORD m_channel = 0;
    int m_sourceBits = 0;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bytesPerSample = 0;
    bool m_float = false;
    std::int64_t m_bytesPerSecond = 0;

    std::mutex m_lock;  // the pin's lock: guards the seeking state below
    double m_rate = 1.0;
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 0;
    REFERENCE_TIME m_sampleTime = 0;     // running sample time
    REFERENCE_TIME m_mediaPosition = 0;  // media time of the next sample
    bool m_discontinuity = false;
};

class CBassSource : public CSource, public IFileSourceFilter, public IAMMediaContent {
public:
    // codecDir: the folder of the library and its add-ons; empty means the
    // program folder's "codecs/".
    explicit CBassSource(const QString &codecDir = QString());

    // Creates the output pin (binding the library and opening the file);
    // VFW_E_ALREADY_CONNECTED when the pin exists, E_FAIL when it cannot be
    // made. The media type is ignored.
    HRESULT Load(const QString &path, const CMediaType *mt) override;
    HRESULT GetCurFile(QString *path, CMediaType *mt) override;

    HRESULT get_Title(QString *title) override;
    HRESULT get_AuthorName(QString *author) override { return E_NOTIMPL; }
    HRESULT get_Copyright(QString *copyright) override { return E_NOTIMPL; }
    HRESULT get_Description(QString *description) override { return E_NOTIMPL; }

private:
    std::mutex m_sourceLock;  // guards the fields below
    QString m_codecDir;
    QString m_path;
    QString m_fileName;
};
