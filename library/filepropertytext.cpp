/*
 * Formats file and tag properties as short display strings. A zero or unknown value gives an empty
 * string, so callers can leave the field out. AudioFormatLine joins the kind name, bitrate, sample
 * rate and channel text into one line.
 */
#include "library/filepropertytext.h"

#include <QStringList>

#include <iterator>

QString YearOrTrackText(unsigned value) {
    return value > 0 ? QString::number(value) : QString();
}

QString FileSizeText(qint64 bytes) {
    // Sizes above 1048576 bytes are shown in M, sizes up to 1024 in bytes, and the rest in K. So
    // 1536 gives 1.50 K, and exactly 1048576 gives 1024.00 K.
    if (bytes > 1048576)
        return QString::asprintf("%.2f M", double(bytes) / 1048576.0);
    if (bytes <= 1024)
        return QString::asprintf("%d 字节", static_cast<int>(bytes));
    return QString::asprintf("%.2f K", double(bytes) / 1024.0);
}

QString BitrateText(int bitrate, bool bitsPerSecond) {
    // With bitsPerSecond set, 128000 gives 128 Kbps, and a value of 1000 or less is shown as it
    // is.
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

QString FileKindName(int kind) {
    static const char *const names[] = {"",     "MP3", "WMA", "WAV", "MIDI", "APE",
                                        "FLAC", "OGG", "TTA", "MPC", "WV"};
    // The array is indexed by kind code, so its order follows the kind numbering. Code 0 and codes
    // past the end give empty.
    return kind > 0 && kind < int(std::size(names)) ? QString::fromLatin1(names[kind]) : QString();
}

QString AudioFormatLine(int kind, const TagInfo &info) {
    QStringList parts;
    if (const QString name = FileKindName(kind); !name.isEmpty())
        parts << name;
    // Windows Media files keep bits per second in the bitrate.
    const int kbps =
        kind == kFileKindAsf && info.bitrate > 1000 ? info.bitrate / 1000 : info.bitrate;
    if (kbps > 0)
        parts << QStringLiteral("%1 kbps").arg(kbps);
    // The sample rate is shown in kHz with up to four significant digits: 44100 gives 44.1 and
    // 48000 gives 48.
    if (info.sampleRate > 0)
        parts << QStringLiteral("%1 kHz").arg(QString::number(info.sampleRate / 1000.0, 'g', 4));
    if (const QString channels = ChannelsText(info.channels); !channels.isEmpty())
        parts << channels;
    return parts.join(QStringLiteral(" · "));
}
