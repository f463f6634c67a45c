#include "library/filepropertytext.h"

QString YearOrTrackText(unsigned value) {
    return value > 0 ? QString::number(value) : QString();
}

QString FileSizeText(qint64 bytes) {
    if (bytes > 1048576)
        return QString::asprintf("%.2f M", double(bytes) / 1048576.0);
    if (bytes <= 1024)
        return QString::asprintf("%d 字节", static_cast<int>(bytes));
    return QString::asprintf("%.2f K", double(bytes) / 1024.0);
}

QString BitrateText(int bitrate, bool bitsPerSecond) {
    if (bitsPerSecond && bitrate > 1000)
        return QString::asprintf("%d Kbps", bitrate / 1000);
    if (bitrate > 0)
        return QString::asprintf("%d Kbps", bitrate);
    return {};
}

QString SampleRateText(int sampleRate) {
    return sampleRate > 0 ? QString::asprintf("%d Hz", sampleRate) : QString();
}

QString ChannelsText(int channels) {
    if (channels > 1)
        return QStringLiteral("立体声");
    if (channels == 1)
        return QStringLiteral("单声道");
    return {};
}
