#include "library/midifile.h"

#include <algorithm>

namespace {

constexpr std::int64_t kDefaultTempoUs = 500000;  // 120 beats per minute
constexpr std::uint32_t kHeaderId = 0x4D546864;   // "MThd"
constexpr std::uint32_t kTrackId = 0x4D54726B;    // "MTrk"

struct TickEvent {
    std::uint64_t tick;
    std::uint32_t order;  // file order, keeps equal ticks stable
    bool isTempo;
    std::uint32_t tempoUs;
    std::uint8_t status, data1, data2;
};

// Bounded big-endian reads over bytes in memory: a read past the end sets
// the failed flag and yields zeros.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool Left(std::size_t n) const { return !m_failed && m_size - m_pos >= n; }
    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return Left(1) ? m_data[m_pos++] : (m_failed = true, 0); }
    std::uint32_t Be(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    // A variable-length quantity of at most four bytes.
    std::uint32_t VarLen() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = Byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return v;
        }
        m_failed = true;
        return 0;
    }
    void Skip(std::size_t n) {
        if (Left(n)) {
            m_pos += n;
        } else {
            m_failed = true;
            m_pos = m_size;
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

// Reads one track chunk: its channel events and tempo changes go to out,
// and *endTick becomes at least the tick of its last whole event. A track
// that is cut off or damaged (a data byte without a status, a system byte
// that does not belong in a file) ends after its last whole event, the same
// for everything that reads the file. False when the file holds more events
// than kMaxMidiEvents.
bool ReadTrack(Reader track, std::vector<TickEvent> *out, std::uint64_t *endTick) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    const auto add = [&](const TickEvent &e) {
        if (out->size() >= kMaxMidiEvents)
            return false;
        out->push_back(e);
        out->back().order = static_cast<std::uint32_t>(out->size());
        return true;
    };
    while (!track.AtEnd()) {
        const std::uint64_t at = tick + track.VarLen();
        std::uint8_t status = track.Byte();
        if (track.Failed())
            break;
        if (status == 0xFF) {
            const std::uint8_t type = track.Byte();
            const std::uint32_t length = track.VarLen();
            if (!track.Left(length))
                break;
            if (type == 0x51 && length >= 3) {
                const std::uint32_t tempoUs = track.Be(3);
                track.Skip(length - 3);
                if (!add({at, 0, true, tempoUs, 0, 0, 0}))
                    return false;
            } else {
                track.Skip(length);
            }
            tick = at;
            if (type == 0x2F)
                break;  // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            const std::uint32_t length = track.VarLen();
            if (!track.Left(length))
                break;
            track.Skip(length);
            tick = at;
            continue;
        }
        std::uint8_t data1;
        if (status < 0x80) {
            if (!running)
                break;  // running status without a status before it
            data1 = status;
            status = running;
        } else if (status >= 0xF0) {
            break;  // system common and real-time bytes do not belong in a file
        } else {
            running = status;
            data1 = track.Byte();
        }
        const std::uint8_t kind = status & 0xF0;
        const std::uint8_t data2 = (kind == 0xC0 || kind == 0xD0) ? 0 : track.Byte();
        if (track.Failed())
            break;
        if (!add({at, 0, false, 0, status, static_cast<std::uint8_t>(data1 & 0x7F),
                  static_cast<std::uint8_t>(data2 & 0x7F)}))
            return false;
        tick = at;
    }
    *endTick = std::max(*endTick, tick);
    return true;
}

// The length of one tick in microseconds for an SMPTE division (frames per
// second in the high byte as a negative number, ticks per frame in the low
// byte), or 0 when the division is not valid.
double SmpteTickUs(std::uint32_t division) {
    const int fps = 256 - static_cast<int>(division >> 8);
    const int ticksPerFrame = static_cast<int>(division & 0xFF);
    if (fps <= 0 || ticksPerFrame <= 0)
        return 0;
    return 1e6 / (fps == 29 ? 29.97 : fps) / ticksPerFrame;
}

}  // namespace

bool ParseMidiFile(const std::uint8_t *data, std::size_t size, MidiTimeline *timeline) {
    if (size < 14 || static_cast<std::uint64_t>(size) > kMaxMidiFileBytes)
        return false;
    Reader file(data, size);
    if (file.Be(4) != kHeaderId)
        return false;
    const std::uint32_t headerLength = file.Be(4);
    if (headerLength < 6 || !file.Left(headerLength))
        return false;
    const std::uint32_t format = file.Be(2);
    const std::uint32_t tracks = file.Be(2);
    const std::uint32_t division = file.Be(2);
    file.Skip(headerLength - 6);
    if (format > 1 || tracks == 0 || division == 0)
        return false;
    const bool smpte = (division & 0x8000) != 0;
    const double smpteTickUs = smpte ? SmpteTickUs(division) : 0;
    if (smpte && smpteTickUs <= 0)
        return false;

    std::vector<TickEvent> events;
    std::uint64_t endTick = 0;
    std::uint32_t readTracks = 0;
    while (readTracks < tracks && file.Left(8)) {
        const std::uint32_t id = file.Be(4);
        const std::uint32_t length = file.Be(4);
        const std::size_t start = file.Pos();
        // A chunk that claims more than the file holds is read to the end.
        const std::size_t available = std::min<std::size_t>(length, size - start);
        file.Skip(available);
        if (id != kTrackId)
            continue;  // unknown chunks are skipped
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
    MidiTimeline read;
    std::int64_t tempoUs = kDefaultTempoUs;
    std::uint64_t lastTick = 0;
    double timeUs = 0;
    const auto advance = [&](std::uint64_t tick) {
        const double tickUs = smpte ? smpteTickUs : static_cast<double>(tempoUs) / division;
        timeUs += static_cast<double>(tick - lastTick) * tickUs;
        lastTick = tick;
        // Checked before every conversion: a tempo map that runs past any
        // real piece would overflow the 100 ns units.
        return timeUs * 10 <= static_cast<double>(kMaxMidiTime);
    };
    for (const TickEvent &e : events) {
        if (!advance(e.tick))
            return false;
        if (e.isTempo) {
            if (e.tempoUs > 0)
                tempoUs = e.tempoUs;
            continue;
        }
        read.events.push_back({static_cast<std::int64_t>(timeUs * 10), e.status, e.data1, e.data2});
    }
    if (!advance(std::max(endTick, lastTick)))
        return false;
    read.duration = static_cast<std::int64_t>(timeUs * 10);
    // Without any time there is nothing to play.
    if (read.duration <= 0)
        return false;
    *timeline = std::move(read);
    return true;
}
