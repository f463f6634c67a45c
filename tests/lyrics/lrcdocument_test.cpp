// The lyric model: parsing LRC text, writing it back, the encodings a file
// arrives in, and which line (and how much of it) belongs to a position.

#include "lyrics/lrcdocument.h"

#include "platform/codepage.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// One expected entry: time in seconds after any offset, the text without tags, and the 0-based
// line of the file it came from.
struct LineSpec {
    double time;
    const char *text;
    int sourceLine;
};

// Loads UTF-8 text from a temporary file into doc.
bool LoadText(CLrcDocument &doc, const QTemporaryDir &dir, const QByteArray &text, int codePage = 0,
              const QString &name = "a.lrc") {
    // The bytes are written unchanged, and codePage 0 lets Load detect the encoding. Every call
    // with the default name rewrites the same a.lrc.
    const QString path = dir.filePath(name);
    return WriteFileBytes(path, text) && doc.Load(path, codePage);
}

// Returns the leading UTF-8 (3-byte) or UTF-16 (2-byte) byte order mark, or an empty array. A test
// uses it to check that a save kept the original file's mark, or its lack of one.
QByteArray ByteOrderMark(const QByteArray &bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.left(3);
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ? bytes.left(2)
                                                                        : QByteArray();
}

}  // namespace

