/*
 * Reads and writes tags, routing each file by the kind DetectFileKind reports. ASF, MIDI and
 * Monkey's Audio files go to the program's own parsers. WAVE files combine CWaveParser's length
 * with TagLib's reading of their INFO and ID3v2 chunks, and every other kind goes through TagLib's
 * FileRef. SetUpTagLib runs before each read or write, installing the resolver and the handlers
 * that send legacy 8-bit text through the ANSI code page. Copying keeps a field's earlier value
 * wherever a tag leaves that field empty, so later sources only fill in or override.
 */
#include "library/tagreader.h"

#include "library/apeparser.h"
#include "library/asfparser.h"
#include "library/filekind.h"
#include "library/midiparser.h"
#include "library/waveparser.h"
#include "net/cachescramble.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"

#include <QFile>

#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <memory>

namespace {

QString FromTagLib(const TagLib::String &text) {
    // to8Bit(true) yields UTF-8 bytes, which fromStdString decodes as UTF-8, so no characters are
    // lost either way.
    return QString::fromStdString(text.to8Bit(true));
}

TagLib::String ToTagLib(const QString &text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// Legacy 8-bit bytes up to the first NUL: UTF-8, the ANSI code page or
// Latin-1, whichever the bytes are.
QString DecodeLegacy(const TagLib::ByteVector &data) {
    QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
    // The text stops at the first NUL, because fixed-width legacy fields are padded with NULs
    // after the text.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return DecodeTagField(bytes, kCodePageAnsi);
}

class CAnsiId3v1Handler : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override {
        // ID3v1 fields have a fixed width, so padding blanks are trimmed off.
        return ToTagLib(DecodeLegacy(data).trimmed());
    }
    TagLib::ByteVector render(const TagLib::String &s) const override {
        // Rendering in the same ANSI code page lets parse read the written bytes back as the same
        // text.
        const QByteArray bytes = EncodeCodePage(FromTagLib(s), kCodePageAnsi);
        return TagLib::ByteVector(bytes.constData(), static_cast<unsigned>(bytes.size()));
    }
};

class CAnsiId3v2Handler : public TagLib::ID3v2::Latin1StringHandler {
public:
    // Only reading is overridden here; SetUpTagLib keeps written frames out of ISO-8859-1.
    TagLib::String parse(const TagLib::ByteVector &data) const override {
        return ToTagLib(DecodeLegacy(data));
    }
};

// RIFF INFO texts of WAVE files carry no encoding; Windows tools write them
// in the local code page, like ID3v1.
class CAnsiRiffInfoHandler : public TagLib::RIFF::Info::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override {
        return ToTagLib(DecodeLegacy(data).trimmed());
    }
    TagLib::ByteVector render(const TagLib::String &s) const override {
        const QByteArray bytes = EncodeCodePage(FromTagLib(s), kCodePageAnsi);
        return TagLib::ByteVector(bytes.constData(), static_cast<unsigned>(bytes.size()));
    }
};

template <class FileClass>
TagLib::File *OpenValid(TagLib::FileName name, bool readProperties,
                        TagLib::AudioProperties::ReadStyle style) {
    // When the class rejects the file, the unique_ptr deletes it and nullptr goes back to FileRef.
    std::unique_ptr<TagLib::File> file(new FileClass(name, readProperties, style));
    return file->isValid() ? file.release() : nullptr;
}

bool ReadWithOwnParser(int kind, const QString &path, TagInfo &info) {
    switch (kind) {
        case kFileKindAsf:
            // Each parser is a temporary that serves this one call.
            return CAsfParser(path).Read(info);
        case kFileKindWave:
            return CWaveParser(path).Read(info);
        case kFileKindMidi:
            return CMidiParser(path).Read(info);
        default:
            // Reached for kFileKindApe; ReadTagInfo passes only the four kinds handled in this
            // switch.
            return CApeParser(path).Read(info);
    }
}

// Copies the fields tag holds over those of info; empty ones leave info's.
void CopyTagFields(const TagLib::Tag &tag, TagInfo &info) {
    const auto text = [](QString &field, const TagLib::String &value) {
        if (!value.isEmpty())
            field = FromTagLib(value);
    };
    text(info.title, tag.title());
    text(info.artist, tag.artist());
    text(info.album, tag.album());
    text(info.comment, tag.comment());
    text(info.genre, tag.genre());
    // TagLib reports 0 for an unset year or track, so 0 never overwrites a value already in info.
    if (tag.year() != 0)
        info.year = tag.year();
    if (tag.track() != 0)
        info.track = tag.track();
}

// The disc number of a set, from the generic property names every TagLib
// format maps its own field to (ID3v2 "TPOS", Vorbis "DISCNUMBER", MP4
// "disk"); "1/2" gives 1.
unsigned DiscNumber(const TagLib::PropertyMap &properties) {
    const auto found = properties.find("DISCNUMBER");
    if (found == properties.end() || found->second.isEmpty())
        return 0;
    // Only the first value of the property counts; a value without leading digits gives 0.
    return LeadingUnsigned(FromTagLib(found->second.front()));
}

bool ReadWithTagLib(const QString &path, TagInfo &info) {
    const QByteArray name = QFile::encodeName(path);
    // Passing true also reads the audio properties, which fill the length and format fields below.
    const TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull())
        return false;
    bool copied = false;
    // An empty tag is skipped entirely, so the disc number is not read for it either.
    if (const TagLib::Tag *tag = ref.tag(); tag && !tag->isEmpty()) {
        CopyTagFields(*tag, info);
        info.disc = DiscNumber(ref.file()->properties());
        copied = true;
    }
    if (const TagLib::AudioProperties *props = ref.audioProperties()) {
        info.bitrate = props->bitrate();
        info.sampleRate = props->sampleRate();
        info.channels = props->channels();
        info.durationSec = props->lengthInSeconds();
        copied = true;
    }
    // True when either the tags or the properties were found; a file with properties but no tag
    // still counts.
    return copied;
}

