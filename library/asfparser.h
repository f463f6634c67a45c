#pragma once
// CAsfParser: reads and writes the tags of ASF (Windows Media) files.
//
// Read: the play duration and maximum bitrate (bits per second) of the file
// properties object, title, author and description of the content
// description object, and album, year, genre and track of the extended
// content description object.
//
// Write: builds a new header with the content description (title, artist,
// comment; rights and rating kept) and the extended values "WM/AlbumTitle",
// "WM/Genre" and "WM/Year" replaced, writes it and the untouched rest of the
// file to a temporary file beside the original and renames that over the
// original. A failure at any point (full disk, crash) leaves the original
// file as it was.

#include "library/tagparserbase.h"

#include <QVector>

class CAsfParser : public CTagParserBase {
public:
    using CTagParserBase::CTagParserBase;
    bool Read(TagInfo &info) override;
    bool Write(const TagInfo &info) override;

private:
    // One object of the header, raw.
    struct HeaderObject {
        QByteArray guid;
        QByteArray bytes;  // the whole object, its 24-byte head included
    };
    struct Header {
        qint64 size = 0;  // bytes of the header object; the data follow
        QByteArray reserved;
        QVector<HeaderObject> objects;
    };
    Header ReadHeader();
    bool WriteFile(const TagInfo &info);
};
