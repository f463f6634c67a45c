#pragma once
// Creates the Windows Media demultiplexer filter from the library in the
// program folder, without any registry: the library's DllGetClassObject
// gives the class of CLSID_WMFDemux, and the filter is an ASF parser whose
// container is opened by that library. The library stays loaded.

#include "playback/basefilter.h"

#include <QString>

// dir ends with '/'. REGDB_E_KEYMISSING when the library or its export is
// missing; the library's error when it does not offer the class.
HRESULT CreateWindowsMediaDemux(const QString &dir, FilterPtr *filter);

// File name of the library in the program folder.
extern const char kWindowsMediaDemuxLibrary[];
