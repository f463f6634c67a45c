#pragma once
// Texts of the file-properties window for one entry's values. Apart from
// the file size, an unknown (zero or negative) value gives an empty text.

#include <QString>

// Year or track number: "%d" when above 0.
QString YearOrTrackText(unsigned value);
// Above 1048576 bytes "%.2f M", up to 1024 bytes "%d 字节", else "%.2f K".
QString FileSizeText(qint64 bytes);
// TagInfo's bitrate convention: above 1000 it is bits per second.
QString BitrateText(int bitrate);
QString SampleRateText(int sampleRate);
// "立体声" for two or more channels, "单声道" for one.
QString ChannelsText(int channels);
