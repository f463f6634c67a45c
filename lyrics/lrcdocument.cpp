#include "lyrics/lrcdocument.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kTimeEpsilon = 1e-6;
// Far more than any lyric: a larger file is not one.
constexpr qint64 kMaxLyricBytes = qint64{4} * 1024 * 1024;
// A last word whose end nothing marks (the last line, or a next line that
// starts no later) is swept over this long.
constexpr double kLastWordSeconds = 1.0;

// Reads a number from the beginning of text the way C's strtod does: white
// space is skipped, reading stops at the first character that does not fit,
// and text that does not begin with a number gives 0.
double LeadingNumber(const QString &text) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    const int begin = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const auto digits = [&] {
        const int from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    int mantissa = digits();
    if (i < n && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        const int mark = i++;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            i = mark;
    }
    const double value = QStringView(text).mid(begin, i - begin).toDouble();
    return std::isfinite(value) ? value : 0;
}

// A decimal integer with an optional sign, as C's atoi reads it (saturated
// instead of overflowing).
int LeadingInteger(const QString &text) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = std::min<long long>(value * 10 + (text[i++].unicode() - u'0'), 1LL << 32);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A time tag piece ("[mm:ss.xx" without its "]"): minutes × 60 + seconds.
// Pieces beyond the second are ignored; fewer than two make no time.
bool ReadTimeTag(QString piece, double *seconds) {
    if (piece.startsWith(u'['))
        piece.remove(0, 1);
    const QStringList parts = piece.split(u':', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    *seconds = LeadingNumber(parts[0]) * 60 + LeadingNumber(parts[1]);
    return true;
}

// "mm:ss.xx" of a time; times below zero are written as 0, and absurdly
// large ones (a damaged file) as the largest time written. Hundredths that
// round up to 100 become 00 without carrying into the seconds.
QString FormatTime(double time) {
    constexpr double kLargestWrittenSeconds = 99999 * 60.0 + 59.99;
    if (!(time > 0))
        time = 0;
    time = std::min(time, kLargestWrittenSeconds);
    const int minutes = static_cast<int>(time / 60);
    const int seconds = static_cast<int>(time - minutes * 60.0);
    const int hundredths = static_cast<int>(std::lround((time - std::trunc(time)) * 100)) % 100;
    return QString::asprintf("%02d:%02d.%02d", minutes, seconds, hundredths);
}

// A word time tag inside a line's text: <mm:ss.xx>.
const QRegularExpression &WordTagPattern() {
    static const QRegularExpression pattern(QStringLiteral("<(\\d+):(\\d+(?:\\.\\d*)?)>"));
    return pattern;
}

struct WordTag {
    double time;  // as written, no offset
    int start;    // in the text without tags
};

// Removes the word tags from a line's text (tabs become four spaces) and
// returns where each word starts in what is left.
QString StripWordTags(const QString &raw, std::vector<WordTag> *tags) {
    QString text;
    int from = 0;
    auto it = WordTagPattern().globalMatch(raw);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        text += raw.mid(from, m.capturedStart() - from).replace(u'\t', QLatin1String("    "));
        tags->push_back({m.captured(1).toDouble() * 60 + m.captured(2).toDouble(),
                         static_cast<int>(text.size())});
        from = m.capturedEnd();
    }
    text += raw.mid(from).replace(u'\t', QLatin1String("    "));
    return text;
}

struct Decoded {
    QString text;
    int codePage;
    bool byteOrderMark;
};

// A byte-order mark always decides and is removed. Without one, codePage 0
// reads valid UTF-8 as UTF-8 and anything else in the configured legacy
// code page; any other code page is the user's choice and is used as is.
Decoded DecodeLyricBytes(const QByteArray &bytes, int codePage) {
    if (bytes.startsWith("\xFF\xFE"))
        return {QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2)), kCodePageUtf16Le, true};
    if (bytes.startsWith("\xFE\xFF"))
        return {QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2)), kCodePageUtf16Be, true};
    const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = utf8Mark ? bytes.mid(3) : bytes;
    int chosen = codePage;
    if (chosen == kCodePageAnsi)
        chosen = utf8Mark || IsValidUtf8(body) ? kCodePageUtf8 : SystemAnsiCodePage();
    return {DecodeCodePage(body, chosen), chosen, utf8Mark};
}

QByteArray EncodeLyricText(const QString &text, int codePage, bool byteOrderMark) {
    if (codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be) {
        QStringEncoder encoder(
            codePage == kCodePageUtf16Le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
            QStringEncoder::Flag::WriteBom);
        return encoder(text);
    }
    const QByteArray body = EncodeCodePage(text, codePage);
    return byteOrderMark && codePage == kCodePageUtf8 ? "\xEF\xBB\xBF" + body : body;
}

}  // namespace

