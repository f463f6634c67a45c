#pragma once
// Reading and writing the tags and audio properties of audio files.
//
// ASF, WAVE, MIDI and Monkey's Audio files go through the program's own
// parsers (the tags of a WAVE file, in its LIST/INFO and "id3 " chunks,
// through TagLib); every other kind through TagLib, whose file class is
// chosen by QvFileTypeResolver from the file's content. Texts that a file
// stores in its 8-bit legacy form (ID3v1 fields, ISO-8859-1 ID3v2 frames
// and RIFF INFO texts) are decoded with the system ANSI code page, so tags
// written by Windows tools in the local encoding read correctly; the Unicode
// forms are read as they are.
//
// All functions may be called from any thread; TagLib is set up once, on
// first use, under a static initialiser.

#include "library/taginfo.h"

#include <QString>

#include <taglib/fileref.h>

// Reads the tags and properties of the file at path. False for an empty
// path, a cached ".idx" track, or a file nothing could be read from;
// partially read values stay in info.
bool ReadTagInfo(const QString &path, TagInfo &info);

// Writes title, artist, album, comment, genre, year and track (ASF files:
// the fields CAsfParser writes). False on any failure.
bool WriteTagInfo(const QString &path, const TagInfo &info);

// Chooses TagLib's file class by DetectFileKind: MPEG, FLAC, Ogg Vorbis,
// TrueAudio, Musepack and WavPack; nothing for other kinds (or a file the
// chosen class cannot parse), leaving TagLib its own choice.
class QvFileTypeResolver : public TagLib::FileRef::FileTypeResolver {
public:
    TagLib::File *createFile(TagLib::FileName fileName, bool readAudioProperties,
                             TagLib::AudioProperties::ReadStyle style) const override;
};

// Registers QvFileTypeResolver and the code-page text handlers with TagLib
// (once per process; later calls do nothing).
void SetUpTagLib();
