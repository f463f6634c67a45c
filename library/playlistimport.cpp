/*
 * Imports play lists in M3U, WPL and QVPL form into play-list items. Each parser reads a
 * size-bounded file, resolves every listed path against the list's folder and hands it to the base
 * class, which drops files that are not playable and expands a cue sheet into one item per track.
 * ImportPlaylistFile picks the parser by extension. It appends to the caller's items only when the
 * whole list parsed.
 */
#include "library/playlistimport.h"
#include "platform/regularfile.h"

#include "library/cuesheet.h"
#include "library/filekind.h"
#include "platform/codepage.h"
#include "xml/xmlparser.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Play lists are text of a few hundred kilobytes at most.
constexpr qint64 kMaxListBytes = 16LL * 1024 * 1024;

}  // namespace

// The entry text joined to the list's folder is used when it names an existing file. Otherwise the
// text is kept as written, with backslashes turned into slashes so that Windows-style lists still
// give a usable path.
QString ResolveEntryPath(const QString &folder, const QString &entryText) {
    QString joined = JoinListPath(folder, entryText);
    if (QFileInfo(joined).isFile())
        return joined;
    QString asWritten = entryText;
    asWritten.replace('\\', '/');
    return asWritten;
}

QVector<PlaylistItem> CueSheetItems(const QString &sheetPath, int cueTrack) {
    QVector<PlaylistItem> items;
    CueSheet sheet;
    if (!ReadCueSheet(sheetPath, sheet))
        return items;
    // Tracks count from 1. A cueTrack of 0 takes every track and any other value only that one, so
    // 3 on a two-track sheet gives nothing.
    for (int n = 1; n <= sheet.tracks.size(); ++n) {
        if (cueTrack == 0 || cueTrack == n)
            items.append(PlaylistItem{sheetPath, n, sheet.tracks[n - 1]});
    }
    return items;
}

void CPlaylistParserBase::AddEntry(const QString &path, int cueTrack,
                                   QVector<PlaylistItem> &items) const {
    if (!IsPlayableFile(path))
        return;
    if (IsCueSheet(path))
        items += CueSheetItems(path, cueTrack);
    else
        items.append(PlaylistItem{path, 0, TagInfo()});
}

// M3U and WPL lists may name one cue sheet several times. It is expanded only the first time this
// parser meets it, while plain files may repeat.
void CPlaylistParserBase::AddEntryOnce(const QString &path, QVector<PlaylistItem> &items) {
    if (IsCueSheet(path)) {
        if (m_seenCueSheets.contains(path))
            return;
        m_seenCueSheets.insert(path);
    }
    AddEntry(path, 0, items);
}

bool CM3UListParser::Parse(QVector<PlaylistItem> &items) {
    std::optional<QByteArray> read = ReadRegularFile(m_path, kMaxListBytes);
    if (!read)
        return false;
    // UTF-8 (with or without a byte-order mark) or UTF-16 when the bytes
    // say so; lists written on Windows machines in their legacy code page.
    const QString text = DecodeLegacyText(*read);
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Lines starting with "#EXT" in any letter case, such as "#EXTINF", carry list metadata
        // rather than paths.
        if (line.isEmpty() || line.left(4).toUpper() == QLatin1String("#EXT"))
            continue;
        AddEntryOnce(ResolveEntryPath(m_folder, line), items);
    }
    return true;
}

bool CWPLListParser::Parse(QVector<PlaylistItem> &items) {
    CXmlParser xml;
    const std::optional<QByteArray> bytes = ReadRegularFile(m_path, kMaxListBytes);
    if (!bytes || !xml.LoadBytes(*bytes))
        return false;
    const XmlNodeListPtr media = xml.SelectNodes(QStringLiteral("//seq/media"));
    for (int i = 0; media && i < media->length(); ++i) {
        const QString src =
            CXmlParser::GetAttribute(media->item(i), QStringLiteral("src")).trimmed();
        AddEntryOnce(ResolveEntryPath(m_folder, src), items);
    }
    return true;
}

bool CQVPLListParser::Parse(QVector<PlaylistItem> &items) {
    CXmlParser xml;
    const std::optional<QByteArray> bytes = ReadRegularFile(m_path, kMaxListBytes);
    if (!bytes || !xml.LoadBytes(*bytes))
        return false;
    const XmlNodeListPtr list = xml.SelectNodes(QStringLiteral("//item"));
    for (int i = 0; list && i < list->length(); ++i) {
        const XmlNode item = list->item(i);
        const QString file = CXmlParser::GetAttribute(item, QStringLiteral("file")).trimmed();
        const QString subtk = CXmlParser::GetAttribute(item, QStringLiteral("subtk"));
        // A track beyond the sheet's last adds nothing.
        const unsigned track = qMin(LeadingUnsigned(subtk), 100000u);
        AddEntry(ResolveEntryPath(m_folder, file), static_cast<int>(track), items);
    }
    return true;
}

bool ImportPlaylistFile(const QString &path, QVector<PlaylistItem> &items) {
    const QString ext = FileExtension(path);
    const QString folder = QFileInfo(path).absolutePath();
    std::unique_ptr<CPlaylistParserBase> parser;
    if (ext == QLatin1String(".wpl"))
        parser = std::make_unique<CWPLListParser>(path, folder);
    else if (ext == QLatin1String(".m3u") || ext == QLatin1String(".m3u8"))
        parser = std::make_unique<CM3UListParser>(path, folder);
    else if (ext == QLatin1String(".qvpl"))
        parser = std::make_unique<CQVPLListParser>(path, folder);
    else
        return false;
    // Parsing into a separate list leaves the caller's items unchanged when the parser fails
    // partway.
    QVector<PlaylistItem> parsed;
    if (!parser->Parse(parsed))
        return false;
    items += parsed;
    return true;
}
