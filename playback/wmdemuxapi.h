#pragma once
// The entry of the Windows Media demultiplexer library ("libWMFDemux.so" in
// the program folder), loaded at run time without any registry:
//
//   int DllGetClassObject(const GUID *classId, void **classObject)
//
// For CLSID_WMFDemux it stores a pointer to a static WmDemuxClass and
// returns 0; for any other class it returns REGDB_E_CLASSNOTREG.

#include "playback/dshowtypes.h"

struct AVFormatContext;
struct AVIOContext;

constexpr GUID CLSID_WMFDemux{
    0x1932C124, 0x77DA, 0x4151, {0x99, 0xAA, 0x23, 0x4F, 0xEA, 0x09, 0xF4, 0x63}};
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr int kWmDemuxVersion = 1;

extern "C" {
struct WmDemuxClass {
    int version;  // kWmDemuxVersion
    // Opens an ASF container read through io (which the caller keeps
    // owning); null when the bytes are not a playable ASF file. The caller
    // closes the context with avformat_close_input.
    AVFormatContext *(*OpenFormat)(AVIOContext *io);
};
typedef int (*WmDemuxGetClassObjectFn)(const GUID *classId, void **classObject);
}
