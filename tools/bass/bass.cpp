// Stand-in for the BASS audio library: decode-only channels over local
// files, decoded with FFmpeg to 16-bit PCM. The base library plays WAVE,
// MPEG audio and Ogg; each add-on loaded with BASS_PluginLoad enables the
// formats it names. Only the calls the player binds are offered; the rest
// answer "not available" (0).
//
// Threads: every call takes one library lock, so a channel may be read on
// one thread and repositioned from another.
#include "playback/bassapi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Returned by BASS_ChannelGetData when no bytes were given. Its bits are all set, so it can never
// equal a real count, which stays below 2^28 after the length mask.
constexpr BASS_DWORD kError = static_cast<BASS_DWORD>(-1);

// One open decode channel: the FFmpeg demuxer, the decoder and an optional resampler for one file,
// plus the decoded 16-bit bytes not yet handed out. pending holds the output of the last Refill,
// and pendingOffset is how much of it BASS_ChannelGetData has copied. ended is set once the
// decoder is drained or the resampler could not be set up.
struct Channel {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int streamIndex = -1;
    int rate = 0;
    int channels = 0;
    // Source sample size reported through origres; 16 when the stream gives none.
    int originalBits = 16;
    // Total decoded size in bytes, frames times FrameBytes. It is 0 when the duration is unknown,
    // which also turns off the range check in BASS_ChannelSetPosition.
    std::uint64_t lengthBytes = 0;
    std::uint64_t positionBytes = 0;  // bytes handed out since the last seek target
    std::int64_t targetFrame = 0;     // frames before this are dropped after a seek
    std::vector<std::uint8_t> pending;
    std::size_t pendingOffset = 0;
    bool ended = false;

