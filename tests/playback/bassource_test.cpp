// The BASS source over the stand-in library in build/dist/codecs: binding,
// media type, the 50 ms minimum duration, the seeking interface, missing
// libraries and add-ons, and playback of the fixture formats.
#include "playback/bassource.h"
#include "playback/filtergraph.h"
#include "tests/common/testutil.h"
#include "tests/playback/playbacktestutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

QString CodecDir() {
    return QString(QV_DIST_DIR) + "/codecs/";
}

// Pin 0 is assumed to be the stream pin; a null pin stays null through the static_cast, which the
// first test checks before use.
CBassSourceStream *PinOf(CBassSource &source) {
    return static_cast<CBassSourceStream *>(source.GetPin(0));
}

}  // namespace

TEST(BassSource, LoadsFileOffersPcmAndKeepsItsSeekingRules) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.flac");
    ASSERT_TRUE(MakeTone(path, 2.0));
    CBassSource source(CodecDir());
    // A source takes one file: the second Load on the same object returns VFW_E_ALREADY_CONNECTED
    // instead of reopening.
    ASSERT_EQ(source.Load(path, nullptr), S_OK);
    EXPECT_EQ(source.Load(path, nullptr), VFW_E_ALREADY_CONNECTED);
    QString text;
    ASSERT_EQ(source.GetCurFile(&text, nullptr), S_OK);
    EXPECT_EQ(text, path);
    ASSERT_EQ(source.get_Title(&text), S_OK);
    EXPECT_EQ(text, path);
    EXPECT_EQ(source.get_AuthorName(&text), E_NOTIMPL);
    EXPECT_EQ(source.Name(), "bass source");

    CBassSourceStream *pin = PinOf(source);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->Name(), "Output");
    EXPECT_EQ(pin->ObjectName(), "Bass Source Stream");
    CMediaType mt;
    ASSERT_EQ(pin->GetMediaType(&mt), S_OK);
    // 18 bytes is a WAVEFORMATEX with its cbSize field and no extra data, so plain PCM is offered.
    ASSERT_EQ(mt.format.size(), 18u);
    const WAVEFORMATEX *wf = mt.WaveFormat();
    EXPECT_EQ(wf->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wf->nChannels, 2);
    EXPECT_EQ(wf->nSamplesPerSec, 44100u);
    EXPECT_EQ(wf->wBitsPerSample, 16);
    // Block align is 2 channels × 2 bytes = 4, and 44100 × 4 = 176400 bytes per second.
    EXPECT_EQ(wf->nBlockAlign, 4);
    EXPECT_EQ(wf->nAvgBytesPerSec, 176400u);

    REFERENCE_TIME duration = 0, current = -1, stop = 0;
    ASSERT_EQ(pin->GetDuration(&duration), S_OK);
    // The 2-second tone in 100-ns units: 2 × 10,000,000.
    EXPECT_EQ(duration, 20000000);
    std::uint32_t caps = 0;
    pin->GetCapabilities(&caps);
    EXPECT_EQ(caps, 0x37u);
    caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos;
    // Asking for absolute seeking together with the current position gives S_FALSE, so only part
    // of that set is offered; GetCurrentPosition below returns E_NOTIMPL.
    EXPECT_EQ(pin->CheckCapabilities(&caps), S_FALSE);
    EXPECT_EQ(pin->GetCurrentPosition(&current), E_NOTIMPL);
    GUID other = TIME_FORMAT_SAMPLE;
    // The sample time format is refused both as a setting and as a supported format.
    EXPECT_EQ(pin->SetTimeFormat(&other), E_INVALIDARG);
    EXPECT_EQ(pin->IsFormatSupported(&other), S_FALSE);

    double rate = 0;
    // A zero rate is refused and the rate stays at 1.0.
    EXPECT_EQ(pin->SetRate(0), E_FAIL);
    pin->GetRate(&rate);
    EXPECT_EQ(rate, 1.0);

    // Flags and values passed to SetPositions, the expected result, and the positions read back
    // afterwards.
    struct SeekCase {
        std::uint32_t currentFlags, stopFlags;
        REFERENCE_TIME current, stop;
        HRESULT hr;
        REFERENCE_TIME wantCurrent, wantStop;
    };
    // The cases run in order on one pin. Absolute 0.5 s gives current 5,000,000 with stop at the 2
    // s duration. Relative +0.2 s moves current to 7,000,000. An incremental stop of +0.1 s counts
    // from current, so stop is 8,000,000. A relative stop counts from the old stop, giving
    // 9,000,000. Incremental on current, or stray flag bits 4 or 8, return E_INVALIDARG and leave
    // both positions as they were.
    const SeekCase cases[] = {
        {AM_SEEKING_AbsolutePositioning, 0, 5000000, 0, S_OK, 5000000, 20000000},
        {AM_SEEKING_RelativePositioning, 0, 2000000, 0, S_OK, 7000000, 20000000},
        {0, AM_SEEKING_IncrementalPositioning, 0, 1000000, S_OK, 7000000, 8000000},
        {0, AM_SEEKING_RelativePositioning, 0, 1000000, S_OK, 7000000, 9000000},
        {AM_SEEKING_IncrementalPositioning, 0, 1, 0, E_INVALIDARG, 7000000, 9000000},
        {AM_SEEKING_AbsolutePositioning | 4, 0, 1, 0, E_INVALIDARG, 7000000, 9000000},
        {0, AM_SEEKING_AbsolutePositioning | 8, 0, 1, E_INVALIDARG, 7000000, 9000000},
    };
    for (const SeekCase &c : cases) {
        REFERENCE_TIME cur = c.current, stp = c.stop;
        EXPECT_EQ(pin->SetPositions(&cur, c.currentFlags, &stp, c.stopFlags), c.hr);
        // Reads back both positions, so a rejected call can be seen to change nothing.
        pin->GetPositions(&current, &stop);
        EXPECT_EQ(current, c.wantCurrent);
        EXPECT_EQ(stop, c.wantStop);
    }
}

