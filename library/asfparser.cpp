/*
 * Reads and rewrites the tags of ASF files: title, artist and comment come from the content
 * description object, album, year, genre, track and disc from the extended content descriptors,
 * and duration and bitrate from the file properties object. ReadHeader loads every header object
 * into memory as raw bytes and checks each size against the header and the file. Read walks that
 * list of objects. WriteFile rebuilds the two tag objects, keeps every other object byte for byte,
 * patches the recorded file size, and streams the new header followed by the old data through
 * CAtomicFileWriter. Malformed input throws CTagParserError from the readers and helpers, and the
 * work runs inside Guarded.
 */
#include "library/asfparser.h"

#include "platform/atomicfile.h"

#include <array>
#include <climits>
#include <cstring>

namespace {

// These are the 16 identifier bytes of each object kind. Guid() wraps them with an explicit length
// because the arrays contain zero bytes that would end a C string early.
const char kHeaderGuid[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
const char kFilePropertiesGuid[] =
    "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
const char kContentDescriptionGuid[] =
    "\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
const char kExtendedContentGuid[] =
    "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50";

constexpr int kGuidSize = 16;
constexpr int kObjectHeadSize = 24;  // identifier and 64-bit size
// The header object opens with 16 identifier bytes, an 8-byte size, a 4-byte object count and 2
// reserved bytes, which makes 30.
constexpr int kHeaderHeadSize = 30;  // + object count and two reserved bytes
// Headers beyond this size (real ones hold a few pictures at most) are
// refused rather than read into memory.
constexpr qint64 kMaxHeaderSize = 64LL * 1024 * 1024;

// Extended content value types.
constexpr int kTypeString = 0;
// ValueNumber reads only these numeric types and strings; any other type reads as 0.
constexpr int kTypeDword = 3;
constexpr int kTypeQword = 4;
constexpr int kTypeWord = 5;

QByteArray Guid(const char *bytes) {
    return QByteArray(bytes, kGuidSize);
}

// Sequential reads from an object body held in memory; every read is checked
// against the body's size.
class CBodyReader {
public:
    // Every object is held with its 24-byte identifier and size in front, so reading starts by
    // default just past them.
    explicit CBodyReader(const QByteArray &body, int start = kObjectHeadSize)
        : m_body(body), m_pos(start) {}
    QByteArray Bytes(qint64 count) {
        // The check is written as count > size - pos so that pos + count cannot overflow. A
        // negative count is refused as well.
        if (count < 0 || count > m_body.size() - m_pos)
            throw CTagParserError("ASF object body too short");
        QByteArray bytes = m_body.mid(m_pos, count);
        m_pos += count;
        return bytes;
    }
    quint16 U16() { return LoadU16LE(Bytes(2).constData()); }
    quint32 U32() { return LoadU32LE(Bytes(4).constData()); }
    quint64 U64() { return LoadU64LE(Bytes(8).constData()); }

private:
    // The reader holds only a reference, so the array passed in must outlive it; every caller
    // passes bytes it owns for the whole parse.
    const QByteArray &m_body;
    qint64 m_pos;
};

// UTF-16LE bytes (an odd or zero length gives an empty text); the trailing
// terminator is dropped.
QString FromUtf16(const QByteArray &bytes) {
    // An odd length is refused as a whole rather than losing its last byte.
    if (bytes.isEmpty() || bytes.size() % 2 != 0)
        return {};
    QString text;
    text.reserve(bytes.size() / 2);
    // Each 16-bit unit becomes one QChar, so a surrogate pair stays as two units.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(LoadU16LE(bytes.constData() + i)));
    // Every trailing zero is dropped, not just one, so a field padded with two terminators still
    // reads cleanly.
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// UTF-16LE with a terminator; an empty text gives no bytes.
QByteArray ToUtf16(const QString &text) {
    QByteArray bytes;
    if (text.isEmpty())
        return bytes;
    // For example, "ab" gives 6 bytes: 'a',0,'b',0,0,0.
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text + QChar(0)) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

void AppendU16(QByteArray &out, quint32 value) {
    // The value is taken as 32 bits so callers can pass sizes unchecked. Anything over 16 bits
    // throws instead of being silently cut.
    if (value > 0xFFFF)
        throw CTagParserError("ASF field longer than 65535 bytes");
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void AppendU64(QByteArray &out, quint64 value) {
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Overwrites 8 bytes in place. The caller must make sure offset + 8 fits inside out.
void PutU64(QByteArray &out, int offset, quint64 value) {
    for (int i = 0; i < 8; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An object made of an identifier and a body.
QByteArray MakeObject(const QByteArray &guid, const QByteArray &body) {
    QByteArray object = guid;
    // The size counts the 24-byte head as well, so a 10-byte body gives a size of 34.
    AppendU64(object, quint64(kObjectHeadSize + body.size()));
    return object + body;
}

// Decimal text or a numeric value of an extended content descriptor.
unsigned ValueNumber(int type, const QByteArray &value) {
    // A QWORD keeps only the low bits that fit in unsigned, and a string goes through
    // LeadingUnsigned.
    switch (type) {
        case kTypeString:
            return LeadingUnsigned(FromUtf16(value));
        case kTypeWord:
            return value.size() >= 2 ? LoadU16LE(value.constData()) : 0;
        case kTypeDword:
            return value.size() >= 4 ? LoadU32LE(value.constData()) : 0;
        case kTypeQword:
            return value.size() >= 8 ? static_cast<unsigned>(LoadU64LE(value.constData())) : 0;
        default:
            return 0;
    }
}

// The five texts of the content description object, in file order.
struct ContentDescription {
    std::array<QByteArray, 5> texts;  // title, author, rights, description, rating (UTF-16LE)
};

// The body holds five 16-bit lengths, then the five texts back to back. A length that runs past
// the body throws.
ContentDescription ParseContentDescription(const QByteArray &object) {
    CBodyReader body(object);
    quint16 lengths[5];
    for (quint16 &length : lengths)
        length = body.U16();
    ContentDescription cd;
    for (int i = 0; i < 5; ++i)
        cd.texts[i] = body.Bytes(lengths[i]);
    return cd;
}

// Lengths come first and then the texts, mirroring the parse. A text over 65535 bytes throws.
QByteArray BuildContentDescription(const ContentDescription &cd) {
    QByteArray body;
    for (const QByteArray &text : cd.texts)
        AppendU16(body, quint32(text.size()));
    for (const QByteArray &text : cd.texts)
        body += text;
    return MakeObject(Guid(kContentDescriptionGuid), body);
}

struct Descriptor {
    QString name;
    // Descriptors that are not changed are written back from raw, so value types the parser does
    // not read survive unchanged.
    QByteArray raw;  // the whole descriptor as stored
    int type = 0;
    QByteArray value;
};

// The body holds a 16-bit count, then for each descriptor: name length, name, type, value length
// and value. raw is rebuilt from these parts in the same order, so it equals the stored bytes.
QVector<Descriptor> ParseExtendedContent(const QByteArray &object) {
    CBodyReader body(object);
    const int count = body.U16();
    QVector<Descriptor> list;
    for (int i = 0; i < count; ++i) {
        Descriptor d;
        const QByteArray nameBytes = body.Bytes(body.U16());
        d.name = FromUtf16(nameBytes);
        d.type = body.U16();
        d.value = body.Bytes(body.U16());
        QByteArray raw;
        AppendU16(raw, quint32(nameBytes.size()));
        raw += nameBytes;
        AppendU16(raw, quint32(d.type));
        AppendU16(raw, quint32(d.value.size()));
        d.raw = raw + d.value;
        list.append(d);
    }
    return list;
}

// The layout matches what ParseExtendedContent rebuilds. The name is stored with its terminator
// from ToUtf16.
Descriptor StringDescriptor(const QString &name, const QString &value) {
    Descriptor d;
    d.name = name;
    d.type = kTypeString;
    d.value = ToUtf16(value);
    const QByteArray nameBytes = ToUtf16(name);
    AppendU16(d.raw, quint32(nameBytes.size()));
    d.raw += nameBytes;
    AppendU16(d.raw, kTypeString);
    AppendU16(d.raw, quint32(d.value.size()));
    d.raw += d.value;
    return d;
}

// Replaces (or appends) the named string value; an empty value removes it.
void SetDescriptor(QVector<Descriptor> &list, const QString &name, const QString &value) {
    // Names match case-insensitively. The first match is replaced in place and later matches are
    // removed. For example, [WM/Genre, X, wm/genre] set to "Rock" gives [WM/Genre=Rock, X].
    bool placed = false;
    for (int i = 0; i < list.size();) {
        if (list[i].name.compare(name, Qt::CaseInsensitive) != 0) {
            ++i;
        } else if (placed || value.isEmpty()) {
            list.removeAt(i);
        } else {
            list[i] = StringDescriptor(name, value);
            placed = true;
            ++i;
        }
    }
    if (!placed && !value.isEmpty())
        list.append(StringDescriptor(name, value));
}

QByteArray BuildExtendedContent(const QVector<Descriptor> &list) {
    QByteArray body;
    // The count is 16 bits, so more than 65535 descriptors throws.
    AppendU16(body, quint32(list.size()));
    for (const Descriptor &d : list)
        body += d.raw;
    return MakeObject(Guid(kExtendedContentGuid), body);
}

}  // namespace

CAsfParser::Header CAsfParser::ReadHeader() {
    char head[kHeaderHeadSize];
    Seek(0);
    ReadExact(head, sizeof head);
    if (std::memcmp(head, kHeaderGuid, kGuidSize) != 0)
        throw CTagParserError("not an ASF file");
    Header header;
    const quint64 size = LoadU64LE(head + 16);
    const quint32 count = LoadU32LE(head + 24);
    // The header must hold at least its 30-byte head, lie within the file, and stay under
    // kMaxHeaderSize.
    if (size < quint64(kHeaderHeadSize) || size > quint64(FileSize()) ||
        size > quint64(kMaxHeaderSize))
        throw CTagParserError("ASF header size out of range");
    header.size = qint64(size);
    header.reserved = QByteArray(head + 28, 2);
    // Each object needs at least 24 bytes, so a 126-byte header allows at most (126-30)/24 = 4
    // objects.
    if (count > (size - kHeaderHeadSize) / kObjectHeadSize)
        throw CTagParserError("more ASF header objects than the header can hold");

    for (quint32 i = 0; i < count; ++i) {
        char objectHead[kObjectHeadSize];
        // Objects follow one another from offset 30. Each size is checked against what is left of
        // the header from that object's start, so no object runs past header.size.
        const qint64 start = Position();
        ReadExact(objectHead, sizeof objectHead);
        const quint64 objectSize = LoadU64LE(objectHead + kGuidSize);
        if (objectSize < quint64(kObjectHeadSize) || objectSize > quint64(header.size - start))
            throw CTagParserError("ASF object size out of range");
        HeaderObject object;
        object.guid = QByteArray(objectHead, kGuidSize);
        // The 24-byte head is kept with the body so that untouched objects can be written back
        // unchanged.
        object.bytes = QByteArray(objectHead, kObjectHeadSize) +
                       ReadBytes(qint64(objectSize) - kObjectHeadSize);
        header.objects.append(object);
    }
    return header;
}

bool CAsfParser::Read(TagInfo &info) {
    if (!EnsureOpen())
        return false;
    return Guarded([&] {
        const Header header = ReadHeader();
        // A later object of a kind already seen overwrites the fields filled by an earlier one.
        for (const HeaderObject &object : header.objects) {
            if (object.guid == Guid(kFilePropertiesGuid)) {
                // File id, file size, creation date, packet count, play
                // duration, send duration, preroll, flags, packet sizes,
                // maximum bitrate.
                CBodyReader body(object.bytes);
                // This skips the file id (16 bytes), file size (8), creation date (8) and packet
                // count (8).
                body.Bytes(40);
                const quint64 playDuration = body.U64();  // 100 ns units
                body.U64();
                const quint64 prerollMs = body.U64();
                // This skips the flags and the minimum and maximum packet sizes, 4 bytes each.
                body.Bytes(12);
                const quint32 maxBitrate = body.U32();
                // The play duration includes the preroll; without it a file
                // reads several seconds longer than it plays.
                const quint64 durationMs = playDuration / 10000;
                // For example, 1,830,000,000 units give 183000 ms; minus a 3000 ms preroll that is
                // 180000 ms, or 180 s.
                const quint64 playSec =
                    (durationMs > prerollMs ? durationMs - prerollMs : 0) / 1000;
                info.durationSec = static_cast<int>(qMin<quint64>(playSec, quint64(INT_MAX)));
                info.bitrate = static_cast<int>(qMin<quint32>(maxBitrate, INT_MAX));
            } else if (object.guid == Guid(kContentDescriptionGuid)) {
                const ContentDescription cd = ParseContentDescription(object.bytes);
                info.title = FromUtf16(cd.texts[0]);
                info.artist = FromUtf16(cd.texts[1]);
                info.comment = FromUtf16(cd.texts[3]);
            } else if (object.guid == Guid(kExtendedContentGuid)) {
                for (const Descriptor &d : ParseExtendedContent(object.bytes)) {
                    // These names are compared exactly, with case, unlike the case-insensitive
                    // match in SetDescriptor.
                    if (d.name == QLatin1String("WM/AlbumTitle"))
                        info.album = FromUtf16(d.value);
                    else if (d.name == QLatin1String("WM/Year"))
                        info.year = ValueNumber(d.type, d.value);
                    else if (d.name == QLatin1String("WM/Genre"))
                        info.genre = FromUtf16(d.value);
                    else if (d.name == QLatin1String("WM/Track") ||
                             d.name == QLatin1String("WM/TrackNumber"))
                        info.track = ValueNumber(d.type, d.value);
                    else if (d.name == QLatin1String("WM/PartOfSet"))
                        info.disc = ValueNumber(d.type, d.value);  // "1/2" is disc 1
                }
            }
        }
        return true;
    });
}

bool CAsfParser::Write(const TagInfo &info) {
    // OpenFile is used here rather than EnsureOpen. The file is closed again whether or not the
    // write succeeded.
    if (!OpenFile())
        return false;
    const bool ok = Guarded([&] { return WriteFile(info); });
    Close();
    return ok;
}

bool CAsfParser::WriteFile(const TagInfo &info) {
    Header header = ReadHeader();

    // The new content description keeps the rights text and the rating.
    ContentDescription cd;
    QVector<Descriptor> descriptors;
    int cdIndex = -1;
    int ecdIndex = -1;
    int filePropertiesIndex = -1;
    // Only the first object of each kind is used; later duplicates are written back as they were.
    for (int i = 0; i < header.objects.size(); ++i) {
        const QByteArray &guid = header.objects[i].guid;
        if (guid == Guid(kContentDescriptionGuid) && cdIndex < 0) {
            cd = ParseContentDescription(header.objects[i].bytes);
            cdIndex = i;
        } else if (guid == Guid(kExtendedContentGuid) && ecdIndex < 0) {
            descriptors = ParseExtendedContent(header.objects[i].bytes);
            ecdIndex = i;
        } else if (guid == Guid(kFilePropertiesGuid) && filePropertiesIndex < 0) {
            filePropertiesIndex = i;
        }
    }
    // texts[2] and texts[4] keep the file's rights and rating, or stay empty when the file had no
    // content description.
    cd.texts[0] = ToUtf16(info.title);
    cd.texts[1] = ToUtf16(info.artist);
    cd.texts[3] = ToUtf16(info.comment);
    SetDescriptor(descriptors, QStringLiteral("WM/AlbumTitle"), info.album);
    SetDescriptor(descriptors, QStringLiteral("WM/Genre"), info.genre);
    // A year of 0 or less removes WM/Year.
    SetDescriptor(descriptors, QStringLiteral("WM/Year"),
                  info.year > 0 ? QString::number(info.year) : QString());

    const HeaderObject cdObject{Guid(kContentDescriptionGuid), BuildContentDescription(cd)};
    const HeaderObject ecdObject{Guid(kExtendedContentGuid), BuildExtendedContent(descriptors)};
    // Existing objects are replaced at their own index to keep the object order; missing ones are
    // appended at the end.
    if (cdIndex >= 0)
        header.objects[cdIndex] = cdObject;
    else
        header.objects.append(cdObject);
    if (ecdIndex >= 0)
        header.objects[ecdIndex] = ecdObject;
    else
        header.objects.append(ecdObject);

    // The new header size is 30 plus the full size of every object.
    qint64 newHeaderSize = kHeaderHeadSize;
    for (const HeaderObject &object : header.objects)
        newHeaderSize += object.bytes.size();
    // This is everything after the old header, which is copied unchanged.
    const qint64 dataSize = FileSize() - header.size;
    // The file properties object records the size of the whole file.
    if (filePropertiesIndex >= 0 && header.objects[filePropertiesIndex].bytes.size() >= 48)
        PutU64(header.objects[filePropertiesIndex].bytes, 40, quint64(newHeaderSize + dataSize));

    QByteArray out = Guid(kHeaderGuid);
    AppendU64(out, quint64(newHeaderSize));
    const quint32 count = quint32(header.objects.size());
    // The object count is stored as 32 bits, little-endian.
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((count >> (8 * i)) & 0xFF));
    out += header.reserved;
    for (const HeaderObject &object : header.objects)
        out += object.bytes;

    CAtomicFileWriter writer(m_path);
    if (!writer.Write(out))
        return false;
    Seek(header.size);
    // The data is copied in 64 KiB chunks from the end of the old header to the end of the file.
    QByteArray block(qsizetype{64} * 1024, Qt::Uninitialized);
    while (Remaining() > 0) {
        const qint64 n = qMin<qint64>(block.size(), Remaining());
        ReadExact(block.data(), n);
        if (!writer.Write(block.constData(), n))
            return false;
    }
    // Commit is reached only after the header and all data were written; every earlier return
    // skips it.
    return writer.Commit();
}
