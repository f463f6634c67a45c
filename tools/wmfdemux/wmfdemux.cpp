// The Windows Media (ASF) demultiplexer library: opens ASF containers with
// libavformat over the caller's I/O context.
#include "playback/wmdemuxapi.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Returns a context whose stream info has already been read. It returns nullptr when the asf
// demuxer is not registered, when io is null, or when opening or probing fails.
// AVFMT_FLAG_CUSTOM_IO leaves io owned by the caller, so closing the context does not close it.
AVFormatContext *OpenAsf(AVIOContext *io) {
    const AVInputFormat *asf = av_find_input_format("asf");
    AVFormatContext *ctx = asf && io ? avformat_alloc_context() : nullptr;
    if (!ctx)
        return nullptr;
    ctx->pb = io;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&ctx, nullptr, asf, nullptr) < 0)
        return nullptr;  // freed by avformat_open_input
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

// The one class object handed out: the interface version and the open function.
WmDemuxClass g_class = {kWmDemuxVersion, &OpenAsf};

}  // namespace

// Returns E_POINTER for null arguments and REGDB_E_CLASSNOTREG for any class id other than
// CLSID_WMFDemux. Otherwise it stores the address of the static g_class, which needs no release.
extern "C" __attribute__((visibility("default"))) int DllGetClassObject(const GUID *classId,
                                                                        void **classObject) {
    if (!classId || !classObject)
        return E_POINTER;
    if (*classId != CLSID_WMFDemux)
        return REGDB_E_CLASSNOTREG;
    *classObject = &g_class;
    return S_OK;
}