TEST(BassSource, MissingLibraryOrAddOnFailsAndEmptyFileLastsFiftyMs) {
    QTemporaryDir dir;
    const QString flac = dir.filePath("tone.flac");
    const QString wav = dir.filePath("tone.wav");
    ASSERT_TRUE(MakeTone(flac, 1.0));
    ASSERT_TRUE(MakeTone(wav, 1.0));

    // No library at all.
    CBassSource noLibrary(dir.path() + "/nowhere/");
    // The directory does not exist, so Load fails before any output pin is made.
    EXPECT_EQ(noLibrary.Load(flac, nullptr), E_FAIL);
    EXPECT_EQ(noLibrary.GetPinCount(), 0);

    // The library without add-ons: its own formats only.
    const QString bare = dir.path() + "/bare/";
    ASSERT_TRUE(QDir().mkpath(bare));
    // Only the main library is copied, without any add-on beside it.
    ASSERT_TRUE(QFile::copy(CodecDir() + "libbass.so", bare + "libbass.so"));
    CBassSource withoutAddOn(bare);
    // FLAC needs an add-on, so this fails, while WAV below opens with the bare library.
    EXPECT_EQ(withoutAddOn.Load(flac, nullptr), E_FAIL);
    CBassSource baseFormat(bare);
    EXPECT_EQ(baseFormat.Load(wav, nullptr), S_OK);

    // A file that decodes to 0 ms still lasts 50 ms; garbage does not open.
    const QString empty = dir.filePath("empty.wav");
    // sox writes a WAV header with no samples: trim 0 0 keeps zero length.
    ASSERT_TRUE(
        RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", empty, "trim", "0", "0"}));
    CBassSource emptySource(CodecDir());
    ASSERT_EQ(emptySource.Load(empty, nullptr), S_OK);
    REFERENCE_TIME duration = 0;
    PinOf(emptySource)->GetDuration(&duration);
    EXPECT_EQ(duration, CBassSourceStream::kMinimumDuration);
    const QString junk = dir.filePath("junk.ape");
    // 3000 bytes of one repeated value; the .ape extension alone does not make the file open.
    ASSERT_TRUE(WriteFileBytes(junk, QByteArray(3000, '\x11')));
    CBassSource junkSource(CodecDir());
    EXPECT_EQ(junkSource.Load(junk, nullptr), E_FAIL);
}

TEST(BassSource, GraphPlaysSeeksAndEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wv");
    ASSERT_TRUE(MakeTone(path, 3.0));
    CFilterGraph graph;
    // Held in a shared_ptr because AddFilter takes one; the test keeps its own handle to call
    // Load.
    auto source = std::make_shared<CBassSource>(CodecDir());
    ASSERT_EQ(graph.AddFilter(source, "bass source"), S_OK);
    ASSERT_EQ(source->Load(path, nullptr), S_OK);
    ASSERT_EQ(graph.Render(source->GetPin(0)), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    REFERENCE_TIME position = 0;
    // Waits up to 3 s for playback to pass 0.2 s (2,000,000 units) before seeking.
    ASSERT_TRUE(
        WaitFor([&] { return graph.GetCurrentPosition(&position), position > 2000000; }, 3000));
    REFERENCE_TIME target = 25000000;
    // NoPositioning leaves the stop where it is, so playback still ends at 3 s.
    ASSERT_EQ(graph.SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning),
              S_OK);
    graph.GetCurrentPosition(&position);
    // Within 0.15 s of the 2.5 s target, in seconds.
    EXPECT_NEAR(position / 1e7, 2.5, 0.15);
    // Half a second was left: the end comes soon.
    ASSERT_TRUE(WaitFor([&] { return graph.IsComplete(); }, 2000));
    graph.Stop();
}

namespace {

// The stand-in library called directly, as the source pin calls it.
struct BassLibrary {
    // RTLD_NOW resolves every symbol at load and RTLD_LOCAL keeps them out of the global
    // namespace; library is null if the file cannot be opened.
    void *library =
        dlopen(QFile::encodeName(CodecDir() + "libbass.so").constData(), RTLD_NOW | RTLD_LOCAL);
    template <typename Fn>
    Fn Get(const char *name) const {
        // Returns null when the library failed to open or dlsym finds no such symbol; the test
        // checks every pointer before calling.
        return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
    }
    ~BassLibrary() {
        if (library)
            dlclose(library);
    }
};

// Every byte the channel hands out from its current position, read in the
// pin's 2048-byte steps.
QByteArray ReadToEnd(const BassLibrary &bass, HSTREAM channel) {
    auto getData = bass.Get<BASS_ChannelGetDataFn>("BASS_ChannelGetData");
    QByteArray all;
    char block[2048];
    // The guard caps the loop at 100,000 blocks, about 200 MB, should the channel never report an
    // end.
    for (int guard = 0; guard < 100000; ++guard) {
        // Read as a signed 32-bit value so that an all-ones error return becomes -1 and ends the
        // loop like an end of data.
        const auto n = static_cast<std::int32_t>(getData(channel, block, sizeof(block)));
        if (n <= 0)
            break;
        all.append(block, n);
    }
    return all;
}

}  // namespace

// 16-bit FLAC is handed out as decoded (no conversion), 24-bit FLAC through
// the sample-format conversion: both must give the 16-bit source's exact
// bytes, as a whole and from a byte position after a seek.
TEST(BassSource, StandInHandsOutLosslessPcmExactlyWithAndWithoutConversion) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("noise.wav");
    const QString flac16 = dir.filePath("noise16.flac");
    const QString flac24 = dir.filePath("noise24.flac");
    // Three seconds of 16-bit stereo white noise at half volume, turned below into 16-bit and
    // 24-bit FLAC copies.
    ASSERT_TRUE(RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "3",
                                "whitenoise", "vol", "0.5"}));
    ASSERT_TRUE(RunTool("sox", {wav, flac16}));
    ASSERT_TRUE(RunTool("sox", {wav, "-b", "24", flac24}));

    BassLibrary bass;
    ASSERT_NE(bass.library, nullptr);
    auto init = bass.Get<BASS_InitFn>("BASS_Init");
    auto freeAll = bass.Get<BASS_FreeFn>("BASS_Free");
    auto pluginLoad = bass.Get<BASS_PluginLoadFn>("BASS_PluginLoad");
    auto create = bass.Get<BASS_StreamCreateFileFn>("BASS_StreamCreateFile");
    auto streamFree = bass.Get<BASS_StreamFreeFn>("BASS_StreamFree");
    auto setPosition = bass.Get<BASS_ChannelSetPositionFn>("BASS_ChannelSetPosition");
    ASSERT_TRUE(init && freeAll && pluginLoad && create && streamFree && setPosition);
    // Device 0 is BASS's no-sound device, enough for decode-only channels.
    ASSERT_TRUE(init(0, 44100, 0, nullptr, nullptr));
    // The FLAC add-on is loaded by hand, as the pin would, before any FLAC channel is created.
    ASSERT_NE(pluginLoad(QFile::encodeName(CodecDir() + "libbass_flac.so").constData(), 0), 0u);

    auto open = [&](const QString &path) {
        // BASS_UNICODE makes the path read as UTF-16; BASS_STREAM_DECODE gives a channel read only
        // through BASS_ChannelGetData.
        return create(0, path.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    };
    const HSTREAM source = open(wav);
    ASSERT_NE(source, 0u);
    const QByteArray expected = ReadToEnd(bass, source);
    // 3 s × 44100 frames × 4 bytes = 529,200 bytes.
    ASSERT_EQ(expected.size(), 3 * 44100 * 4);
    // An odd frame inside a FLAC block, so that frames before it are dropped.
    const BASS_QWORD seekBytes = (44100 + 1234) * 4;

    for (const QString &path : {flac16, flac24}) {
        SCOPED_TRACE(path.toStdString());
        const HSTREAM channel = open(path);
        ASSERT_NE(channel, 0u);
        EXPECT_TRUE(ReadToEnd(bass, channel) == expected);
        ASSERT_TRUE(setPosition(channel, seekBytes, BASS_POS_BYTE));
        // After a byte seek, the rest must equal the reference from that same byte on.
        EXPECT_TRUE(ReadToEnd(bass, channel) == expected.mid(static_cast<int>(seekBytes)));
        streamFree(channel);
    }
    // Channels are freed before BASS_Free releases the library state.
    streamFree(source);
    freeAll();
}
