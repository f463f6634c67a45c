#pragma once
// The narrow interface between the audio renderer and a sound device.
//
// Threads: Write is called by the streaming thread only; Open and Close
// while no Write runs; Flush, SetPaused, StartDrain and DelayUs from any
// thread (the outputs lock what they share). Write may block for about the
// length of the device buffer, and longer while paused; it returns early
// (false) when Flush is called or abort becomes true. Draining is
// StartDrain, then the caller's loop on DelayUs.
//
// Pausing holds what is buffered where it is: the device falls silent at
// once, the play position (frames written less DelayUs) stands still, and
// resuming plays on from the next frame, so nothing is lost or heard twice.
// Only Flush drops buffered audio.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CAudioOutput {
public:
    virtual ~CAudioOutput() = default;
    // Opens the device for interleaved signed 16-bit frames.
    virtual bool Open(int sampleRate, int channels) = 0;
    virtual void Close() = 0;
    // Plays the frames; blocks while the device buffer is full. False on a
    // device error or when aborted.
    virtual bool Write(const std::int16_t *frames, int frameCount,
                       const std::atomic<bool> &abort) = 0;
    // Drops what is buffered and not yet heard.
    virtual void Flush() = 0;
    // Holds or releases playback of the buffered audio; in effect on return.
    virtual void SetPaused(bool paused) = 0;
    // No more audio follows for now: plays what is buffered even where the
    // device would wait for more before it starts.
    virtual void StartDrain() {}
    // Microseconds of written audio not yet heard.
    virtual std::int64_t DelayUs() = 0;
};

// The output chosen by QVTUNARO_AUDIO: "null" gives the null output, anything
// else (or unset) PulseAudio.
std::unique_ptr<CAudioOutput> CreateDefaultAudioOutput();
std::unique_ptr<CAudioOutput> CreateNullAudioOutput();
std::unique_ptr<CAudioOutput> CreatePulseAudioOutput();
