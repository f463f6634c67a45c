/*
 * Loads the demultiplexer library from the given folder with dlopen and looks up its
 * DllGetClassObject. It asks that export for the CLSID_WMFDemux class. When the class reports the
 * expected version and offers OpenFormat, it wraps that function in a CFFmpegParser for the ASF
 * subtype.
 */
#include "playback/wmdemux.h"

#include "playback/ffmpegparser.h"
#include "playback/wmdemuxapi.h"

#include <QFile>

#include <dlfcn.h>

const char kWindowsMediaDemuxLibrary[] = "libWMFDemux.so";

HRESULT CreateWindowsMediaDemux(const QString &dir, FilterPtr *filter) {
    if (!filter)
        return E_POINTER;
    // Cleared first so that every failure return leaves *filter empty.
    filter->reset();
    void *library = dlopen(QFile::encodeName(dir + kWindowsMediaDemuxLibrary).constData(),
                           RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return REGDB_E_KEYMISSING;
    auto getClass = reinterpret_cast<WmDemuxGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    if (!getClass)
        return REGDB_E_KEYMISSING;  // the library is kept loaded, as it would be on success
    void *object = nullptr;
    HRESULT hr = getClass(&CLSID_WMFDemux, &object);
    if (FAILED(hr))
        return hr;
    auto *demuxClass = static_cast<const WmDemuxClass *>(object);
    // A class from a library built against another layout of WmDemuxClass is refused with
    // E_NOINTERFACE before OpenFormat is ever called.
    if (!demuxClass || demuxClass->version != kWmDemuxVersion || !demuxClass->OpenFormat)
        return E_NOINTERFACE;
    *filter = std::make_shared<CFFmpegParser>("WM ASF Reader", CLSID_WMFDemux,
                                              demuxClass->OpenFormat, MEDIASUBTYPE_Asf);
    return S_OK;
}
