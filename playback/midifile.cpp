#include "playback/midifile.h"

#include <algorithm>

namespace {

constexpr std::int64_t kDefaultTempoUs = 500000;  // 120 beats per minute
// Bounds on what one file may make the reader allocate.
constexpr std::size_t kMaxEvents = std::size_t{4} * 1024 * 1024;
constexpr int kMaxTracks = 1024;
// The longest piece played: 100 hours, far inside the 100 ns range.
constexpr double kMaxMidiTimeUs = 100.0 * 3600 * 1e6;

struct TickEvent {
    std::uint64_t tick;
    std::uint32_t order;  // file order, keeps equal ticks stable
    bool isTempo;
    std::uint32_t tempoUs;
    std::uint8_t status, data1, data2;
};

class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool Left(std::size_t n) const { return m_size - m_pos >= n; }
    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return Left(1) ? m_data[m_pos++] : (m_failed = true, 0); }
    std::uint32_t Be(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    std::uint32_t VarLen() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = Byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return v;
        }
        m_failed = true;
        return 0;
    }
    void Skip(std::size_t n) {
        if (!Left(n)) {
            m_failed = true;
            m_pos = m_size;
        } else {
            m_pos += n;
        }
    }
    bool Failed() const { return m_failed; }
    std::size_t Pos() const { return m_pos; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

// Reads one track's events into out; false when the track is damaged
// before its first event (later damage ends the track where it is).
bool ReadTrack(Reader track, std::vector<TickEvent> *out, std::uint64_t *endTick) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!track.AtEnd() && !track.Failed() && out->size() < kMaxEvents) {
        tick += track.VarLen();
        std::uint8_t status = track.Byte();
        if (track.Failed())
            break;
        if (status == 0xFF) {
            const std::uint8_t type = track.Byte();
            const std::uint32_t length = track.VarLen();
            if (type == 0x51 && length == 3) {
                out->push_back(
                    {tick, static_cast<std::uint32_t>(out->size()), true, track.Be(3), 0, 0, 0});
            } else {
                track.Skip(length);
                if (type == 0x2F)
                    break;
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            track.Skip(track.VarLen());
            continue;
        }
        std::uint8_t data1;
        if (status < 0x80) {
            if (!running)
                return false;
            data1 = status;
            status = running;
        } else {
            running = status;
            data1 = track.Byte();
        }
        const std::uint8_t kind = status & 0xF0;
        const std::uint8_t data2 = (kind == 0xC0 || kind == 0xD0) ? 0 : track.Byte();
        if (!track.Failed())
            out->push_back({tick, static_cast<std::uint32_t>(out->size()), false, 0, status,
                            static_cast<std::uint8_t>(data1 & 0x7F),
                            static_cast<std::uint8_t>(data2 & 0x7F)});
    }
    *endTick = std::max(*endTick, tick);
    return true;
}

}  // namespace

bool ParseMidiFile(const std::uint8_t *data, std::size_t size, MidiTimeline *timeline) {
    Reader file(data, size);
    if (size < 14 || file.Be(4) != 0x4D546864 /* MThd */)
        return false;
    const std::uint32_t headerLength = file.Be(4);
    if (headerLength < 6 || !file.Left(headerLength))
        return false;
    const std::uint32_t format = file.Be(2);
    const std::uint32_t tracks = file.Be(2);
    const std::uint32_t division = file.Be(2);
    file.Skip(headerLength - 6);
    if (format > 1 || tracks == 0 || tracks > kMaxTracks || division == 0)
        return false;
    // Ticks per quarter note, or a fixed tick length for SMPTE division.
    const bool smpte = (division & 0x8000) != 0;
    double smpteTickUs = 0;
    if (smpte) {
        const int fps = 256 - static_cast<int>(division >> 8);
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || ticksPerFrame <= 0)
            return false;
        smpteTickUs = 1e6 / (fps == 29 ? 29.97 : fps) / ticksPerFrame;
    }
    std::vector<TickEvent> events;
    std::uint64_t endTick = 0;
    std::uint32_t readTracks = 0;
    while (readTracks < tracks && file.Left(8)) {
        const std::uint32_t id = file.Be(4);
        const std::uint32_t length = file.Be(4);
        const std::size_t start = file.Pos();
        const std::size_t available = std::min<std::size_t>(length, size - start);
        file.Skip(available);
        if (id != 0x4D54726B /* MTrk */)
            continue;
        ++readTracks;
        if (!ReadTrack(Reader(data + start, available), &events, &endTick))
            return false;
    }
    if (readTracks == 0)
        return false;
    std::sort(events.begin(), events.end(), [](const TickEvent &a, const TickEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // Walk the tempo map: each tick lasts tempo / division microseconds.
    timeline->events.clear();
    std::int64_t tempoUs = kDefaultTempoUs;
    std::uint64_t lastTick = 0;
    double timeUs = 0;
    const auto advance = [&](std::uint64_t tick) {
        const double tickUs = smpte ? smpteTickUs : static_cast<double>(tempoUs) / division;
        timeUs += static_cast<double>(tick - lastTick) * tickUs;
        lastTick = tick;
    };
    for (const TickEvent &e : events) {
        advance(e.tick);
        if (e.isTempo) {
            if (e.tempoUs > 0)
                tempoUs = e.tempoUs;
            continue;
        }
        // A tempo map that runs past any real piece would overflow the
        // conversion to 100 ns units: such a file is not played.
        if (timeUs > kMaxMidiTimeUs)
            return false;
        timeline->events.push_back(
            {static_cast<REFERENCE_TIME>(timeUs * 10), e.status, e.data1, e.data2});
    }
    advance(std::max(endTick, lastTick));
    // Without a single note or controller there is nothing to play, and a
    // graph would wait for an end that never comes.
    if (timeline->events.empty() || timeUs > kMaxMidiTimeUs)
        return false;
    timeline->duration = static_cast<REFERENCE_TIME>(timeUs * 10);
    return true;
}
