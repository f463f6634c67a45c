/*
 * Decodes a file into PCM for a filter graph by loading the BASS library and its add-ons at run
 * time from a codec folder and pulling data from a decode-only channel. CBassSourceStream's
 * constructor binds every needed library call, initialises the library and opens the file,
 * reporting the outcome through its HRESULT; CBassSource::Load creates that pin at most once per
 * filter. FillBuffer, on the streaming thread, reads fixed-size blocks and stamps them with times
 * derived from the byte rate. SetPositions and MoveTo, called from the application thread, share
 * m_seekLock with FillBuffer to reset those times and move the channel's byte position.
 */
#include "playback/bassource.h"

#include "platform/apppaths.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstring>

namespace {

constexpr GUID CLSID_BassSource{
    0x484E8A80, 0xF282, 0x11DD, {0xBA, 0x2F, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
const char *const kLibraryName = "libbass.so";
// Add-ons, loaded in this order when present.
const char *const kAddOnNames[] = {"libbass_ape.so", "libbass_flac.so", "libbass_tta.so",
                                   "libbass_wv.so"};
const char kNetAgent[] = "DC-Bass Source";
constexpr BASS_DWORD kNetBufferMs = 5000;
constexpr BASS_DWORD kNetPrebufferPercent = 133;
// Decode-only channel over a wide (UTF-16) path.
constexpr BASS_DWORD kOpenFlags = BASS_UNICODE | BASS_STREAM_DECODE;

// Stores the dlsym result even when it is null, so the caller can test the outcome and the field
// never keeps an older value.
template <typename Fn>
bool Resolve(void *library, const char *name, Fn *fn) {
    *fn = reinterpret_cast<Fn>(dlsym(library, name));
    return *fn != nullptr;
}

}  // namespace

CBassSourceStream::CBassSourceStream(HRESULT *hr, CBassSource *filter, const QString &codecDir,
                                     const QString &path)
    : CSeekingSourceStream("Bass Source Stream", filter, "Output") {
    *hr = Bind(codecDir) && OpenFile(path) ? S_OK : E_FAIL;
}

// The streaming thread is stopped first because FillBuffer calls into the library; only then are
// the channel and the library freed. A null library means Bind failed or was never reached, and
// then nothing is freed.
CBassSourceStream::~CBassSourceStream() {
    StopThread();
    if (m_bass.library) {
        CloseChannel();
        if (m_bass.Free)
            m_bass.Free();
        dlclose(m_bass.library);
    }
}

bool CBassSourceStream::Bind(const QString &codecDir) {
    // codecDir is joined to the library name as it is, so it must already end with a separator.
    m_bass.library =
        dlopen(QFile::encodeName(codecDir + kLibraryName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_bass.library)
        return false;
    void *lib = m_bass.library;
    // The && chain stops at the first missing symbol, leaving every later pointer null.
    const bool all = Resolve(lib, "BASS_Init", &m_bass.Init) &&
                     Resolve(lib, "BASS_Free", &m_bass.Free) &&
                     Resolve(lib, "BASS_PluginLoad", &m_bass.PluginLoad) &&
                     Resolve(lib, "BASS_MusicLoad", &m_bass.MusicLoad) &&
                     Resolve(lib, "BASS_StreamCreateURL", &m_bass.StreamCreateURL) &&
                     Resolve(lib, "BASS_StreamCreateFile", &m_bass.StreamCreateFile) &&
                     Resolve(lib, "BASS_MusicFree", &m_bass.MusicFree) &&
                     Resolve(lib, "BASS_StreamFree", &m_bass.StreamFree) &&
                     Resolve(lib, "BASS_ChannelGetData", &m_bass.ChannelGetData) &&
                     Resolve(lib, "BASS_ChannelGetInfo", &m_bass.ChannelGetInfo) &&
                     Resolve(lib, "BASS_ChannelGetAttributes", &m_bass.ChannelGetAttributes) &&
                     Resolve(lib, "BASS_ChannelGetLength", &m_bass.ChannelGetLength) &&
                     Resolve(lib, "BASS_ChannelSetPosition", &m_bass.ChannelSetPosition) &&
                     Resolve(lib, "BASS_ChannelGetPosition", &m_bass.ChannelGetPosition) &&
                     Resolve(lib, "BASS_ChannelSetSync", &m_bass.ChannelSetSync) &&
                     Resolve(lib, "BASS_ChannelRemoveSync", &m_bass.ChannelRemoveSync) &&
                     Resolve(lib, "BASS_ChannelGetTags", &m_bass.ChannelGetTags) &&
                     Resolve(lib, "BASS_SetConfig", &m_bass.SetConfig);
    if (!all) {
        // Unusable: nothing of it is called (and BASS_Free is not owed).
        dlclose(m_bass.library);
        // Clearing the whole binding gives the destructor a null library, so it neither frees a
        // channel nor calls BASS_Free. Because the constructor joins Bind and OpenFile with &&,
        // OpenFile is not reached either.
        m_bass = BassBinding();
        return false;
    }
    // Channels are opened with BASS_STREAM_DECODE, so data is pulled through ChannelGetData rather
    // than played by the library itself.
    m_bass.Init(0, 44100, 0, nullptr, nullptr);
    // The agent text is a static array, so the pointer passed as a number stays valid as long as
    // the library is loaded.
    m_bass.SetConfig(BASS_CONFIG_NET_AGENT, reinterpret_cast<std::uintptr_t>(kNetAgent));
    m_bass.SetConfig(BASS_CONFIG_NET_BUFFER, kNetBufferMs);
    m_bass.SetConfig(BASS_CONFIG_NET_PREBUF, kNetPrebufferPercent);
    LoadAddOns(codecDir);
    return true;
}

// Only add-ons present on disk are passed to PluginLoad, in the order of kAddOnNames; the handle
// it returns is not kept.
void CBassSourceStream::LoadAddOns(const QString &codecDir) {
    for (const char *name : kAddOnNames) {
        const QString path = codecDir + name;
        // The file API's byte encoding of the path (on Linux the locale's,
        // not a legacy code page: the add-on must be found on disk).
        if (QFileInfo::exists(path))
            m_bass.PluginLoad(QFile::encodeName(path).constData(), 0);
    }
}

// Clearing the format fields along with the handle makes GetMediaType fail until a file is open,
// and lets OpenFile start from zeros; with no channel open it only clears the fields.
void CBassSourceStream::CloseChannel() {
    if (m_channel)
        m_bass.StreamFree(m_channel);
    m_channel = 0;
    m_sourceBits = m_channels = m_sampleRate = m_bytesPerSample = 0;
    m_float = false;
    m_bytesPerSecond = 0;
}

bool CBassSourceStream::OpenFile(const QString &path) {
    CloseChannel();
    // utf16() yields zero-terminated UTF-16 text, the path form that BASS_UNICODE in kOpenFlags
    // selects; offset and length 0 open the whole file.
    m_channel = m_bass.StreamCreateFile(0, path.utf16(), 0, 0, kOpenFlags);
    if (!m_channel)
        return false;
    BASS_CHANNELINFO info;
    std::memset(&info, 0, sizeof(info));
    BASS_DWORD frequency = 0;
    // Zero channels or a zero frequency is refused, since both feed the byte rate that every
    // timestamp and seek is computed from.
    const bool ok = m_bass.ChannelGetInfo(m_channel, &info) &&
                    m_bass.ChannelGetAttributes(m_channel, &frequency, nullptr, nullptr) &&
                    info.chans != 0 && frequency != 0;
    if (!ok) {
        CloseChannel();
        return false;
    }
    m_channels = static_cast<int>(info.chans);
    m_sourceBits = static_cast<int>(info.origres);
    m_sampleRate = static_cast<int>(frequency);
    m_float = (info.flags & BASS_SAMPLE_FLOAT) != 0;
    // Float samples take 4 bytes, 8-bit samples 1, everything else 2. For 44,100 Hz stereo 16-bit
    // audio the byte rate is 44100 × 2 × 2 = 176,400 bytes per second.
    m_bytesPerSample = m_float ? 4 : (info.flags & BASS_SAMPLE_8BITS) ? 1 : 2;
    m_bytesPerSecond = static_cast<std::int64_t>(m_sampleRate) * m_channels * m_bytesPerSample;
    if (m_bytesPerSecond == 0) {
        CloseChannel();
        return false;
    }
    BASS_QWORD length = m_bass.ChannelGetLength(m_channel, BASS_POS_BYTE);
    // A length with all bits set means unknown and counts as zero, which ends in the minimum
    // duration below.
    if (length == static_cast<BASS_QWORD>(-1))
        length = 0;
    // Bytes become milliseconds, then duration units (ms × 10,000): 1,764,000 bytes at 176,400
    // bytes per second is 10,000 ms, that is 100,000,000 units.
    const std::int64_t ms = static_cast<std::int64_t>(length) * 1000 / m_bytesPerSecond;
    const REFERENCE_TIME duration = ms * 10000;
    // A zero result, from an unknown or sub-millisecond length, is replaced by kMinimumDuration.
    SetDuration(duration == 0 ? kMinimumDuration : duration);
    m_sampleTime = 0;
    m_mediaPosition = 0;
    return true;
}

HRESULT CBassSourceStream::GetMediaType(CMediaType *mt) {
    if (!mt)
        return E_POINTER;
    if (!m_channel)
        return E_FAIL;
    *mt = MakePcmMediaType(m_channels, m_sampleRate, m_bytesPerSample, m_float);
    return S_OK;
}

HRESULT CBassSourceStream::DecideBufferSize(CMemAllocator *allocator,
                                            ALLOCATOR_PROPERTIES *request) {
    // One buffer of kBufferBytes, twice the kFillBytes each FillBuffer call asks the channel for;
    // an allocator that grants less is refused.
    request->cBuffers = 1;
    request->cbBuffer = kBufferBytes;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = allocator->SetProperties(*request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < kBufferBytes ? E_FAIL : S_OK;
}

HRESULT CBassSourceStream::FillBuffer(CMediaSample *sample) {
    // Holding m_seekLock keeps SetPositions from changing m_stop or the running times while a
    // sample is stamped.
    std::lock_guard<std::mutex> guard(m_seekLock);
    if (m_mediaPosition >= m_stop)
        return S_FALSE;
    const BASS_DWORD got = m_bass.ChannelGetData(m_channel, sample->GetPointer(), kFillBytes);
    // The end-or-error value (BASS_DWORD)-1 becomes -1 here, so end of data, an error and an empty
    // read all end the stream with S_FALSE.
    const std::int32_t n = static_cast<std::int32_t>(got);
    if (n <= 0)
        return S_FALSE;
    // For example, 2,048 bytes at 176,400 bytes per second last 2048 × kUnitsPerSecond / 176400
    // units.
    const REFERENCE_TIME duration =
        m_bytesPerSecond > 0 ? static_cast<REFERENCE_TIME>(n) * kUnitsPerSecond / m_bytesPerSecond
                             : 1024;
    sample->SetActualDataLength(n);
    // Sample times count from zero after each reposition while media times continue from m_start;
    // both advance by the same duration.
    sample->SetTime(m_sampleTime, m_sampleTime + duration);
    m_sampleTime += duration;
    sample->SetMediaTime(m_mediaPosition, m_mediaPosition + duration);
    m_mediaPosition += duration;
    MarkSample(sample);
    return S_OK;
}

HRESULT CBassSourceStream::MoveTo(REFERENCE_TIME start) {
    // The start is truncated to whole milliseconds and turned into a byte offset: 5 s is
    // 50,000,000 units, 5,000 ms, and 176,400 × 5,000 / 1,000 = 882,000 bytes.
    const BASS_QWORD bytes = static_cast<BASS_QWORD>(m_bytesPerSecond * (start / 10000) / 1000);
    m_bass.ChannelSetPosition(m_channel, bytes, BASS_POS_BYTE);
    return S_OK;
}

HRESULT CBassSourceStream::ChangeRate() {
    ChangeStart();
    return S_OK;
}

HRESULT CBassSourceStream::SetPositions(REFERENCE_TIME *current, std::uint32_t currentFlags,
                                        REFERENCE_TIME *stop, std::uint32_t stopFlags) {
    // The current position takes only the three plain positioning values; the stop may carry
    // positioning bits but no other flag.
    if (currentFlags != AM_SEEKING_NoPositioning &&
        currentFlags != AM_SEEKING_AbsolutePositioning &&
        currentFlags != AM_SEEKING_RelativePositioning)
        return E_INVALIDARG;
    if ((stopFlags & ~AM_SEEKING_PositioningBitsMask) != 0)
        return E_INVALIDARG;
    // A pointer is required only for a side whose flags are non-zero.
    if ((currentFlags && !current) || (stopFlags && !stop))
        return E_POINTER;
    const bool newCurrent = currentFlags != AM_SEEKING_NoPositioning;
    {
        // The lock covers only the state change; ChangeStart runs after this block ends, because
        // the streaming thread it repositions takes the same lock in FillBuffer.
        std::lock_guard<std::mutex> guard(m_seekLock);
        ApplyPositions(current, currentFlags, stop, stopFlags);
        if (newCurrent) {
            // A new current position restarts sample times at zero and media times at the newly
            // applied start.
            m_sampleTime = 0;
            m_mediaPosition = m_start;
        }
    }
    // One repositioning covers both a new stop (the absolute-positioning
    // bit, which incremental positioning shares) and a new current position.
    if ((stopFlags & AM_SEEKING_AbsolutePositioning) || newCurrent)
        ChangeStart();
    return S_OK;
}

// An empty codecDir falls back to the codec folder from Paths().
CBassSource::CBassSource(const QString &codecDir)
    : CSource("bass source", CLSID_BassSource),
      m_codecDir(codecDir.isEmpty() ? Paths().codecsDir : codecDir) {}

// The codec folder is copied under the lock, and the pin, which loads the library and opens the
// file, is built outside it. Any failure inside the pin becomes E_FAIL and adds no pin, so Load
// may be called again.
HRESULT CBassSource::Load(const QString &path, const CMediaType *mt) {
    if (GetPinCount() > 0)
        return VFW_E_ALREADY_CONNECTED;
    QString codecDir;
    {
        std::lock_guard<std::mutex> guard(m_sourceLock);
        codecDir = m_codecDir;
    }
    HRESULT hr = S_OK;
    auto pin = std::make_unique<CBassSourceStream>(&hr, this, codecDir, path);
    if (FAILED(hr))
        return E_FAIL;
    AddPin(std::move(pin));
    std::lock_guard<std::mutex> guard(m_sourceLock);
    // Path and file name are recorded only once the pin exists, so GetCurFile reports no path
    // after a failed Load.
    m_path = path;
    m_fileName = QFileInfo(path).fileName();
    return S_OK;
}

HRESULT CBassSource::GetCurFile(QString *path, CMediaType *mt) {
    if (!path)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_sourceLock);
    *path = m_path;
    // mt receives an empty media type, not one describing the file.
    if (mt)
        *mt = CMediaType();
    return S_OK;
}

// The title is the full path as loaded, not m_fileName.
HRESULT CBassSource::get_Title(QString *title) {
    if (!title)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_sourceLock);
    *title = m_path;
    return S_OK;
}