bool CLrcDocument::Load(const QString &path, int codePage) {
    if (path.isEmpty())
        return false;
    Clear();
    // A FIFO or device named like a lyric must not block the window, nor
    // may a huge file fill the memory.
    const std::optional<QByteArray> read = ReadRegularFile(path, kMaxLyricBytes);
    if (!read || read->isEmpty())
        return false;
    const QByteArray &bytes = *read;
    m_path = path;
    const Decoded decoded = DecodeLyricBytes(bytes, codePage);
    m_codePage = decoded.codePage;
    m_byteOrderMark = decoded.byteOrderMark;

    QString text = decoded.text;
    // Ctrl-Z ends a text file written by old editors.
    const qsizetype end = text.indexOf(QChar(0x1A));
    if (end >= 0)
        text.truncate(end);
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        ParseLine(lines[i], i);
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const LrcLine &a, const LrcLine &b) { return a.time < b.time; });
    return true;
}

void CLrcDocument::ParseLine(const QString &rawLine, int lineNumber) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty())
        return;
    // Splitting "line]" at every "]" leaves an empty piece after the last
    // one, which is no piece of the line.
    QStringList pieces = (line + u']').split(u']');
    pieces.removeLast();
    if (pieces.size() < 2)
        return;
    const QString &first = pieces.front();
    const struct {
        const char *prefix;
        QString *value;
    } infoTags[] = {{"[ti:", &m_title},
                    {"[ar:", &m_artist},
                    {"[al:", &m_album},
                    {"[by:", &m_by},
                    {"[re:", &m_re}};
    for (const auto &tag : infoTags) {
        if (first.size() >= 5 && first.startsWith(QLatin1String(tag.prefix))) {
            *tag.value = first.mid(4);
            return;
        }
    }
    if (first.size() >= 9 && first.startsWith(QLatin1String("[offset:"))) {
        m_offset = LeadingInteger(first.mid(8));
        return;
    }

    std::vector<WordTag> wordTags;
    const QString text = StripWordTags(pieces.back(), &wordTags);
    std::vector<double> times;
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        double time = 0;
        if (ReadTimeTag(pieces[i], &time))
            times.push_back(time);
    }
    if (times.empty())
        return;
    // Word times belong to the earliest time tag of the line; a line sung
    // again at a later tag has its words moved along with it.
    const double anchor = *std::min_element(times.begin(), times.end());
    const double offsetSeconds = m_offset / 1000.0;
    for (const double time : times) {
        LrcLine lrc;
        lrc.time = time + offsetSeconds;
        lrc.text = text;
        lrc.sourceLine = lineNumber;
        for (size_t w = 0; w < wordTags.size(); ++w) {
            const int next = w + 1 < wordTags.size() ? wordTags[w + 1].start : text.size();
            lrc.words.push_back({wordTags[w].time - anchor + lrc.time, wordTags[w].start,
                                 next - wordTags[w].start});
        }
        m_lines.push_back(std::move(lrc));
    }
}

QByteArray CLrcDocument::SerializedText() const {
    QString out;
    const struct {
        const char *name;
        const QString &value;
    } infoTags[] = {{"ti", m_title}, {"ar", m_artist}, {"al", m_album}, {"by", m_by}, {"re", m_re}};
    for (const auto &tag : infoTags)
        out += QStringLiteral("[%1:%2]\r\n").arg(QLatin1String(tag.name), tag.value);
    if (m_offset != 0)
        out += QStringLiteral("[offset:%1]\r\n").arg(m_offset);
    out += QStringLiteral("\r\n");

    // Times are written without the offset, which the [offset:] line above
    // adds again when the file is read back.
    const double offsetSeconds = m_offset / 1000.0;
    std::vector<const LrcLine *> ordered;
    for (const LrcLine &line : m_lines)
        ordered.push_back(&line);
    std::stable_sort(ordered.begin(), ordered.end(), [](const LrcLine *a, const LrcLine *b) {
        return a->sourceLine < b->sourceLine;
    });
    QString pending;
    for (size_t i = 0; i < ordered.size(); ++i) {
        const LrcLine &line = *ordered[i];
        const QString tag = u'[' + FormatTime(line.time - offsetSeconds) + u']';
        if (i > 0 && ordered[i - 1]->sourceLine == line.sourceLine) {
            pending.prepend(tag);
            continue;
        }
        if (!pending.isEmpty())
            out += pending + QStringLiteral("\r\n");
        // The words are written once, from the earliest time of the line.
        QString text = line.text;
        for (auto w = line.words.rbegin(); w != line.words.rend(); ++w) {
            text.insert(w->start, u'<' + FormatTime(w->time - offsetSeconds) + u'>');
        }
        pending = tag + text;
    }
    if (!pending.isEmpty())
        out += pending + QStringLiteral("\r\n");
    return EncodeLyricText(out, m_codePage, m_byteOrderMark);
}

void CLrcDocument::Save() {
    if (!m_modified || m_lines.empty() || m_path.isEmpty())
        return;
    // The old file is replaced only once the new text is on disk; a failed
    // write leaves it as it was.
    WriteFileAtomically(m_path, SerializedText());
    m_modified = false;
}

