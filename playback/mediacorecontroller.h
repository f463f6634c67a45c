#pragma once
// CMediaCoreController: the playback engine as the player core sees it. One
// implementation plays one file at a time through a media graph. All calls
// come from the owner's (user-interface) thread; GetState is polled every
// 100 ms and never blocks for long. Seconds and fractions are doubles.

#include <QString>

class CEqualizer;

enum PlayerState {
    Error = -1,     // open failed, or a downloading file reported a read failure
    Closed = 0,     // no graph
    Buffering = 3,  // playing, but paused because the download is behind
    Opened = 4,     // graph built, not yet started
    Playing = 5,
    Paused = 6,   // paused by the user
    Seeking = 7,  // only while SetPosition runs
    Stopped = 8,  // stopped, reached the end, or buffering gave up
};

class CMediaCoreController {
public:
    virtual ~CMediaCoreController() = default;

    virtual bool Initialize() = 0;
    virtual bool Close() = 0;
    virtual bool Play() = 0;
    virtual bool PlayPause(bool pause) = 0;
    virtual bool TogglePause() = 0;
    virtual bool Uninitialize() = 0;
    virtual bool Stop() = 0;
    // cueTrack is 1-based; 0 means the path is not a cue-sheet track.
    virtual bool OpenAndPlay(const QString &path, int cueTrack) = 0;
    virtual bool SetVolume(int volume, bool force) = 0;
    virtual int GetVolume() = 0;
    virtual bool SetMute(bool mute) = 0;
    virtual bool IsMuted() = 0;
    virtual bool SetBalance(int balance) = 0;
    virtual int GetBalance() = 0;
    virtual PlayerState GetState() = 0;
    virtual double GetDuration() = 0;
    virtual double GetPosition() = 0;
    virtual double GetProgress() = 0;
    virtual bool SetPosition(double seconds) = 0;
    virtual bool SetProgress(double fraction) = 0;
    virtual double GetDownloadProgress() = 0;
    virtual int GetChannelCount() = 0;
    virtual bool GetWaveData(float *buffer, int count, int channel) = 0;
    virtual bool GetSpectrumData(float *buffer, int count, int channel) = 0;
    virtual bool Open(const QString &path, int cueTrack) = 0;
    // The equaliser the engine plays through (null: none); it lives as long
    // as the engine.
    virtual CEqualizer *Equalizer() { return nullptr; }
};

// Volume 0–100 to the graph's hundredths of a decibel, and back; every
// volume set this way reads back unchanged.
int VolumeToGraphLevel(int volume);
int GraphLevelToVolume(int level);
