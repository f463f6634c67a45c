#pragma once
// MIDI playback: the MIDI parser reads a Standard MIDI File from an
// IAsyncReader and delivers its channel events in batches on a "mids" pin
// (with seeking); the synthesiser turns them into 16-bit stereo PCM with
// FluidSynth and a General MIDI SoundFont found at run time, so that MIDI
// passes through the same renderer (and wave tap) as any other audio.

#include "library/midifile.h"
#include "playback/source.h"

class CMidiParserFilter;

// One event in a sample of the "mids" pin (16 bytes).
struct MidiSampleEvent {
    std::int64_t time;  // media time of the event, 100 ns
    std::uint8_t status, data1, data2;
    std::uint8_t reserved[5];
};

class CMidiParserInputPin : public CBasePin {
public:
    explicit CMidiParserInputPin(CMidiParserFilter *parser);
    HRESULT CheckMediaType(const CMediaType &mt) override;
    HRESULT CheckConnect(CBasePin *pin) override;
    HRESULT CompleteConnect(CBasePin *receivePin) override;
    HRESULT BreakConnect() override;

private:
    CMidiParserFilter *m_parser;
};

class CMidiParserOutputPin : public CSeekingSourceStream {
public:
    CMidiParserOutputPin(CMidiParserFilter *parser, const MidiTimeline *timeline);
    ~CMidiParserOutputPin() override;
    HRESULT GetMediaType(CMediaType *mt) override;
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
    HRESULT FillBuffer(CMediaSample *sample) override;

    static constexpr REFERENCE_TIME kBatchLength = 1000000;  // 100 ms

protected:
    HRESULT MoveTo(REFERENCE_TIME start) override;

private:
    // Moves the cursor to the first event at or after target and queues the
    // controller and program state in force there ("chase" events).
    void Locate(REFERENCE_TIME target);

    const MidiTimeline *m_timeline;
    // Owned by the streaming thread while it runs (seeking stops it first).
    std::size_t m_cursor = 0;
    REFERENCE_TIME m_batchStart = 0;
    std::vector<MidiEvent> m_chase;
};

class CMidiParserFilter : public CBaseFilter {
public:
    CMidiParserFilter();
    ~CMidiParserFilter() override;
    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    // Reads and parses the whole file, then creates the output pin.
    HRESULT OpenInput(IAsyncReader *reader);
    void CloseInput();

private:
    CMidiParserInputPin m_input;
    MidiTimeline m_timeline;
    std::unique_ptr<CMidiParserOutputPin> m_output;
};

FilterPtr CreateMidiParser();
// The synthesiser filter (chosen by Render for "mids" pins).
FilterPtr CreateMidiSynthesizer();
// The SoundFont used: QVTUNARO_SOUNDFONT when set, else the first General
// MIDI SoundFont found in the system folders; empty when there is none.
QString FindSoundFont();
