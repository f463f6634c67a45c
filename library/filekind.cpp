/*
 * Classifies files by extension and by content. Static extension tables feed the Is... tests and
 * the file-dialog filters. DetectFileKind reads a file's first 16 bytes, unscrambled for scrambled
 * cache paths, and matches them against known magic numbers. It looks past a leading ID3v2 tag and
 * falls back to an extension table when nothing matches. Every extension test compares
 * FileExtension's lower-case, dotted result with table entries exactly, so entries must be lower
 * case and start with a dot.
 */
#include "library/filekind.h"
#include "platform/regularfile.h"

#include "library/taginfo.h"
#include "net/cachescramble.h"

#include <QFile>

#include <cstring>

const char kLyricExtension[] = ".lrc";

// Every type the engine plays: the ones it has its own graphs for, and the
// ones its general FFmpeg source decodes (Ogg, Opus, AAC, AIFF, tracker
// modules...).
const QStringList &PlayableExtensions() {
    // This order is the order of the patterns in the open-file dialog's music filter.
    static const QStringList list = {
        ".mp3", ".wma", ".asf", ".ape",  ".cue", ".flac", ".tta", ".wv",  ".wav",  ".mid",  ".midi",
        ".mp2", ".ogg", ".oga", ".opus", ".m4a", ".m4b",  ".aac", ".aif", ".aiff", ".aifc", ".mpc",
        ".ac3", ".mka", ".caf", ".au",   ".dsf", ".mod",  ".xm",  ".it",  ".s3m"};
    return list;
}

const QVector<FileTypeDescription> &FileTypeDescriptions() {
    // Extensions here carry no dot, and each row groups the extensions shown under one
    // description.
    static const QVector<FileTypeDescription> list = {
        {{"mp3"}, QStringLiteral("MP3 音频文件(mp3)")},
        {{"wma", "asf"}, QStringLiteral("Windows Media 音频文件(wma;asf)")},
        {{"ape"}, QStringLiteral("Monkey's Audio 音频文件(ape)")},
        {{"cue"}, QStringLiteral("CUE 索引文件(cue)")},
        {{"flac"}, QStringLiteral("FLAC 音频文件(flac)")},
        {{"tta"}, QStringLiteral("True Audio 音频文件(tta)")},
        {{"wv"}, QStringLiteral("WavPack 音频文件(wv)")},
        {{"wav"}, QStringLiteral("Wave 音频文件(wav)")},
        {{"mid", "midi"}, QStringLiteral("MIDI 音乐文件(mid;midi)")},
        {{"ogg", "oga", "opus"}, QStringLiteral("Ogg 音频文件(ogg;oga;opus)")},
        {{"m4a", "m4b", "aac"}, QStringLiteral("AAC 音频文件(m4a;m4b;aac)")},
        {{"aif", "aiff", "aifc"}, QStringLiteral("AIFF 音频文件(aif;aiff;aifc)")},
        {{"mpc"}, QStringLiteral("Musepack 音频文件(mpc)")},
        {{"mp2", "ac3", "mka", "caf", "au", "dsf"},
         QStringLiteral("其他音频文件(mp2;ac3;mka;caf;au;dsf)")},
        {{"mod", "xm", "it", "s3m"}, QStringLiteral("音轨模块文件(mod;xm;it;s3m)")},
    };
    return list;
}

QStringList OpenFileDialogFilters() {
    // Each dotted extension becomes a wildcard, so .mp3 gives *.mp3, and the patterns are joined
    // by blanks: "*.mp3 *.wma ...".
    const auto patterns = [](const QStringList &extensions) {
        QStringList out;
        for (const QString &extension : extensions)
            out << QLatin1Char('*') + extension;
        return out.join(QLatin1Char(' '));
    };
    return {QStringLiteral("音乐文件 (%1)").arg(patterns(PlayableExtensions())),
            QStringLiteral("播放列表 (%1)").arg(patterns(PlaylistExtensions())),
            QStringLiteral("所有文件 (*)")};
}

const QStringList &TagWritableExtensions() {
    static const QStringList list = {".mp3", ".wma", ".asf", ".flac", ".tta", ".wv"};
    return list;
}

const QStringList &PlaylistExtensions() {
    static const QStringList list = {".wpl", ".m3u", ".m3u8", ".qvpl"};
    return list;
}

QString FileExtension(const QString &path) {
    // Both slash kinds end the folder part, so a dot in a folder name is not taken.
    // "C:\music.old\track" gives empty and "a/Song.MP3" gives .mp3.
    const int slash = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const int dot = path.lastIndexOf('.');
    if (dot <= slash)
        return {};
    return path.mid(dot).toLower();
}

bool HasExtension(const QString &path, const QStringList &extensions) {
    const QString ext = FileExtension(path);
    // An empty extension matches no table.
    return !ext.isEmpty() && extensions.contains(ext);
}

bool IsPlayableFile(const QString &path) {
    return HasExtension(path, PlayableExtensions());
}
bool IsTagWritableFile(const QString &path) {
    return HasExtension(path, TagWritableExtensions());
}
bool IsPlaylistFile(const QString &path) {
    return HasExtension(path, PlaylistExtensions());
}
bool IsCueSheet(const QString &path) {
    return FileExtension(path) == QLatin1String(".cue");
}

bool IsCachedTrack(const QString &path) {
    const QString ext = FileExtension(path);
    return ext == QLatin1String(".idx") || ext == QLatin1String(".seg");
}

