#pragma once
// Texts of the file-properties window for one entry's values. Apart from
// the file size, an unknown (zero or negative) value gives an empty text.

#include "library/taginfo.h"

#include <QString>

// Year or track number: "%d" when above 0.
QString YearOrTrackText(unsigned value);
// Above 1048576 bytes "%.2f M", up to 1024 bytes "%d 字节", else "%.2f K".
QString FileSizeText(qint64 bytes);
// "%d Kbps". Windows Media files report bits per second (bitsPerSecond:
// a value above 1000 is divided); every other kind reports kbit/s, so a
// hi-res FLAC at 2304 kbit/s reads as such.
QString BitrateText(int bitrate, bool bitsPerSecond);
QString SampleRateText(int sampleRate);
// "立体声" for two or more channels, "单声道" for one.
QString ChannelsText(int channels);
// The short name of a file kind code ("MP3", "FLAC", ...); empty for 0 and
// unknown codes.
QString FileKindName(int kind);
// The now-playing format line: the kind's name, the bitrate ("320 kbps"),
// the sample rate ("44.1 kHz") and the channels, joined by " · "; parts
// that are unknown are left out.
QString AudioFormatLine(int kind, const TagInfo &info);
