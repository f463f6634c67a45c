// Reading a 1 MB XML-RPC answer: an array of music items, each a struct of
// five strings and an integer, as the navigation lists answer. The budget is
// 20 ms per answer.

#include "net/xmlrpc.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kAnswerBytes = 1024 * 1024;

// Each item is a struct of five string members and one i4 member. The author value holds an
// escaped ampersand, so every item has an entity to decode.
QByteArray MusicItem(int i) {
    const QByteArray n = QByteArray::number(i);
    return "<value><struct>"
           "<member><name>id</name><value><string>" +
           n +
           "</string></value></member>"
           "<member><name>name</name><value><string>Song number " +
           n +
           "</string></value></member>"
           "<member><name>author</name><value><string>Singer &amp; band</string></value></member>"
           "<member><name>url</name><value><string>music/track/" +
           n +
           "</string></value></member>"
           "<member><name>lrc</name><value><string>lrc/" +
           n +
           "</string></value></member>"
           "<member><name>duration</name><value><i4>215</i4></value></member>"
           "</struct></value>\n";
}

QByteArray MakeAnswer() {
    QByteArray body =
        "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><array><data>\n";
    const QByteArray tail = "</data></array></value></param></params></methodResponse>\n";
    // Whole items are added while body plus tail is still under 1 MiB. The last item is added
    // while the total is below that, so the answer ends up somewhat over 1048576 bytes.
    for (int i = 0; body.size() + tail.size() < kAnswerBytes; ++i)
        body += MusicItem(i);
    return body + tail;
}

void BM_ParseOneMegabyteAnswer(benchmark::State &state) {
    // The answer is built once, outside the timed loop.
    const QByteArray answer = MakeAnswer();
    int items = 0;
    for (auto _ : state) {
        XmlRpcValue result;
        if (!ParseXmlRpcResponse(answer, result)) {
            state.SkipWithError("the answer did not parse");
            return;
        }
        // The counter reports Size() of the result from the last iteration.
        items = result.Size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["items"] = items;
    // Iterations times the answer's size lets the framework report the throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * answer.size());
}
BENCHMARK(BM_ParseOneMegabyteAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