void CLrcDocument::Clear() {
    m_path.clear();
    m_title.clear();
    m_artist.clear();
    m_album.clear();
    m_by.clear();
    m_re.clear();
    m_fullText.clear();
    m_offset = 0;
    m_codePage = 0;
    m_byteOrderMark = false;
    m_modified = false;
    m_lines.clear();
    m_current = -1;
    m_position = m_lineStart = m_nextLineStart = 0;
}

int CLrcDocument::SetPosition(double seconds) {
    m_position = seconds;
    m_current = -1;
    if (m_lines.empty()) {
        m_lineStart = m_nextLineStart = 0;
        return -1;
    }
    if (seconds <= m_lines.front().time) {
        m_lineStart = 0;
        m_nextLineStart = m_lines.front().time;
        return -1;
    }
    if (seconds >= m_lines.back().time) {
        m_lineStart = m_nextLineStart = m_lines.back().time;
        m_current = LineCount() - 1;
        return m_current;
    }
    // The line that holds the position is the last one starting at or
    // before it; of lines with equal times that is the last of them.
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), seconds,
                                        [](double p, const LrcLine &l) { return p < l.time; });
    m_current = static_cast<int>(after - m_lines.begin()) - 1;
    m_lineStart = m_lines[m_current].time;
    m_nextLineStart = after->time;
    return m_current;
}

double CLrcDocument::GetLineProgress() const {
    const double span = m_nextLineStart - m_lineStart;
    if (m_lines.empty() || std::abs(span) <= kTimeEpsilon)
        return 0;
    return std::min(1.0, (m_position - m_lineStart) / span);
}

double CLrcDocument::GetLineDuration() const {
    if (m_lines.empty())
        return 0;
    const double span = m_nextLineStart - m_lineStart;
    if (std::abs(span) > kTimeEpsilon)
        return span;
    if (m_current > 0 && m_current < LineCount())
        return m_lines[m_current].time - m_lines[m_current - 1].time;
    return m_lines.front().time;
}

QStringList CLrcDocument::GetLines(int n) const {
    QStringList texts;
    const int first = m_current - n / 2;
    for (int i = first; i <= first + n; ++i)
        texts << (i >= 0 && i < LineCount() ? m_lines[i].text : QString());
    return texts;
}

QString CLrcDocument::GetText(int direction, const QString &separator) const {
    if (direction == 0)
        return m_current >= 0 && m_current < LineCount() ? m_lines[m_current].text : QString();
    const int from = direction < 0 ? 0 : m_current + 1;
    const int to = direction < 0 ? m_current : LineCount();
    QStringList texts;
    for (int i = std::max(from, 0); i < std::min(to, LineCount()); ++i)
        texts << m_lines[i].text;
    return texts.join(separator);
}

void CLrcDocument::Shift(double seconds) {
    for (LrcLine &line : m_lines) {
        line.time += seconds;
        for (LrcWord &word : line.words)
            word.time += seconds;
    }
    m_modified = true;
}

const QString &CLrcDocument::GetFullText() {
    if (m_fullText.isEmpty()) {
        for (const LrcLine &line : m_lines)
            m_fullText += line.text + QStringLiteral("\r\n");
    }
    return m_fullText;
}

double CLrcDocument::GetSweepProgress(
    const std::function<double(int prefixLength)> &prefixWidth) const {
    if (m_current < 0 || m_current >= LineCount() || m_lines[m_current].words.empty())
        return GetLineProgress();
    const LrcLine &line = m_lines[m_current];
    const double total = prefixWidth(line.text.size());
    if (total <= 0)
        return GetLineProgress();
    // Each word is swept from its own time to the next word's; text before
    // the first word is swept from the line's start to that word.
    struct Stop {
        double time;
        int start;
    };
    std::vector<Stop> stops;
    if (line.words.front().start > 0)
        stops.push_back({line.time, 0});
    for (const LrcWord &word : line.words)
        stops.push_back({word.time, word.start});
    const LrcWord &last = line.words.back();
    const double lineEnd =
        m_nextLineStart > last.time ? m_nextLineStart : last.time + kLastWordSeconds;
    stops.push_back({lineEnd, static_cast<int>(line.text.size())});

    if (m_position < stops.front().time)
        return 0;
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const Stop &from = stops[i];
        const Stop &to = stops[i + 1];
        if (m_position >= to.time && i + 2 < stops.size())
            continue;
        const double span = to.time - from.time;
        const double part =
            span > kTimeEpsilon ? std::clamp((m_position - from.time) / span, 0.0, 1.0) : 1.0;
        const double startWidth = prefixWidth(from.start);
        const double width = startWidth + part * (prefixWidth(to.start) - startWidth);
        return std::clamp(width / total, 0.0, 1.0);
    }
    return 1;
}