// The tags of a WAVE file: its LIST/INFO chunk and its "id3 " (or "ID3 ")
// chunk, the ID3v2 values winning where both have one. The length comes
// from CWaveParser, not from here.
bool ReadWaveTags(const QString &path, TagInfo &info) {
    const QByteArray name = QFile::encodeName(path);
    // Audio properties are not read here, since the length comes from CWaveParser.
    const TagLib::RIFF::WAV::File file(name.constData(), false);
    if (!file.isValid())
        return false;
    bool copied = false;
    if (file.hasInfoTag()) {
        CopyTagFields(*file.InfoTag(), info);
        copied = true;
    }
    // ID3v2 is copied after INFO so that its non-empty fields replace INFO's values.
    if (file.hasID3v2Tag()) {
        CopyTagFields(*file.ID3v2Tag(), info);
        // Replaces any disc number in info, with 0 when the ID3v2 chunk has none.
        info.disc = DiscNumber(file.ID3v2Tag()->properties());
        copied = true;
    }
    return copied;
}

}  // namespace

TagLib::File *QvFileTypeResolver::createFile(TagLib::FileName fileName, bool readAudioProperties,
                                             TagLib::AudioProperties::ReadStyle style) const {
    // decodeName reverses the QFile::encodeName used when the path was handed to TagLib.
    switch (DetectFileKind(QFile::decodeName(static_cast<const char *>(fileName)))) {
        case kFileKindMpeg:
            return OpenValid<TagLib::MPEG::File>(fileName, readAudioProperties, style);
        case kFileKindFlac:
            return OpenValid<TagLib::FLAC::File>(fileName, readAudioProperties, style);
        case kFileKindOgg:
            return OpenValid<TagLib::Ogg::Vorbis::File>(fileName, readAudioProperties, style);
        case kFileKindTta:
            return OpenValid<TagLib::TrueAudio::File>(fileName, readAudioProperties, style);
        case kFileKindMpc:
            return OpenValid<TagLib::MPC::File>(fileName, readAudioProperties, style);
        case kFileKindWavPack:
            return OpenValid<TagLib::WavPack::File>(fileName, readAudioProperties, style);
        default:
            return nullptr;
    }
}

void SetUpTagLib() {
    // A function-local static is initialised once; a thread calling during initialisation waits
    // until it is done.
    static const bool done = [] {
        // The resolver and handlers are statics because TagLib keeps only pointers to them, which
        // must stay valid for the rest of the process.
        static const QvFileTypeResolver resolver;
        static const CAnsiId3v1Handler id3v1Handler;
        static const CAnsiId3v2Handler id3v2Handler;
        static const CAnsiRiffInfoHandler riffInfoHandler;
        TagLib::FileRef::addFileTypeResolver(&resolver);
        TagLib::ID3v1::Tag::setStringHandler(&id3v1Handler);
        TagLib::RIFF::Info::Tag::setStringHandler(&riffInfoHandler);
        TagLib::ID3v2::Tag::setLatin1StringHandler(&id3v2Handler);
        // Frames we write must not be stored as ISO-8859-1: those bytes are
        // read back through the ANSI code page above.
        TagLib::ID3v2::FrameFactory::instance()->setDefaultTextEncoding(TagLib::String::UTF16);
        return true;
    }();
    (void)done;
}

bool ReadTagInfo(const QString &path, TagInfo &info) {
    // A FIFO or device named like a music file would block or never end.
    if (IsScrambledCachePath(path) || !IsReadableRegularFile(path))
        return false;
    // Needed even for the own-parser kinds, since WAVE tags are read through TagLib.
    SetUpTagLib();
    const int kind = DetectFileKind(path);
    if (kind == kFileKindWave) {
        // The header is parsed into a saved result first, and ReadWaveTags stands on the left of
        // ||, so both always run. The result is true when either found something.
        const bool header = ReadWithOwnParser(kind, path, info);
        return ReadWaveTags(path, info) || header;
    }
    if (kind == kFileKindAsf || kind == kFileKindMidi || kind == kFileKindApe)
        return ReadWithOwnParser(kind, path, info);
    // Every other kind, including unknown ones, goes to FileRef, which may still recognise the
    // file by its own detection.
    return ReadWithTagLib(path, info);
}

bool WriteTagInfo(const QString &path, const TagInfo &info) {
    if (IsScrambledCachePath(path) || !IsReadableRegularFile(path))
        return false;
    SetUpTagLib();
    if (DetectFileKind(path) == kFileKindAsf)
        return CAsfParser(path).Write(info);
    const QByteArray name = QFile::encodeName(path);
    // Audio properties are not needed for writing.
    TagLib::FileRef ref(name.constData(), false);
    // A format without a tag gives a null tag, and nothing is written then.
    if (ref.isNull() || !ref.tag())
        return false;
    TagLib::Tag *tag = ref.tag();
    // Every field is written as info holds it, empty texts and zeros included. The disc number is
    // not written.
    tag->setTitle(ToTagLib(info.title));
    tag->setArtist(ToTagLib(info.artist));
    tag->setAlbum(ToTagLib(info.album));
    tag->setComment(ToTagLib(info.comment));
    tag->setGenre(ToTagLib(info.genre));
    tag->setYear(info.year);
    tag->setTrack(info.track);
    // The save result is the function's answer; the fields set above are not kept in the file when
    // it fails.
    return ref.save();
}
