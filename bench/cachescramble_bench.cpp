// Throughput of unscrambling cached downloads, which the file stream does on
// every read of an ".idx" file, and of polling the bridge's status, which the
// UI timer and the streaming threads do.

#include "net/cachescramble.h"
#include "net/downloadbridge.h"

#include <benchmark/benchmark.h>
#include <QByteArray>

static void BM_UnscrambleCacheBytes(benchmark::State &state) {
    QByteArray buffer(static_cast<int>(state.range(0)), 'a');
    std::int64_t offset = 3;
    for (auto _ : state) {
        UnscrambleCacheBytes(buffer.data(), buffer.size(), offset);
        offset += buffer.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
}
BENCHMARK(BM_UnscrambleCacheBytes)->Arg(4096)->Arg(65536);

static void BM_QueryStatus(benchmark::State &state) {
    static CDownloadBridge *bridge = nullptr;
    if (state.thread_index() == 0) {
        DownloadBridgeOptions options;
        options.socketPath = "/nonexistent/socket";
        bridge = new CDownloadBridge(options);
        bridge->SetConnecting();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bridge->QueryStatus());
    if (state.thread_index() == 0) {
        delete bridge;
        bridge = nullptr;
    }
}
BENCHMARK(BM_QueryStatus)->Threads(1)->Threads(2);

BENCHMARK_MAIN();
