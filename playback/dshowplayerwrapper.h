#pragma once
// CDShowPlayerWrapper: the playback engine. Plays one local file at a time
// through a media graph chosen by the file's content kind, reads every file
// through its own progressive file stream (so a file still being downloaded
// plays while it grows), puts the wave tap in front of each renderer, and
// serves the polled play state, seeking, volume, download progress and the
// visualiser's wave and spectrum data.
//
// Threads: every call comes from the owner's (user-interface) thread.
// Streaming threads run inside the filters; the engine touches their shared
// flags only through the stream's and the tap's own locks. No call waits
// for a state change longer than 10 ms, so the 100 ms poll stays cheap.

#include "playback/asyncfilestream.h"
#include "playback/equalizer.h"
#include "playback/filtergraph.h"
#include "playback/mediacorecontroller.h"
#include "playback/wavedatafilter.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CDownloadBridge;
class CFileStreamReader;

// The download bridge seen by the file stream: the expected size and
// whether more bytes will come, but only for the file the bridge is
// downloading (a local file played meanwhile is complete as it is).
class CDownloadBridgeStatus : public IDownloadStatus {
public:
    CDownloadBridgeStatus(const CDownloadBridge *bridge, const QString &path);
    std::int64_t ExpectedTotalBytes() override;
    bool IsDownloadActive() override;

private:
    bool IsThisFile(const QString &statusPath) const;

    const CDownloadBridge *m_bridge;
    QString m_path;
};

// Gives the download status that belongs to a path about to be opened;
// null when there is no download to follow.
using DownloadStatusSource = std::function<std::shared_ptr<IDownloadStatus>(const QString &path)>;

class CDShowPlayerWrapper : public CMediaCoreController {
public:
    // bridge: the online-track download to follow (null: none). The
    // Windows Media library and "codecs/" are looked up in programDir (ends
    // with '/'; empty: the program's folder).
    explicit CDShowPlayerWrapper(const CDownloadBridge *bridge = nullptr,
                                 const QString &programDir = QString());
    // For tools and tests: any download status, and the folder holding the
    // Windows Media library and "codecs/" (ends with '/').
    CDShowPlayerWrapper(DownloadStatusSource downloads, const QString &programDir);
    ~CDShowPlayerWrapper() override;

    bool Initialize() override;
    bool Close() override;
    bool Play() override;
    bool PlayPause(bool pause) override;
    bool TogglePause() override;
    bool Uninitialize() override;
    bool Stop() override;
    bool OpenAndPlay(const QString &path, int cueTrack) override;
    bool SetVolume(int volume, bool force) override;
    int GetVolume() override;
    bool SetMute(bool mute) override;
    bool IsMuted() override;
    bool SetBalance(int balance) override;
    int GetBalance() override;
    PlayerState GetState() override;
    double GetDuration() override;
    double GetPosition() override;
    double GetProgress() override;
    bool SetPosition(double seconds) override;
    bool SetProgress(double fraction) override;
    double GetDownloadProgress() override;
    int GetChannelCount() override;
    bool GetWaveData(float *buffer, int count, int channel) override;
    bool GetSpectrumData(float *buffer, int count, int channel) override;
    bool Open(const QString &path, int cueTrack) override;

    // Graph building steps.
    virtual HRESULT ConnectParser(const FilterPtr &parser, bool render);
    virtual HRESULT ConnectDecoder(const FilterPtr &upstream, const FilterPtr &decoder,
                                   const std::string &name,
                                   const std::vector<FilterPtr> &removeOnFailure);
    virtual HRESULT BuildMpegAudioGraph();
    virtual HRESULT BuildWindowsMediaGraph();
    virtual HRESULT BuildBassGraph(const QString &path);
    // count values of the next tenth of a channel's ring; true unless
    // buffer is null (zeros when there is nothing to read).
    virtual bool ReadWaveSlice(float *buffer, int count, int channel);
    virtual bool Reset();
    // which: 0 duration, 1 position; milliseconds relative to a cue span.
    virtual HRESULT GetTimeMs(double *ms, int which);
    virtual HRESULT InsertTap(const FilterPtr &tap);
    virtual void CollectFilters(std::vector<FilterPtr> *filters);
    virtual void CollectPins(CBaseFilter *filter, PIN_DIRECTION direction,
                             std::vector<CBasePin *> *pins);
    struct TypeTriple {
        GUID majortype;
        GUID subtype;
        GUID formattype;
    };
    virtual void CollectMediaTypes(CBasePin *pin, std::vector<TypeTriple> *types);
    virtual bool PinHasMajorType(CBasePin *pin, const GUID &majortype);
    virtual bool IsPcmAudioPin(CBasePin *pin);
    virtual bool IsAudioPin(CBasePin *pin);
    virtual bool IsMidiPin(CBasePin *pin);

    // For tests: the polls a buffering file may take before giving up.
    static constexpr int kMaxBufferingPolls = 160;
    // The graph (null before Initialize); for tests and tools.
    CFilterGraph *Graph() const { return m_graph.get(); }
    CWaveDataFilter *Tap() const { return m_tap.get(); }
    CEqualizer *Equalizer() override { return &m_equalizer; }
    // How many seeks were issued to the graph (tests check skipped seeks).
    int SeekCount() const { return m_seekCount; }

private:
    void StartBuffering();
    void EndBuffering();
    bool CueSpanActive() const { return m_cueStartSec >= 0 && m_cueStartSec < m_cueEndSec; }
    void ResetCueSpan() { m_cueStartSec = m_cueEndSec = -1.0; }
    // Graph state with the 10 ms timeout; false when it cannot be read.
    bool GraphState(FILTER_STATE *state);
    HRESULT BuildParserAndDecoder(const FilterPtr &parser, const FilterPtr &decoder,
                                  const std::string &name);
    HRESULT BuildGraphForKind(const QString &path, int kind);
    void ReleaseObjects();

    DownloadStatusSource m_downloads;
    QString m_programDir;
    // Every wave tap of the graph runs it; it outlives them.
    CEqualizer m_equalizer;

    std::unique_ptr<CFilterGraph> m_graph;
    // Fixed filters, made by Initialize (the last five optional).
    FilterPtr m_splitter;
    FilterPtr m_demux;
    FilterPtr m_wmaDecoder;
    FilterPtr m_mp3Decoder;
    FilterPtr m_layer3Decoder;
    FilterPtr m_waveParser;
    FilterPtr m_midiParser;
    // Per-file objects. The stream outlives every filter that reads it.
    std::unique_ptr<CAsyncFileStream> m_stream;
    std::shared_ptr<CFileStreamReader> m_reader;
    std::shared_ptr<CWaveDataFilter> m_tap;
    FilterPtr m_bassSource;

    double m_cueStartSec = -1.0;
    double m_cueEndSec = -1.0;
    int m_volume = 100;
    int m_balance = 0;

    int m_state = Closed;
    bool m_initialized = false;
    bool m_buffering = false;
    int m_bufferingPolls = 0;
    int m_waveSlice = 0;
    int m_seekCount = 0;
};
