#include "library/midiparser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace {

constexpr quint32 kDefaultTempoUs = 500000;  // 120 beats per minute
// Standard MIDI Files are kilobytes; larger files are refused rather than
// read into memory track by track.
constexpr qint64 kMaxMidiBytes = 64LL * 1024 * 1024;

// Walks the events of one track chunk held in memory. Collects the tempo
// changes (absolute tick -> microseconds per quarter note) and returns the
// tick of the last event. Throws CTagParserError on a truncated event.
class CTrackWalker {
public:
    CTrackWalker(const QByteArray &data, std::multimap<quint64, quint32> &tempos)
        : m_data(data), m_tempos(tempos) {}

    quint64 Walk() {
        quint64 tick = 0;
        int runningStatus = -1;
        while (m_pos < m_data.size()) {
            tick += ReadVarLen();
            int status = Byte();
            if (status < 0x80) {
                // Running status: this byte is already the first data byte.
                if (runningStatus < 0)
                    throw CTagParserError("data byte without status");
                --m_pos;
                status = runningStatus;
            }
            if (status == 0xFF) {
                const int type = Byte();
                const quint64 length = ReadVarLen();
                Need(length);
                if (type == 0x51 && length >= 3) {
                    const auto *p =
                        reinterpret_cast<const unsigned char *>(m_data.constData() + m_pos);
                    m_tempos.emplace(tick, (p[0] << 16) | (p[1] << 8) | p[2]);
                }
                m_pos += static_cast<qsizetype>(length);
                if (type == 0x2F)
                    break;  // end of track
            } else if (status == 0xF0 || status == 0xF7) {
                const quint64 length = ReadVarLen();
                Need(length);
                m_pos += static_cast<qsizetype>(length);
            } else if (status >= 0x80 && status < 0xF0) {
                runningStatus = status;
                const int kind = status & 0xF0;
                Need(kind == 0xC0 || kind == 0xD0 ? 1 : 2);
                m_pos += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            } else {
                // System common and real-time bytes do not belong in a file.
                throw CTagParserError("unexpected status byte");
            }
        }
        return tick;
    }

private:
    void Need(quint64 count) const {
        if (count > quint64(m_data.size() - m_pos))
            throw CTagParserError("truncated MIDI event");
    }
    int Byte() {
        Need(1);
        return static_cast<unsigned char>(m_data[m_pos++]);
    }
    // A variable-length quantity of at most four bytes.
    quint64 ReadVarLen() {
        quint64 value = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = Byte();
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        throw CTagParserError("variable-length quantity too long");
    }

    const QByteArray &m_data;
    std::multimap<quint64, quint32> &m_tempos;
    qsizetype m_pos = 0;
};

}  // namespace

bool CMidiParser::Read(TagInfo &info) {
    const qint64 lengthMs = LengthMs();
    if (lengthMs < 0)
        return false;
    info.durationSec = static_cast<int>(std::min<qint64>((lengthMs + 999) / 1000, INT_MAX));
    return true;
}

qint64 CMidiParser::LengthMs() {
    if (!EnsureOpen() || FileSize() > kMaxMidiBytes)
        return -1;
    qint64 lengthMs = -1;
    Guarded([&] {
        lengthMs = ReadLengthMs();
        return true;
    });
    return lengthMs;
}

qint64 CMidiParser::ReadLengthMs() {
    char chunk[8];
    Seek(0);
    ReadExact(chunk, sizeof chunk);
    const quint32 headerLength = LoadU32BE(chunk + 4);
    if (std::memcmp(chunk, "MThd", 4) != 0 || headerLength < 6)
        return -1;
    const QByteArray header = ReadBytes(headerLength);
    const int trackCount = LoadU16BE(header.constData() + 2);
    const quint16 division = LoadU16BE(header.constData() + 4);
    if (division == 0 || trackCount == 0)
        return -1;

    std::multimap<quint64, quint32> tempos;
    quint64 endTick = 0;
    int tracksRead = 0;
    while (tracksRead < trackCount && Remaining() >= 8) {
        ReadExact(chunk, sizeof chunk);
        const QByteArray data = ReadBytes(LoadU32BE(chunk + 4));
        if (std::memcmp(chunk, "MTrk", 4) != 0)
            continue;  // unknown chunks are skipped
        endTick = std::max(endTick, CTrackWalker(data, tempos).Walk());
        ++tracksRead;
    }
    if (tracksRead == 0)
        return -1;

    if (division & 0x8000) {
        // SMPTE time: frames per second (negative) and ticks per frame.
        const int framesPerSecond = -static_cast<qint8>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond <= 0 || ticksPerFrame == 0)
            return -1;
        return static_cast<qint64>(double(endTick) * 1000.0 / (framesPerSecond * ticksPerFrame));
    }

    // Metrical time: sum the spans between tempo changes.
    double us = 0;
    quint64 tick = 0;
    quint32 tempo = kDefaultTempoUs;
    for (const auto &[changeTick, changeTempo] : tempos) {
        if (changeTick >= endTick)
            break;
        us += double(changeTick - tick) * tempo / division;
        tick = changeTick;
        tempo = changeTempo;
    }
    us += double(endTick - tick) * tempo / division;
    return static_cast<qint64>(us / 1000.0);
}
