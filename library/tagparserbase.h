#pragma once
// CTagParserBase: the base of the program's own tag parsers for the formats
// that are not read through TagLib (ASF, WAVE, MIDI, Monkey's Audio).
//
// A parser serves one file path for one call and is used by one thread.
// Every length a parser reads from the file is checked against the bytes the
// file really has before anything is allocated or skipped: a short read, a
// seek outside the file or a length beyond the end raises CTagParserError
// inside the parser, and Read/Write turn it into false. Values read before
// the failure stay in the record.

#include "library/taginfo.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <stdexcept>

class CTagParserError : public std::runtime_error {
public:
    explicit CTagParserError(const char *what) : std::runtime_error(what) {}
};

class CTagParserBase {
public:
    explicit CTagParserBase(const QString &path);
    virtual ~CTagParserBase();
    CTagParserBase(const CTagParserBase &) = delete;
    CTagParserBase &operator=(const CTagParserBase &) = delete;

    virtual void Close();
    // Reads the file's tags and properties into info. Opens the file for
    // reading when it is not open yet.
    virtual bool Read(TagInfo &info) = 0;
    // Writes the record's tags into the file. Only the ASF parser writes;
    // the others answer false.
    virtual bool Write(const TagInfo &info);
    // Opens the file for a later Write: false when it cannot be read or the
    // user may not replace it.
    virtual bool OpenFile();

    const QString &Path() const { return m_path; }

protected:
    // Opens for reading when not open; false when the file cannot be opened.
    bool EnsureOpen();

    qint64 FileSize() const { return m_size; }
    qint64 Position() const { return m_file.pos(); }
    qint64 Remaining() const { return m_size - m_file.pos(); }

    // Bounded reads and seeks; each throws CTagParserError on failure.
    void Seek(qint64 position);
    void Skip(qint64 count);
    void ReadExact(void *buffer, qint64 count);
    QByteArray ReadBytes(qint64 count);
    quint16 ReadU16();  // little-endian
    quint32 ReadU32();
    quint64 ReadU64();

    // Runs body, turning a CTagParserError into false.
    template <class Body>
    static bool Guarded(Body &&body) {
        try {
            return body();
        } catch (const CTagParserError &) {
            return false;
        }
    }

    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
};

// Little- and big-endian integers from memory the caller has bounds-checked.
quint16 LoadU16LE(const char *p);
quint32 LoadU32LE(const char *p);
quint64 LoadU64LE(const char *p);
quint16 LoadU16BE(const char *p);
quint32 LoadU32BE(const char *p);