namespace {

// The identifier of the ASF header object.
const unsigned char kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

int KindByContent(const unsigned char *head) {
    // Compares as many bytes as the magic string has, and each of these magics fits within the 16
    // bytes read.
    const auto starts = [head](const char *magic) {
        return std::memcmp(head, magic, std::strlen(magic)) == 0;
    };
    // A first byte of 0xFF is taken as an MPEG frame sync and "ID3" as an ID3v2 tag. Both are
    // tested first, so a file starting with either is MPEG here whatever follows.
    if (head[0] == 0xFF || starts("ID3"))
        return kFileKindMpeg;
    // The ASF header object identifier is compared over all 16 bytes.
    if (std::memcmp(head, kAsfHeaderGuid, 16) == 0)
        return kFileKindAsf;
    if (starts("RIFF"))
        return kFileKindWave;  // with or without "WAVE" at 8
    if (starts("MThd"))
        return kFileKindMidi;
    if (starts("MAC "))
        return kFileKindApe;
    if (starts("fLaC"))
        return kFileKindFlac;
    if (starts("OggS"))
        return kFileKindOgg;
    if (starts("TTA"))
        return kFileKindTta;
    if (starts("MP+"))
        return kFileKindMpc;
    if (starts("wvpk"))
        return kFileKindWavPack;
    return kFileKindUnknown;
}

int KindByExtension(const QString &path) {
    const QString ext = FileExtension(path);
    static const struct {
        const char *ext;
        int kind;
    } table[] = {{".mp3", kFileKindMpeg}, {".wma", kFileKindAsf},   {".wmv", kFileKindAsf},
                 {".wav", kFileKindWave}, {".mid", kFileKindMidi},  {".midi", kFileKindMidi},
                 {".ape", kFileKindApe},  {".flac", kFileKindFlac}, {".ogg", kFileKindOgg},
                 {".oga", kFileKindOgg},  {".opus", kFileKindOgg},  {".tta", kFileKindTta},
                 {".mpc", kFileKindMpc},  {".wv", kFileKindWavPack}};
    // Used only when the content gives no answer. A missing or unlisted extension gives
    // kFileKindUnknown.
    for (const auto &row : table)
        if (ext == QLatin1String(row.ext))
            return row.kind;
    return kFileKindUnknown;
}

}  // namespace

namespace {

// Reads 16 bytes at offset, unscrambled for a cache file.
bool ReadHead(QFile &file, qint64 offset, bool scrambled, unsigned char *head) {
    // A failed seek, or a file shorter than offset plus 16 bytes, gives false.
    if (!file.seek(offset) || file.read(reinterpret_cast<char *>(head), 16) != 16)
        return false;
    if (scrambled)
        UnscrambleCacheBytes(head, 16, offset);
    return true;
}

// FLAC, TrueAudio, Monkey's Audio and WavPack files may start with an ID3v2
// tag too: the kind is then decided by what follows the tag, and only
// audio that has no other magic there counts as MPEG.
int KindAfterId3v2(QFile &file, bool scrambled, const unsigned char *head) {
    // The ID3v2 size is stored in bytes 6 to 9 as four 7-bit groups, with each byte's high bit
    // masked off. Bytes 00 00 02 01 give (2 << 7) | 1 = 257. The size excludes the 10-byte header,
    // so the audio starts at 10 + 257 = 267.
    const qint64 tagSize = (qint64(head[6] & 0x7F) << 21) | ((head[7] & 0x7F) << 14) |
                           ((head[8] & 0x7F) << 7) | (head[9] & 0x7F);
    // Flag bit 0x10 in byte 5 marks a 10-byte footer after the tag, which is skipped too.
    const qint64 footer = (head[5] & 0x10) ? 10 : 0;
    unsigned char next[16];
    // When the bytes after the tag cannot be read, the file stays MPEG.
    if (!ReadHead(file, 10 + tagSize + footer, scrambled, next))
        return kFileKindMpeg;
    const int kind = KindByContent(next);
    // Only an APE, FLAC, TTA, Musepack or WavPack magic after the tag is kept. An unknown, ASF,
    // Wave, MIDI or Ogg result there leaves the file MPEG.
    return kind == kFileKindUnknown || kind == kFileKindAsf || kind == kFileKindWave ||
                   kind == kFileKindMidi || kind == kFileKindOgg
               ? kFileKindMpeg
               : kind;
}

}  // namespace

int DetectFileKind(const QString &path) {
    unsigned char head[16];
    QFile file;
    const bool scrambled = IsScrambledCachePath(path);
    if (OpenRegularFile(file, path) && ReadHead(file, 0, scrambled, head)) {
        const int kind = KindByContent(head);
        // Only a file starting with "ID3" is looked at further; one starting with an 0xFF byte
        // stays MPEG.
        if (kind == kFileKindMpeg && std::memcmp(head, "ID3", 3) == 0)
            return KindAfterId3v2(file, scrambled, head);
        if (kind != kFileKindUnknown)
            return kind;
    }
    // Reached when the file cannot be opened or read, or when its head matches no magic.
    return KindByExtension(path);
}

QString MakeFileDialogFilter(const QString &description, const QStringList &extensions) {
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << (ext.startsWith('.') ? "*" + ext : "*." + ext);
    const QString list = patterns.join(';');
    return description + " (" + list + ")|" + list + QStringLiteral("|所有文件 (*.*)|*.*||");
}
