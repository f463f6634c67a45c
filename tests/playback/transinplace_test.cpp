// The in-place transform base: a filter inserted between a PCM source and
// the renderer (as the wave tap will be) sees and modifies every sample,
// keeps the input's type on its output, and can be taken out again.
#include "playback/transinplace.h"
#include "playback/asyncfilestream.h"
#include "playback/audiorenderer.h"
#include "playback/ffmpegparser.h"
#include "playback/filtergraph.h"
#include "tests/common/testutil.h"
#include "tests/playback/playbacktestutil.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace {

// Halves 16-bit PCM and counts the bytes it saw.
class CHalvingFilter : public CTransInPlaceFilter {
public:
    CHalvingFilter() : CTransInPlaceFilter("halver", GUID_NULL, true) {}
    HRESULT CheckInputType(const CMediaType &mt) override {
        const WAVEFORMATEX *wf = mt.WaveFormat();
        return mt.majortype == MEDIATYPE_Audio && wf && wf->wFormatTag == WAVE_FORMAT_PCM &&
                       wf->wBitsPerSample == 16
                   ? S_OK
                   : E_INVALIDARG;
    }
    HRESULT Transform(CMediaSample *sample) override {
        auto *pcm = reinterpret_cast<std::int16_t *>(sample->GetPointer());
        for (long i = 0; i < sample->GetActualDataLength() / 2; ++i)
            pcm[i] = static_cast<std::int16_t>(pcm[i] / 2);
        m_bytes += sample->GetActualDataLength();
        return S_OK;
    }
    std::atomic<long> m_bytes{0};
};

}  // namespace

TEST(TransInPlaceFilter, InsertedBeforeTheRendererModifiesEverySample) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    ASSERT_TRUE(MakeTone(path, 0.5));
    std::vector<std::int16_t> pcm;
    CAsyncFileStream stream;
    ASSERT_TRUE(stream.OpenStream(0, path));
    CFilterGraph graph;
    graph.SetRendererFactory([&pcm] {
        return std::make_shared<CAudioRenderer>("recorder",
                                                std::make_unique<CRecordingOutput>(&pcm));
    });
    auto reader = std::make_shared<CFileStreamReader>(&stream);
    FilterPtr parser = CreateWaveParser();
    graph.AddFilter(reader);
    graph.AddFilter(parser);
    ASSERT_EQ(graph.ConnectDirect(reader->GetPin(0), parser->GetPin(0)), S_OK);
    ASSERT_EQ(graph.Render(parser->GetPin(1)), S_OK);
    FilterPtr renderer = graph.EnumFilters().back();
    CBasePin *upstream = parser->GetPin(1);
    CBasePin *rendererIn = renderer->GetPin(0);

    // Insert: parser -> halver -> renderer.
    auto halver = std::make_shared<CHalvingFilter>();
    ASSERT_EQ(graph.AddFilter(halver, "halver"), S_OK);
    ASSERT_EQ(halver->GetPinCount(), 2);
    EXPECT_EQ(halver->GetPin(0)->Name(), "Input");
    EXPECT_EQ(halver->GetPin(0)->QueryDirection(), PINDIR_INPUT);
    ASSERT_EQ(graph.Disconnect(upstream), S_OK);
    EXPECT_FALSE(rendererIn->IsConnected());
    ASSERT_EQ(graph.ConnectDirect(upstream, halver->GetPin(0)), S_OK);
    // The output offers exactly the input's type, and refuses another one.
    std::vector<CMediaType> offered = halver->GetPin(1)->EnumMediaTypes();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].format, upstream->ConnectionMediaType().format);
    CMediaType other = MakePcmMediaType(1, 8000, 2, false);
    EXPECT_EQ(halver->GetPin(1)->CheckMediaType(other), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(graph.ConnectDirect(halver->GetPin(1), rendererIn), S_OK);
    EXPECT_EQ(rendererIn->ConnectedTo(), halver->GetPin(1));

    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return graph.IsComplete(); }, 5000));
    graph.Stop();
    EXPECT_EQ(halver->m_bytes, 0.5 * 44100 * 4);
    ASSERT_EQ(pcm.size(), 44100u);
    std::int16_t peak = 0;
    for (std::int16_t s : pcm)
        peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(s)));
    // The tone is at half of full scale; halved, it peaks near a quarter.
    EXPECT_NEAR(peak, 32767 / 4, 300);

    // A float type is refused, so the filter cannot be inserted there.
    EXPECT_NE(halver->CheckInputType(MakePcmMediaType(2, 44100, 4, true)), S_OK);
}
