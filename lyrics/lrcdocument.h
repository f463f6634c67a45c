#pragma once
// CLrcDocument: one time-synchronised lyric in memory, read from and written
// to LRC text. Lines are kept sorted by time; the displays call SetPosition
// with the play position before each drawing and ask for the current line,
// its neighbours and how far the current line has played.
//
// Enhanced LRC word times (`[00:12.00]<00:12.00>Word <00:12.40>by`) are
// kept per line: the word tags never appear in a line's text, the karaoke
// sweep follows them (GetSweepProgress), and Save writes them back.
//
// User-interface thread only (the window that owns it).

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// CodePage() of a file read as UTF-16 (its byte-order mark decided).
constexpr int kCodePageUtf16Le = 1200;
constexpr int kCodePageUtf16Be = 1201;

// One word of a line with word times: where it starts in the line's text.
struct LrcWord {
    double time = 0;  // seconds, the file's offset included
    int start = 0;    // index of the word's first character in LrcLine::text
    int length = 0;   // characters up to the next word (trailing space included)
};

struct LrcLine {
    double time = 0;             // seconds, the file's offset included
    QString text;                // tabs became four spaces; no word tags
    int sourceLine = 0;          // 0-based line of the file that produced it
    std::vector<LrcWord> words;  // empty: the line has no word times
};

class CLrcDocument {
public:
    CLrcDocument() = default;
    CLrcDocument(const CLrcDocument &) = delete;
    CLrcDocument &operator=(const CLrcDocument &) = delete;

    // Reads the file. codePage: 0 detects (a byte-order mark decides, valid
    // UTF-8 reads as UTF-8, else the configured legacy code page); 936, 950,
    // 949, 932 or 65001 force that encoding. False for an empty path or a
    // file that cannot be read or is empty; the document is then empty.
    bool Load(const QString &path, int codePage = 0);
    // Writes the document back to its path, in the encoding it was read
    // with, when modified and not empty. The old file stays whole until the
    // new text is safely written.
    void Save();
    void Clear();

    // The index of the line for the position, -1 before the first line.
    int SetPosition(double seconds);
    // How far the current line has played, 0 to 1 (linear in time).
    double GetLineProgress() const;
    double GetLineDuration() const;
    // n + 1 texts around the current line, which sits at place n / 2.
    QStringList GetLines(int n) const;
    // direction 0: the current line; < 0: the lines before it; > 0: the
    // lines after it, joined with separator.
    QString GetText(int direction, const QString &separator = QString()) const;
    void Shift(double seconds);
    const QString &GetFullText();

    // The karaoke sweep of the current line as a fraction (0 to 1) of its
    // text's width. prefixWidth(k) gives the drawn width of the first k
    // characters of the current line's text. Lines without word times sweep
    // linearly (GetLineProgress); with word times the sweep moves through
    // each word while that word is sung.
    double GetSweepProgress(const std::function<double(int prefixLength)> &prefixWidth) const;

    const QString &Title() const { return m_title; }
    const QString &Artist() const { return m_artist; }
    const QString &Album() const { return m_album; }
    const QString &By() const { return m_by; }
    const QString &Re() const { return m_re; }
    int Offset() const { return m_offset; }
    const QString &Path() const { return m_path; }
    int CodePage() const { return m_codePage; }  // the encoding the file was read with
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    const std::vector<LrcLine> &Lines() const { return m_lines; }
    int CurrentIndex() const { return m_current; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

private:
    QString m_title, m_artist, m_album, m_by, m_re;
    int m_offset = 0;
    QString m_path;
    int m_codePage = 0;
    std::vector<LrcLine> m_lines;
    int m_current = -1;
    double m_position = 0;
    double m_lineStart = 0;
    double m_nextLineStart = 0;
    bool m_modified = false;
    QString m_fullText;
    bool m_byteOrderMark = false;  // the file began with one; Save writes it back

    void ParseLine(const QString &line, int lineNumber);
    QByteArray SerializedText() const;
};