TEST(LrcDocument, ParsesTheLinesOfAFile) {
    QTemporaryDir dir;
    const struct {
        const char *what;
        QByteArray file;
        std::vector<LineSpec> lines;
    } cases[] = {
        {"several tags on one line",
         "[00:12.50][01:30.00]Hello",
         {{12.5, "Hello", 0}, {90, "Hello", 0}}},
        {"an empty title is read as a time that is not one", "[ti:]\n[00:01.00]A", {{1, "A", 1}}},
        {"a two-letter tag reads as 0 s", "[la:en]", {{0, "", 0}}},
        {"empty pieces are dropped from a time", "[:30]Text", {}},
        {"plain text is skipped", "just words\n[00:05.00]", {{5, "", 1}}},
        {"extra pieces of a time are ignored", "[01:02:03]x", {{62, "x", 0}}},
        {"the offset moves only the lines below it",
         "[00:02.00]B\n[offset:500]\n[00:01.00]A",
         {{1.5, "A", 2}, {2, "B", 0}}},
        {"a tab becomes four spaces", "[00:01.00]a\tb", {{1, "a    b", 0}}},
        {"equal times keep the order of the file",
         "[00:03.00]one\r\n\r\n[00:03.00]two\r\n",
         {{3, "one", 0}, {3, "two", 2}}},
        {"a negative offset", "[offset:-250]\n[00:01.00]A", {{0.75, "A", 1}}},
        {"Ctrl-Z ends the text", "[00:01.00]A\n\x1A[00:02.00]B", {{1, "A", 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CLrcDocument doc;
        ASSERT_TRUE(LoadText(doc, dir, c.file));
        // Asserting the count first keeps the loop below from indexing past the parsed lines.
        ASSERT_EQ(doc.LineCount(), static_cast<int>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(doc.Lines()[i].time, c.lines[i].time) << i;
            EXPECT_EQ(doc.Lines()[i].text, QString::fromUtf8(c.lines[i].text)) << i;
            EXPECT_EQ(doc.Lines()[i].sourceLine, c.lines[i].sourceLine) << i;
        }
    }
}

// Reads the five information tags and a signed offset in milliseconds, then checks that failed
// loads leave the document empty.
TEST(LrcDocument, ReadsInformationTagsAndRefusesWhatCannotBeRead) {
    QTemporaryDir dir;
    CLrcDocument doc;
    ASSERT_TRUE(LoadText(doc, dir,
                         "[ti:Song]\n[ar:Singer]\n[al:Record]\n[by:Me]\n[re:Tool]\n"
                         "[offset:+120]\n[TI:lower]x\n"));
    EXPECT_EQ(doc.Title(), "Song");
    EXPECT_EQ(doc.Artist(), "Singer");
    EXPECT_EQ(doc.Album(), "Record");
    EXPECT_EQ(doc.By(), "Me");
    EXPECT_EQ(doc.Re(), "Tool");
    EXPECT_EQ(doc.Offset(), 120);
    // Tags are case-sensitive: [TI:lower] is a time of two pieces that read as 0.
    ASSERT_EQ(doc.LineCount(), 1);
    // [TI:lower] reads as 0 s, and the +120 ms offset above it moves the line to 0.12 s.
    EXPECT_DOUBLE_EQ(doc.Lines()[0].time, 0.12);

    EXPECT_FALSE(doc.Load(QString()));
    EXPECT_FALSE(doc.Load(dir.filePath("missing.lrc")));
    // A failed load clears what the previous load read.
    EXPECT_TRUE(doc.Title().isEmpty());
    EXPECT_FALSE(LoadText(doc, dir, QByteArray(), 0, "empty.lrc"));
    EXPECT_EQ(doc.LineCount(), 0);
    // Neither a FIFO (which would block) nor a file far too large for a lyric.
    const QString fifo = dir.filePath("fifo.lrc");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO must be refused rather than block this call.
    EXPECT_FALSE(doc.Load(fifo));
    // Five MiB of padding makes the file far larger than a lyric. It is refused despite a valid
    // first line.
    EXPECT_FALSE(
        LoadText(doc, dir, "[00:01.00]x\n" + QByteArray(5 * 1024 * 1024, ' '), 0, "huge.lrc"));
    EXPECT_EQ(doc.LineCount(), 0);
}

// Save writes five header tags (empty here), a blank line, then each source line once, with its
// time tags in descending order and CRLF endings. Shift marks the document modified even for a
// shift of 0, and Save clears the flag. Traces: 0.2 − 0.5 is written as 00:00.00, and a time too
// large for the format as 99999:59.99.
TEST(LrcDocument, SavesTheFileOrderWithTheLatestTagFirst) {
    QTemporaryDir dir;
    const struct {
        const char *what;
        QByteArray file;
        double shift;
        QByteArray body;  // what follows the header lines
    } cases[] = {
        {"several tags on one line", "[00:12.50][01:30.00]Hello\n[00:20.00]Next", 0,
         "[01:30.00][00:12.50]Hello\r\n[00:20.00]Next\r\n"},
        {"hundredths that round to 100 are not carried", "[00:01.996]A", 0, "[00:01.00]A\r\n"},
        {"times below zero are written as 0", "[00:00.20]A\n[00:01.00]B", -0.5,
         "[00:00.00]A\r\n[00:00.50]B\r\n"},
        {"absurd times are written as the largest time", "[333333333333333333333:00]A", 0,
         "[99999:59.99]A\r\n"},
        {"word times are kept", "[00:12.00]<00:12.00>Word <00:12.40>by <00:12.90>word", 0,
         "[00:12.00]<00:12.00>Word <00:12.40>by <00:12.90>word\r\n"},
        {"word times move with a shift", "[00:12.00]<00:12.00>a <00:13.00>b<00:13.50>", 1,
         "[00:13.00]<00:13.00>a <00:14.00>b<00:14.50>\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CLrcDocument doc;
        ASSERT_TRUE(LoadText(doc, dir, c.file));
        doc.Shift(c.shift);
        EXPECT_TRUE(doc.IsModified());
        doc.Save();
        EXPECT_FALSE(doc.IsModified());
        // No [offset:] line appears, since none of these files sets one.
        EXPECT_EQ(ReadFileBytes(doc.Path()),
                  "[ti:]\r\n[ar:]\r\n[al:]\r\n[by:]\r\n[re:]\r\n\r\n" + c.body);
    }
}

TEST(LrcDocument, SavedFileReadsBackWithTheSameTimes) {
    QTemporaryDir dir;
    CLrcDocument doc;
    ASSERT_TRUE(LoadText(doc, dir,
                         "[ti:T]\n[00:05.00]early\n[offset:1500]\n"
                         "[00:10.00][00:20.00]<00:10.00>x <00:10.50>y\n"));
    std::vector<double> times, wordTimes;
    for (const LrcLine &line : doc.Lines())
        times.push_back(line.time);
    EXPECT_EQ(times, (std::vector<double>{5, 11.5, 21.5}));
    // Word times follow their line's tag: the word at 10.50 in the repeat at 20 lands at 10.50 +
    // (20 − 10) + 1.5 = 22.
    EXPECT_DOUBLE_EQ(doc.Lines()[2].words[1].time, 22);  // the repeat sings its words later
    doc.Shift(0.25);
    doc.Save();
    // The saved file keeps the offset tag, so the reload applies it again.
    EXPECT_TRUE(ReadFileBytes(doc.Path()).contains("[offset:1500]\r\n"));

    // Line times must come back 0.25 s later than the loaded ones, and word times must equal those
    // of the shifted document, with the same word counts.
    CLrcDocument again;
    ASSERT_TRUE(again.Load(doc.Path()));
    EXPECT_EQ(again.Offset(), 1500);
    EXPECT_EQ(again.Title(), "T");
    ASSERT_EQ(again.LineCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(again.Lines()[i].time, times[i] + 0.25, 1e-9) << i;
        EXPECT_EQ(again.Lines()[i].words.size(), doc.Lines()[i].words.size()) << i;
        for (size_t w = 0; w < again.Lines()[i].words.size(); ++w)
            EXPECT_NEAR(again.Lines()[i].words[w].time, doc.Lines()[i].words[w].time, 1e-9);
    }
}

// Save writes nothing unless the document is modified. It also writes nothing for a file without
// time lines, even when that file is marked modified. Both files keep their exact original bytes.
TEST(LrcDocument, SaveWritesOnlyAModifiedLyricWithLines) {
    QTemporaryDir dir;
    CLrcDocument doc;
    const QByteArray original = "[00:01.00]A\n";
    ASSERT_TRUE(LoadText(doc, dir, original));
    doc.Save();  // not modified
    EXPECT_EQ(ReadFileBytes(doc.Path()), original);
    ASSERT_TRUE(LoadText(doc, dir, "[ti:only tags]\n", 0, "b.lrc"));
    doc.SetModified(true);
    doc.Save();  // no lines
    EXPECT_EQ(ReadFileBytes(doc.Path()), "[ti:only tags]\n");
}

// Each case writes raw bytes, loads them with a given code page (0 detects), and checks the
// reported code page and the last line's text. Cases that read correctly are then shifted, saved
// and reloaded. Bytes that are not UTF-8 and carry no mark are reported as the system ANSI code
// page, and valid UTF-8 as 65001.
TEST(LrcDocument, ReadsEveryEncodingAndWritesItBack) {
    QTemporaryDir dir;
    const QString chinese = QString::fromUtf8("[ti:歌曲]\n[00:01.00]你好，世界");
    const QString korean = QString::fromUtf8("[00:01.00]안녕하세요");
    const QString japanese = QString::fromUtf8("[00:01.00]こんにちは");
    // WriteBom makes the encoder's output start with the UTF-16LE mark, which the detection case
    // depends on.
    QStringEncoder toUtf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const struct {
        const char *what;
        QByteArray bytes;
        int codePage;  // given to Load
        QString text;
        int readWith;
        bool rewritten = true;  // saved and read back
    } cases[] = {
        {"GBK detected", EncodeCodePage(chinese, 936), 0, chinese, SystemAnsiCodePage()},
        {"GBK chosen", EncodeCodePage(chinese, 936), 936, chinese, 936},
        {"Big5 chosen", EncodeCodePage(chinese, 950), 950, chinese, 950},
        {"EUC-KR chosen", EncodeCodePage(korean, 949), 949, korean, 949},
        {"Shift-JIS chosen", EncodeCodePage(japanese, 932), 932, japanese, 932},
        {"UTF-8 detected", chinese.toUtf8(), 0, chinese, 65001},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + chinese.toUtf8(), 0, chinese, 65001},
        {"UTF-8 with a mark, chosen", "\xEF\xBB\xBF" + chinese.toUtf8(), 65001, chinese, 65001},
        {"UTF-16LE with a mark", toUtf16(chinese), 0, chinese, kCodePageUtf16Le},
        // The user's choice wins over detection, even over valid UTF-8.
        {"UTF-8 bytes read as Big5 by choice", chinese.toUtf8(), 950,
         DecodeCodePage(chinese.toUtf8(), 950), 950, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("enc.lrc");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        CLrcDocument doc;
        ASSERT_TRUE(doc.Load(path, c.codePage));
        EXPECT_EQ(doc.CodePage(), c.readWith);
        // The text after the last ']' is the lyric of the last line; for the Chinese text it is
        // 你好，世界.
        const QString lastLine = c.text.section(u']', -1);
        ASSERT_GE(doc.LineCount(), 1);
        EXPECT_EQ(doc.Lines().back().text, lastLine);
        if (c.rewritten && c.text.startsWith(QLatin1String("[ti:"))) {
            EXPECT_EQ(doc.Title(), QString::fromUtf8("歌曲"));  // the mark did not hide the tag
        }

        if (!c.rewritten)
            continue;  // text read in the wrong encoding need not survive a save
        // Shift(1) marks the document modified, so Save writes it. The reload must report the same
        // code page, keep the text, move 1 s to 2 s, and keep the original mark or its absence.
        doc.Shift(1);
        doc.Save();
        CLrcDocument again;
        ASSERT_TRUE(again.Load(path, c.codePage));
        EXPECT_EQ(again.CodePage(), c.readWith);
        EXPECT_EQ(again.Lines().back().text, lastLine);
        EXPECT_DOUBLE_EQ(again.Lines().back().time, 2);
        EXPECT_EQ(ByteOrderMark(ReadFileBytes(path)), ByteOrderMark(c.bytes));
    }
}

// The lines are at 2, 4, 6, 6 and 10 s. Progress is (position − start) / duration; for example,
// 5.5 on b gives (5.5 − 4) / 2 = 0.75. Before a, the start is 0 and the duration is a's time. At
// exactly 2 s the document is still before a, with progress 1. At 6 s d is current, not c. For e,
// the duration 4 comes from the gap 10 − 6, and progress stays 0 even at 99.
TEST(LrcDocument, FindsTheLineOfAPosition) {
    QTemporaryDir dir;
    CLrcDocument doc;
    // An empty document has no current line and reports zero progress and duration.
    EXPECT_EQ(doc.SetPosition(3), -1);
    EXPECT_EQ(doc.GetLineProgress(), 0);
    EXPECT_EQ(doc.GetLineDuration(), 0);
    ASSERT_TRUE(LoadText(doc, dir,
                         "[00:02.00]a\n[00:04.00]b\n[00:06.00]c\n[00:06.00]d\n"
                         "[00:10.00]e\n"));
    const struct {
        double position;
        int index;
        double progress;
        double duration;
    } cases[] = {
        {0, -1, 0, 2},  // before the first line: 0 to the first time
        {2, -1, 1, 2},  // at the first time still before it
        {3, 0, 0.5, 2},
        {5.5, 1, 0.75, 2},  // runs up to the common time of c and d
        {6, 3, 0, 4},       // the first of two equal times is never current
        {8, 3, 0.5, 4},
        {10, 4, 0, 4},  // the last line: both starts equal, duration from the line before
        {99, 4, 0, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(doc.SetPosition(c.position), c.index);
        EXPECT_EQ(doc.CurrentIndex(), c.index);
        EXPECT_DOUBLE_EQ(doc.GetLineProgress(), c.progress);
        EXPECT_DOUBLE_EQ(doc.GetLineDuration(), c.duration);
    }
    // With b current at 5 s, GetLines(4) gives five slots, from one before a through d, and the
    // slot before the first line is empty. GetText(0) is the current line; a negative argument
    // gives the lines before it and a positive one the lines after, joined by the separator.
    doc.SetPosition(5);
    EXPECT_EQ(doc.GetLines(4), (QStringList{"", "a", "b", "c", "d"}));
    EXPECT_EQ(doc.GetText(0), "b");
    EXPECT_EQ(doc.GetText(-1, "|"), "a");
    EXPECT_EQ(doc.GetText(1, "|"), "c|d|e");
    // At 0 no line is current, so there is no current or earlier text and every line follows.
    doc.SetPosition(0);
    EXPECT_EQ(doc.GetText(0), "");
    EXPECT_EQ(doc.GetText(-1, "|"), "");
    EXPECT_EQ(doc.GetText(1, "|"), "a|b|c|d|e");
    // The full text ends every line, the last one included, with CRLF.
    EXPECT_EQ(doc.GetFullText(), "a\r\nb\r\nc\r\nd\r\ne\r\n");
    doc.Clear();
    EXPECT_EQ(doc.GetFullText(), "");
}

// The sweep is the swept pixel width divided by the line's width. Without word times it grows
// linearly over the line's span. With word times, each word sweeps its own width between its tag
// and the next one. The last word runs to the next line's time or to a closing tag.
TEST(LrcDocument, KaraokeSweepFollowsWordTimes) {
    QTemporaryDir dir;
    CLrcDocument doc;
    // Every character is 10 pixels wide: "Word by word" is 120 pixels.
    const auto width = [](int prefix) { return prefix * 10.0; };
    ASSERT_TRUE(LoadText(doc, dir,
                         "[00:10.00]plain line\n"
                         "[00:12.00]<00:12.00>Word <00:12.40>by <00:12.90>word\n"
                         "[00:14.00]Hi <00:14.50>you<00:15.00>\n"
                         "[00:16.00]end"));
    // The word tags must be gone from the text, so widths count only the 12 visible characters.
    ASSERT_EQ(doc.Lines()[1].text, "Word by word");
    // Traces: at 11.98 the plain line, running from 10 to 12 s, is 0.99 through. At 13.45, halfway
    // through "word" (12.9 to 14.0), the sweep is the 80 px of "Word by " plus 20 of its 40 px, so
    // 100 / 120. "Hi you" is 6 characters. "Hi " runs from 14.0 to 14.5, so 14.25 gives 15 / 60,
    // and "you" runs from 14.5 to 15.0, so 14.75 gives 45 / 60.
    const struct {
        double position;
        double sweep;
    } cases[] = {
        {10.0 + 2 * 0.99, 0.99},  // no word times: linear
        {12.0, 0},
        {12.2, 2.5 / 12},             // half of "Word "
        {12.4, 5.0 / 12},             // "by " starts
        {12.9 + 1.1 / 2, 10.0 / 12},  // half of "word", sung until the next line
        {14.25, 1.5 / 6},             // the text before the first word sweeps from the line start
        {14.75, 4.5 / 6},
        {15.5, 1},  // the closing tag ends the last word
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        doc.SetPosition(c.position);
        EXPECT_NEAR(doc.GetSweepProgress(width), c.sweep, 1e-9);
    }
}
