/*
 * Provides the bounded file access that CTagParserBase subclasses build on. EnsureOpen opens the
 * path once and records its size. Every Seek, Skip and read checks its request against that
 * recorded size before touching the file, and throws CTagParserError on failure so that Guarded
 * can turn it into false. The Load helpers build integers byte by byte, so the result does not
 * depend on the host's byte order or alignment.
 */
#include "library/tagparserbase.h"
#include "platform/regularfile.h"

#include <QFileInfo>

CTagParserBase::CTagParserBase(const QString &path) : m_path(path), m_file(path) {}

CTagParserBase::~CTagParserBase() = default;

void CTagParserBase::Close() {
    m_file.close();
    // The size is recorded again by EnsureOpen when the file is next opened.
    m_size = 0;
}

bool CTagParserBase::Write(const TagInfo &) {
    return false;
}

bool CTagParserBase::OpenFile() {
    // Writers build a new copy beside the file and rename it over the
    // original, so the original is only read here; the folder and the file
    // must let the user replace it.
    const QFileInfo info(m_path);
    return EnsureOpen() && info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
}

bool CTagParserBase::EnsureOpen() {
    if (m_file.isOpen())
        return true;
    // A FIFO or device named like a music file would block or never end.
    if (!OpenRegularFile(m_file, m_path))
        return false;
    m_size = m_file.size();
    return true;
}

void CTagParserBase::Seek(qint64 position) {
    // Seeking exactly to m_size is allowed; a read from there then fails on the Remaining check.
    if (position < 0 || position > m_size || !m_file.seek(position))
        throw CTagParserError("seek outside the file");
}

void CTagParserBase::Skip(qint64 count) {
    // Comparing count with Remaining before adding keeps Position() + count from overflowing
    // qint64.
    if (count < 0 || count > Remaining())
        throw CTagParserError("skip beyond the end of the file");
    Seek(Position() + count);
}

void CTagParserBase::ReadExact(void *buffer, qint64 count) {
    // The length is checked before reading, so a damaged length field is refused without touching
    // the file. A read that still returns fewer bytes also throws.
    if (count < 0 || count > Remaining() ||
        m_file.read(static_cast<char *>(buffer), count) != count)
        throw CTagParserError("short read");
}

QByteArray CTagParserBase::ReadBytes(qint64 count) {
    if (count < 0 || count > Remaining())
        throw CTagParserError("length beyond the end of the file");
    // Allocation happens only after the length is known to fit in the file, so a huge length field
    // allocates nothing.
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    ReadExact(bytes.data(), count);
    return bytes;
}

quint16 CTagParserBase::ReadU16() {
    char b[2];
    ReadExact(b, 2);
    return LoadU16LE(b);
}

quint32 CTagParserBase::ReadU32() {
    char b[4];
    ReadExact(b, 4);
    return LoadU32LE(b);
}

quint64 CTagParserBase::ReadU64() {
    char b[8];
    ReadExact(b, 8);
    return LoadU64LE(b);
}

quint16 LoadU16LE(const char *p) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // Bytes are taken as unsigned so that 0xFF is not sign-extended; bytes 0x34 0x12 give 0x1234.
    return static_cast<quint16>(u[0] | (u[1] << 8));
}

quint32 LoadU32LE(const char *p) {
    // The low half comes first: bytes 01 00 02 00 give 0x00020001.
    return LoadU16LE(p) | (static_cast<quint32>(LoadU16LE(p + 2)) << 16);
}

quint64 LoadU64LE(const char *p) {
    return LoadU32LE(p) | (static_cast<quint64>(LoadU32LE(p + 4)) << 32);
}

quint16 LoadU16BE(const char *p) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<quint16>((u[0] << 8) | u[1]);
}

quint32 LoadU32BE(const char *p) {
    return (static_cast<quint32>(LoadU16BE(p)) << 16) | LoadU16BE(p + 2);
}