    // OpenChannel returns nullptr on any failure and lets the unique_ptr go, so this destructor
    // also releases channels that were only partly set up.
    ~Channel() {
        avcodec_free_context(&codec);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
    // Output samples are 16-bit in both the copy and the resampling path, so each channel takes 2
    // bytes and a stereo frame takes 4.
    int FrameBytes() const { return channels * 2; }
};

std::mutex g_lock;  // guards everything below
bool g_initialised = false;
// Handles count up from 1 and BASS_Free does not reset the counter, so 0 stays the failure value
// of BASS_StreamCreateFile.
BASS_DWORD g_nextHandle = 1;
std::map<BASS_DWORD, std::unique_ptr<Channel>> g_channels;
// Demuxer names whose files may be opened. Plugins add to the set, and BASS_Free restores this
// base set.
std::set<std::string> g_formats = {"wav", "mp3", "ogg"};
// dlopen handles in load order; a plugin's HPLUGIN is its position plus one.
std::vector<void *> g_plugins;
std::string g_agent;

// Converts a NUL-terminated UTF-16 path to UTF-8, reading at most 32768 code units. A high
// surrogate followed by a low one is combined first: D801 DC37 gives 0x10000 + (1 << 10) + 0x37 =
// 0x10437, which is written as four bytes. An unpaired surrogate is encoded on its own as three
// bytes.
std::string Utf16ToUtf8(const char16_t *text) {
    std::string out;
    for (std::size_t i = 0; text[i] && i < 32768; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        // Uses one byte below 0x80, two below 0x800, three below 0x10000 and four above; for
        // example 0xE9 becomes 0xC3 0xA9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// True when the demuxer (a comma-separated list of names) is enabled.
bool FormatEnabled(const char *demuxerNames) {
    // FFmpeg names some demuxers with a list such as mov,mp4,m4a, and enabling any one of those
    // names enables the whole demuxer.
    std::stringstream names(demuxerNames);
    std::string name;
    while (std::getline(names, name, ','))
        if (g_formats.count(name))
            return true;
    return false;
}

// Opens and probes a file, returning nullptr on any failure. The detected demuxer must be enabled
// before stream information is read. The best audio stream is then chosen and its decoder is
// opened from the stream parameters. Streams with no rate, no channels or more than 8 channels are
// refused.
std::unique_ptr<Channel> OpenChannel(const std::string &path) {
    auto ch = std::make_unique<Channel>();
    if (avformat_open_input(&ch->format, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    if (!FormatEnabled(ch->format->iformat->name) ||
        avformat_find_stream_info(ch->format, nullptr) < 0)
        return nullptr;
    ch->streamIndex = av_find_best_stream(ch->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ch->streamIndex < 0)
        return nullptr;
    AVStream *stream = ch->format->streams[ch->streamIndex];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return nullptr;
    ch->codec = avcodec_alloc_context3(decoder);
    ch->frame = av_frame_alloc();
    ch->packet = av_packet_alloc();
    if (!ch->codec || !ch->frame || !ch->packet ||
        avcodec_parameters_to_context(ch->codec, stream->codecpar) < 0 ||
        avcodec_open2(ch->codec, decoder, nullptr) < 0)
        return nullptr;
    ch->rate = stream->codecpar->sample_rate;
    ch->channels = stream->codecpar->ch_layout.nb_channels;
    if (ch->rate <= 0 || ch->channels <= 0 || ch->channels > 8)
        return nullptr;
    // Source bit depth for origres: the raw sample bits if known, else the coded bits, else 16.
    int bits = stream->codecpar->bits_per_raw_sample;
    if (bits <= 0)
        bits = stream->codecpar->bits_per_coded_sample;
    ch->originalBits = bits > 0 ? bits : 16;
    // The length in frames comes from the stream duration rescaled from its time base to 1/rate,
    // or else from the container duration in AV_TIME_BASE units. A 3 s stereo file at 44100 Hz
    // gives 132300 frames and lengthBytes 529200; with neither duration the length stays 0.
    std::int64_t frames = 0;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, ch->rate});
    else if (ch->format->duration > 0)
        frames = av_rescale(ch->format->duration, ch->rate, AV_TIME_BASE);
    ch->lengthBytes =
        static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(ch->FrameBytes());
    return ch;
}

// Frames at the start of the decoded frame that lie before the seek target.
std::int64_t FramesBeforeTarget(const Channel &ch, std::int64_t frameCount) {
    const AVFrame *f = ch.frame;
    // With no pts, or with no seek waiting to be trimmed, nothing is dropped.
    if (f->pts == AV_NOPTS_VALUE || ch.targetFrame <= 0)
        return 0;
    const AVStream *stream = ch.format->streams[ch.streamIndex];
    // Converts the frame's pts from stream time base to sample frames, then clamps target minus
    // start to 0..frameCount. With target 1000, a frame of 1152 starting at 900 drops 100, one
    // starting past the target drops none, and one that ends before the target drops all of them.
    const std::int64_t first = av_rescale_q(f->pts, stream->time_base, AVRational{1, ch.rate});
    return std::min<std::int64_t>(std::max<std::int64_t>(ch.targetFrame - first, 0), frameCount);
}

// True when the decoded frame already is what the channel hands out:
// interleaved 16-bit at the channel's rate and standard channel order.
bool IsChannelFormat(const Channel &ch) {
    const AVFrame *f = ch.frame;
    // Once ch.swr exists, every later frame goes through it, even a frame that would otherwise
    // match.
    if (ch.swr || f->format != AV_SAMPLE_FMT_S16 || f->sample_rate != ch.rate ||
        f->ch_layout.nb_channels != ch.channels)
        return false;
    // Channel order matters as well as the count, so the layout is compared with the default order
    // for that number of channels.
    AVChannelLayout standard;
    av_channel_layout_default(&standard, ch.channels);
    return av_channel_layout_compare(&f->ch_layout, &standard) == 0;
}

// Appends one decoded frame to the pending 16-bit bytes, dropping frames
// before the seek target. A frame already in the channel's format (16-bit
// lossless sources) is copied as it is; others are converted straight into
// the pending bytes.
void TakeFrame(Channel &ch) {
    AVFrame *f = ch.frame;
    const std::size_t frameBytes = static_cast<std::size_t>(ch.FrameBytes());
    if (f->nb_samples <= 0)
        return;
    if (IsChannelFormat(ch)) {
        // Direct copy: data[0] holds the interleaved samples, so skipping frames is just an offset
        // of skip times frameBytes into it.
        const std::int64_t skip = FramesBeforeTarget(ch, f->nb_samples);
        const std::uint8_t *data = f->data[0];
        ch.pending.insert(ch.pending.end(), data + static_cast<std::size_t>(skip) * frameBytes,
                          data + static_cast<std::size_t>(f->nb_samples) * frameBytes);
        return;
    }
    // The resampler is built from the first frame that needs it, converting that frame's layout,
    // sample format and rate to the channel's. If it cannot be set up, the channel is marked
    // ended, so Refill stops instead of decoding frames it cannot use.
    if (!ch.swr) {
        AVChannelLayout out;
        av_channel_layout_default(&out, ch.channels);
        if (swr_alloc_set_opts2(&ch.swr, &out, AV_SAMPLE_FMT_S16, ch.rate, &f->ch_layout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(ch.swr) < 0) {
            swr_free(&ch.swr);
            ch.ended = true;
            return;
        }
    }
    // swr_get_out_samples gives an upper bound that includes samples held inside the resampler.
    // Pending is grown by that much, converted into directly, then shrunk to what was kept.
    const int maxOut = swr_get_out_samples(ch.swr, f->nb_samples);
    if (maxOut <= 0)
        return;
    const std::size_t oldSize = ch.pending.size();
    ch.pending.resize(oldSize + static_cast<std::size_t>(maxOut) * frameBytes);
    std::uint8_t *dst = ch.pending.data() + oldSize;
    const int done = swr_convert(
        ch.swr, &dst, maxOut, const_cast<const std::uint8_t **>(f->extended_data), f->nb_samples);
    // Frames before the seek target are removed by sliding the kept tail to the start of the new
    // region. With done 1152 and 100 frames to drop, 1052 frames move down by 100 frames. When
    // everything is dropped, kept is 0 and the resize removes the region.
    const std::int64_t kept = done > 0 ? done - FramesBeforeTarget(ch, done) : 0;
    if (kept > 0 && kept < done)
        std::memmove(dst, dst + static_cast<std::size_t>(done - kept) * frameBytes,
                     static_cast<std::size_t>(kept) * frameBytes);
    ch.pending.resize(oldSize + static_cast<std::size_t>(kept) * frameBytes);
}

// Decodes until some bytes are pending or the stream has ended.
void Refill(Channel &ch) {
    // Refill is only called once pending has been used up, so clearing it loses nothing.
    ch.pending.clear();
    ch.pendingOffset = 0;
    while (ch.pending.empty() && !ch.ended) {
        // The decoder is asked for a frame first; a packet is read only when it reports anything
        // other than a frame or end of stream.
        int got = avcodec_receive_frame(ch.codec, ch.frame);
        if (got >= 0) {
            TakeFrame(ch);
            av_frame_unref(ch.frame);
            continue;
        }
        if (got == AVERROR_EOF) {
            ch.ended = true;
            break;
        }
        // When the file has no more packets, a null packet puts the decoder into drain mode, and
        // the loop then collects its remaining frames until it reports end of stream.
        if (av_read_frame(ch.format, ch.packet) < 0) {
            avcodec_send_packet(ch.codec, nullptr);
            continue;
        }
        // Packets from other streams are dropped.
        if (ch.packet->stream_index == ch.streamIndex)
            avcodec_send_packet(ch.codec, ch.packet);  // a damaged packet is skipped
        av_packet_unref(ch.packet);
    }
    // Trimming stops once the first bytes after a seek are out, so later frames are never cut. A
    // refill that produced nothing keeps the target.
    if (!ch.pending.empty())
        ch.targetFrame = 0;
}

// The returned pointer stays owned by g_channels and is only valid while g_lock is held, which
// every caller does.
Channel *Find(BASS_DWORD handle) {
    auto it = g_channels.find(handle);
    return it == g_channels.end() ? nullptr : it->second.get();
}

}  // namespace

// Ignores all its arguments: it silences FFmpeg logging and allows streams to be created.
QV_EXPORT BASS_BOOL BASS_Init(int device, BASS_DWORD freq, BASS_DWORD flags, void *window,
                              const void *clsid) {
    std::lock_guard<std::mutex> guard(g_lock);
    av_log_set_level(AV_LOG_QUIET);
    g_initialised = true;
    return 1;
}

QV_EXPORT BASS_BOOL BASS_Free() {
    std::lock_guard<std::mutex> guard(g_lock);
    // Channels are destroyed before plugins are unloaded; handles given out earlier then find
    // nothing.
    g_channels.clear();
    for (void *plugin : g_plugins)
        dlclose(plugin);
    g_plugins.clear();
    // Formats added by plugins go away with them.
    g_formats = {"wav", "mp3", "ogg"};
    g_initialised = false;
    return 1;
}

QV_EXPORT BASS_BOOL BASS_SetConfig(BASS_DWORD option, std::uintptr_t value) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Only the network agent option is acted on; every other option is accepted and ignored.
    if (option == BASS_CONFIG_NET_AGENT) {
        // The library's interface hands the agent text over as an address in
        // the option value.
        const auto *agent =
            reinterpret_cast<const char *>(value);  // NOLINT(performance-no-int-to-ptr)
        // A null value clears the agent, and longer text is cut to 256 characters.
        g_agent = agent ? std::string(agent).substr(0, 256) : std::string();
    }
    return 1;
}

QV_EXPORT HPLUGIN BASS_PluginLoad(const char *file, BASS_DWORD flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    // RTLD_NOW resolves every symbol at load time, so a plugin with missing symbols fails here
    // rather than later.
    void *lib = file ? dlopen(file, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!lib)
        return 0;
    auto formats = reinterpret_cast<BASSplugin_FormatsFn>(dlsym(lib, "BASSplugin_Formats"));
    if (!formats) {
        dlclose(lib);
        return 0;
    }
    // The plugin's comma-separated names are merged into a set, so a name already enabled, or a
    // plugin loaded twice, adds nothing new.
    std::stringstream names(formats());
    std::string name;
    while (std::getline(names, name, ','))
        g_formats.insert(name);
    g_plugins.push_back(lib);
    // Nonzero on success, since the count is at least 1 after the push.
    return static_cast<HPLUGIN>(g_plugins.size());
}

QV_EXPORT HMUSIC BASS_MusicLoad(BASS_BOOL mem, const void *file, BASS_QWORD offset,
                                BASS_DWORD length, BASS_DWORD flags, BASS_DWORD freq) {
    return 0;  // tracker modules are not played
}

QV_EXPORT HSTREAM BASS_StreamCreateURL(const char *url, BASS_DWORD offset, BASS_DWORD flags,
                                       BASS_DOWNLOADPROC *proc, void *user) {
    return 0;  // network streams are not played
}

QV_EXPORT HSTREAM BASS_StreamCreateFile(BASS_BOOL mem, const void *file, BASS_QWORD offset,
                                        BASS_QWORD length, BASS_DWORD flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Only files named by a path and read from their start are opened. Memory streams, a nonzero
    // offset and calls made before BASS_Init all get 0, the failure handle.
    if (!g_initialised || mem || !file || offset != 0)
        return 0;
    // BASS_UNICODE marks the name as UTF-16, which is converted because FFmpeg takes byte-string
    // paths.
    const std::string path = (flags & BASS_UNICODE)
                                 ? Utf16ToUtf8(static_cast<const char16_t *>(file))
                                 : std::string(static_cast<const char *>(file));
    std::unique_ptr<Channel> channel = OpenChannel(path);
    if (!channel)
        return 0;
    const BASS_DWORD handle = g_nextHandle++;
    g_channels[handle] = std::move(channel);
    return handle;
}

QV_EXPORT BASS_BOOL BASS_StreamFree(HSTREAM handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Erasing destroys the channel; an unknown handle gives 0.
    return g_channels.erase(handle) ? 1 : 0;
}

QV_EXPORT BASS_BOOL BASS_MusicFree(HMUSIC handle) {
    return 0;
}

QV_EXPORT BASS_BOOL BASS_ChannelGetInfo(BASS_DWORD handle, BASS_CHANNELINFO *info) {
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *ch = Find(handle);
    if (!ch || !info)
        return 0;
    // Fields not set below read as zero.
    std::memset(info, 0, sizeof(*info));
    info->freq = static_cast<BASS_DWORD>(ch->rate);
    info->chans = static_cast<BASS_DWORD>(ch->channels);
    info->flags = BASS_STREAM_DECODE;
    info->origres = static_cast<BASS_DWORD>(ch->originalBits);
    return 1;
}

QV_EXPORT BASS_BOOL BASS_ChannelGetAttributes(BASS_DWORD handle, BASS_DWORD *freq,
                                              BASS_DWORD *volume, int *pan) {
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *ch = Find(handle);
    if (!ch)
        return 0;
    if (freq)
        *freq = static_cast<BASS_DWORD>(ch->rate);
    // Volume and pan are not tracked, so these values are constant.
    if (volume)
        *volume = 100;
    if (pan)
        *pan = 0;
    return 1;
}

QV_EXPORT BASS_QWORD BASS_ChannelGetLength(BASS_DWORD handle, BASS_DWORD mode) {
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *ch = Find(handle);
    // Length is given in bytes only; other modes and unknown handles get all bits set, and a
    // channel of unknown duration reports 0.
    return ch && mode == BASS_POS_BYTE ? ch->lengthBytes : static_cast<BASS_QWORD>(-1);
}

QV_EXPORT BASS_DWORD BASS_ChannelGetData(BASS_DWORD handle, void *buffer, BASS_DWORD length) {
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *ch = Find(handle);
    if (!ch || !buffer)
        return kError;
    length &= 0x0FFFFFFF;  // the high bits carry flags
    // Rounds the request down to whole frames so pendingOffset stays frame-aligned; 4099 bytes of
    // stereo become 4096.
    length -= length % static_cast<BASS_DWORD>(ch->FrameBytes());
    auto *out = static_cast<std::uint8_t *>(buffer);
    BASS_DWORD done = 0;
    // Copies from pending and refills it when used up. An empty refill means the stream has ended,
    // so the loop stops with a short count.
    while (done < length) {
        if (ch->pendingOffset >= ch->pending.size()) {
            Refill(*ch);
            if (ch->pending.empty())
                break;
        }
        const std::size_t n =
            std::min<std::size_t>(length - done, ch->pending.size() - ch->pendingOffset);
        std::memcpy(out + done, ch->pending.data() + ch->pendingOffset, n);
        ch->pendingOffset += n;
        done += static_cast<BASS_DWORD>(n);
    }
    ch->positionBytes += done;
    // A read that yields nothing returns kError rather than 0, whether it is at the end or asks
    // for less than one frame.
    return done > 0 ? done : kError;
}

QV_EXPORT BASS_BOOL BASS_ChannelSetPosition(BASS_DWORD handle, BASS_QWORD position,
                                            BASS_DWORD mode) {
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *ch = Find(handle);
    if (!ch || mode != BASS_POS_BYTE)
        return 0;
    // Positions are rounded down to whole frames. When the length is known, a position past the
    // end fails, while one exactly at the end is allowed.
    position -= position % static_cast<BASS_QWORD>(ch->FrameBytes());
    if (ch->lengthBytes > 0 && position > ch->lengthBytes)
        return 0;
    const std::int64_t frame =
        static_cast<std::int64_t>(position / static_cast<BASS_QWORD>(ch->FrameBytes()));
    AVStream *stream = ch->format->streams[ch->streamIndex];
    // Rescales the target frame to stream time: 441000 bytes of 16-bit stereo at 44100 Hz is frame
    // 110250, or 2.5 s. The seek first tries the nearest earlier keyframe, then falls back to any
    // frame.
    const std::int64_t ts = av_rescale_q(frame, AVRational{1, ch->rate}, stream->time_base);
    if (av_seek_frame(ch->format, ch->streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(ch->format, ch->streamIndex, ts, AVSEEK_FLAG_ANY) < 0)
        return 0;
    // Decoder buffers, the resampler and pending bytes all belong to the old position, so they are
    // dropped. targetFrame then makes TakeFrame trim the frames decoded between the keyframe
    // reached and the target.
    avcodec_flush_buffers(ch->codec);
    swr_free(&ch->swr);
    ch->pending.clear();
    ch->pendingOffset = 0;
    ch->ended = false;
    ch->targetFrame = frame;
    // Position reports the requested byte, not the keyframe actually reached.
    ch->positionBytes = position;
    return 1;
}

QV_EXPORT BASS_QWORD BASS_ChannelGetPosition(BASS_DWORD handle, BASS_DWORD mode) {
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *ch = Find(handle);
    // The requested position of the last seek plus the bytes handed out since then.
    return ch && mode == BASS_POS_BYTE ? ch->positionBytes : static_cast<BASS_QWORD>(-1);
}

QV_EXPORT HSYNC BASS_ChannelSetSync(BASS_DWORD handle, BASS_DWORD type, BASS_QWORD param,
                                    BASS_SYNCPROC *proc, void *user) {
    return 0;  // synchronisers are not offered
}

QV_EXPORT BASS_BOOL BASS_ChannelRemoveSync(BASS_DWORD handle, HSYNC sync) {
    return 0;
}

QV_EXPORT const char *BASS_ChannelGetTags(BASS_DWORD handle, BASS_DWORD tags) {
    return nullptr;
}
