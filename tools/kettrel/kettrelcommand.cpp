/*
 * Splits a byte buffer into newline-ended lines and turns the first complete command at its front
 * into a KettrelCommand, removing the bytes it used. TakeCommand reads the command name. For a
 * download it hands the same CLineReader to ParseDownload, which reads three counted lists through
 * ReadList and then three fixed lines. An Incomplete result leaves the buffer untouched, so the
 * caller can append more bytes and call again. Malformed drops only the first line, and every
 * other outcome drops everything the reader passed.
 */
#include "tools/kettrel/kettrelcommand.h"

#include "platform/codepage.h"

namespace {

// Longest list a download command may announce.
constexpr int kMaxListCount = 10000;

// Reads the lines of a buffer one after the other without copying it.
class CLineReader {
public:
    // Holds a reference, so the buffer must outlive the reader and must not change while it is
    // read.
    explicit CLineReader(const QByteArray &buffer) : m_buffer(buffer) {}

    // The next line without its ending; false when no complete line is left.
    bool Next(QByteArray *line) {
        // A trailing fragment without '\n' is left unread, so a partly received line is never
        // returned: "a\r\nb" yields "a" and then false.
        const qsizetype end = m_buffer.indexOf('\n', m_position);
        if (end < 0)
            return false;
        *line = m_buffer.mid(m_position, end - m_position);
        if (line->endsWith('\r'))
            line->chop(1);
        // Steps past the '\n'; Position() is then the number of bytes consumed so far.
        m_position = end + 1;
        return true;
    }
    bool NextText(QString *text) {
        QByteArray line;
        if (!Next(&line))
            return false;
        *text = DecodeCodePage(line);
        return true;
    }
    qsizetype Position() const { return m_position; }

private:
    const QByteArray &m_buffer;
    qsizetype m_position = 0;
};

enum class ParseResult { Complete, Incomplete, Malformed };

// Reads a count line and then that many lines, handing each to take.
template <typename Take>
ParseResult ReadList(CLineReader &reader, Take take) {
    QByteArray line;
    if (!reader.Next(&line))
        return ParseResult::Incomplete;
    bool ok = false;
    // Spaces around the number are allowed. A non-number, a negative count or one above
    // kMaxListCount is Malformed rather than Incomplete: "10001" is Malformed, while "0" reads no
    // lines and is Complete.
    const int count = line.trimmed().toInt(&ok);
    if (!ok || count < 0 || count > kMaxListCount)
        return ParseResult::Malformed;
    for (int i = 0; i < count; ++i) {
        if (!reader.Next(&line))
            return ParseResult::Incomplete;
        // take may already have run for lines of a command that later turns out Incomplete;
        // TakeCommand then returns a fresh default command and the half-filled one is dropped.
        take(line);
    }
    return ParseResult::Complete;
}

// Field order on the wire: online path, addresses list, lengths list, WMA flags list, target path,
// group flag, cache key.
ParseResult ParseDownload(CLineReader &reader, KettrelDownload *download) {
    if (!reader.NextText(&download->onlinePath))
        return ParseResult::Incomplete;
    ParseResult result =
        ReadList(reader, [&](const QByteArray &l) { download->addresses << DecodeCodePage(l); });
    if (result != ParseResult::Complete)
        return result;
    result = ReadList(reader,
                      [&](const QByteArray &l) { download->lengths << l.trimmed().toLongLong(); });
    if (result != ParseResult::Complete)
        return result;
    result = ReadList(reader,
                      [&](const QByteArray &l) { download->wmaFlags << (l.trimmed() == "true"); });
    if (result != ParseResult::Complete)
        return result;
    QByteArray group;
    // The cache key is taken with Next, not NextText, so it keeps its raw bytes.
    if (!reader.NextText(&download->targetPath) || !reader.Next(&group) ||
        !reader.Next(&download->cacheKey))
        return ParseResult::Incomplete;
    download->group = group.trimmed() == "true";
    return ParseResult::Complete;
}

}  // namespace

KettrelCommand TakeCommand(QByteArray *buffer) {
    CLineReader reader(*buffer);
    QByteArray first;
    // No complete first line: the default command is returned, whose kind is Incomplete, and
    // nothing is removed.
    if (!reader.Next(&first))
        return {};
    KettrelCommand command;
    const QByteArray name = first.trimmed();
    if (name == "download") {
        const ParseResult result = ParseDownload(reader, &command.download);
        if (result == ParseResult::Incomplete)
            return {};
        if (result == ParseResult::Malformed) {
            // Only the "download" line is dropped; indexOf finds its '\n' because reader.Next
            // succeeded on it. The next call starts from the line after it.
            buffer->remove(0, buffer->indexOf('\n') + 1);
            command.kind = KettrelCommandKind::Malformed;
            return command;
        }
        command.kind = KettrelCommandKind::Download;
    } else if (name == "filesize") {
        command.kind = KettrelCommandKind::FileSize;
    } else if (name == "isFinished") {
        command.kind = KettrelCommandKind::IsFinished;
    } else {
        // The reader stopped right after the name line, so an unknown name consumes only that one
        // line.
        command.kind = KettrelCommandKind::Unknown;
    }
    // Position() counts every line read, including the trailing "\r" where present.
    buffer->remove(0, reader.Position());
    return command;
}
