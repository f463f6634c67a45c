#pragma once
// The calls of the BASS audio library that the BASS source binds, with
// their argument types as the library exports them (C linkage). The stand-in
// library in tools/bass implements exactly these.

#include <cstdint>

extern "C" {

typedef std::uint32_t BASS_DWORD;
typedef std::uint64_t BASS_QWORD;
typedef int BASS_BOOL;
typedef BASS_DWORD HPLUGIN;
typedef BASS_DWORD HMUSIC;
typedef BASS_DWORD HSTREAM;
typedef BASS_DWORD HSYNC;

struct BASS_CHANNELINFO {
    BASS_DWORD freq;
    BASS_DWORD chans;
    BASS_DWORD flags;
    BASS_DWORD ctype;
    BASS_DWORD origres;  // source resolution in bits
    HPLUGIN plugin;
    BASS_DWORD sample;
    const char *filename;
};

typedef void(BASS_DOWNLOADPROC)(const void *buffer, BASS_DWORD length, void *user);
typedef void(BASS_SYNCPROC)(HSYNC handle, BASS_DWORD channel, BASS_DWORD data, void *user);

// Flags and options used by the source.
constexpr BASS_DWORD BASS_SAMPLE_8BITS = 1;
constexpr BASS_DWORD BASS_SAMPLE_FLOAT = 0x100;
constexpr BASS_DWORD BASS_STREAM_DECODE = 0x200000;
constexpr BASS_DWORD BASS_UNICODE = 0x80000000;
constexpr BASS_DWORD BASS_POS_BYTE = 0;
constexpr BASS_DWORD BASS_CONFIG_NET_BUFFER = 12;
constexpr BASS_DWORD BASS_CONFIG_NET_PREBUF = 15;
constexpr BASS_DWORD BASS_CONFIG_NET_AGENT = 16;
// The file path of BASS_StreamCreateFile with BASS_UNICODE: UTF-16 text
// (char16_t), zero-terminated.

typedef BASS_BOOL (*BASS_InitFn)(int device, BASS_DWORD freq, BASS_DWORD flags, void *window,
                                 const void *clsid);
typedef BASS_BOOL (*BASS_FreeFn)();
typedef HPLUGIN (*BASS_PluginLoadFn)(const char *file, BASS_DWORD flags);
typedef HMUSIC (*BASS_MusicLoadFn)(BASS_BOOL mem, const void *file, BASS_QWORD offset,
                                   BASS_DWORD length, BASS_DWORD flags, BASS_DWORD freq);
typedef HSTREAM (*BASS_StreamCreateURLFn)(const char *url, BASS_DWORD offset, BASS_DWORD flags,
                                          BASS_DOWNLOADPROC *proc, void *user);
typedef HSTREAM (*BASS_StreamCreateFileFn)(BASS_BOOL mem, const void *file, BASS_QWORD offset,
                                           BASS_QWORD length, BASS_DWORD flags);
typedef BASS_BOOL (*BASS_MusicFreeFn)(HMUSIC handle);
typedef BASS_BOOL (*BASS_StreamFreeFn)(HSTREAM handle);
// Returns the bytes written, or (BASS_DWORD)-1 at the end or on error.
typedef BASS_DWORD (*BASS_ChannelGetDataFn)(BASS_DWORD handle, void *buffer, BASS_DWORD length);
typedef BASS_BOOL (*BASS_ChannelGetInfoFn)(BASS_DWORD handle, BASS_CHANNELINFO *info);
typedef BASS_BOOL (*BASS_ChannelGetAttributesFn)(BASS_DWORD handle, BASS_DWORD *freq,
                                                 BASS_DWORD *volume, int *pan);
typedef BASS_QWORD (*BASS_ChannelGetLengthFn)(BASS_DWORD handle, BASS_DWORD mode);
typedef BASS_BOOL (*BASS_ChannelSetPositionFn)(BASS_DWORD handle, BASS_QWORD position,
                                               BASS_DWORD mode);
typedef BASS_QWORD (*BASS_ChannelGetPositionFn)(BASS_DWORD handle, BASS_DWORD mode);
typedef HSYNC (*BASS_ChannelSetSyncFn)(BASS_DWORD handle, BASS_DWORD type, BASS_QWORD param,
                                       BASS_SYNCPROC *proc, void *user);
typedef BASS_BOOL (*BASS_ChannelRemoveSyncFn)(BASS_DWORD handle, HSYNC sync);
typedef const char *(*BASS_ChannelGetTagsFn)(BASS_DWORD handle, BASS_DWORD tags);
// value: a number, or for text options (the network agent) a pointer to
// zero-terminated text.
typedef BASS_BOOL (*BASS_SetConfigFn)(BASS_DWORD option, std::uintptr_t value);

// An add-on exports this: the libavformat demuxer names it enables,
// separated by commas.
typedef const char *(*BASSplugin_FormatsFn)();
}
