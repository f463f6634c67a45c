#pragma once
// The BASS source: a source filter that decodes Monkey's Audio, FLAC, TTA
// and WavPack files through the BASS library (loaded at run time from the
// codec folder with its add-ons) and delivers PCM on one output pin.
//
// Every pin binds and initialises the library anew and frees it when it is
// destroyed. Threads: FillBuffer runs on the pin's streaming thread; the
// seeking calls come from the application thread; both take the pin's
// seeking lock, which repositioning releases before it stops the thread.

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

class CBassSourceStream : public CSeekingSourceStream {
public:
    // Binds the library in codecDir and opens the file; *hr receives E_FAIL
    // when the library, one of its calls or the channel is missing.
    CBassSourceStream(HRESULT *hr, CBassSource *filter, const QString &codecDir,
                      const QString &path);
    ~CBassSourceStream() override;

    HRESULT GetMediaType(CMediaType *mt) override;
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
    HRESULT FillBuffer(CMediaSample *sample) override;

    // Stricter than the shared rules: the current position takes absolute
    // or relative positioning only and the stop no extra flag bits; the
    // start is not held inside the duration, and a new stop position or
    // start repositions the channel once.
    HRESULT SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags, REFERENCE_TIME *stop,
                         std::uint32_t stopFlags) override;

    static constexpr int kFillBytes = 2048;
    static constexpr long kBufferBytes = 4096;
    static constexpr REFERENCE_TIME kMinimumDuration = 500000;  // 50 ms

protected:
    HRESULT MoveTo(REFERENCE_TIME start) override;
    // A new rate restarts streaming at the current position.
    HRESULT ChangeRate() override;

private:
    bool Bind(const QString &codecDir);
    void LoadAddOns(const QString &codecDir);
    bool OpenFile(const QString &path);
    void CloseChannel();

    BassBinding m_bass;
    // Channel and format, set while the pin is created.
    BASS_DWORD m_channel = 0;
    int m_sourceBits = 0;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bytesPerSample = 0;
    bool m_float = false;
    std::int64_t m_bytesPerSecond = 0;

    // Guarded by m_seekLock with the seeking state.
    REFERENCE_TIME m_sampleTime = 0;     // running sample time
    REFERENCE_TIME m_mediaPosition = 0;  // media time of the next sample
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
