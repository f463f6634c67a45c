/*
 * Keeps a process-wide map from lyric keys to lyric file paths and stores it as an XML file.
 * Instance creates the index on first use, and Load fills it through Add without saving. Lookup,
 * Add, Save and Count each take m_lock, and SaveLocked runs with that lock held, rewriting the
 * whole file from the map. Add keeps the entry with the newest time stamp for each key and refuses
 * paths where no file exists. The free functions build the key, look for a lyric in the index and
 * then beside the track, choose where a new lyric goes, and file it with the current time.
 */
#include "lyrics/lrcindex.h"

#include "library/musicentry.h"
#include "platform/apppaths.h"
#include "platform/damagedfile.h"
#include "xml/xmlparser.h"

#include <QDateTime>
#include <QFileInfo>

#include <memory>

namespace {

// This guards only the creation of the instance; calls on the instance rely on its own m_lock.
std::mutex g_instanceLock;
std::unique_ptr<CLrcIndex> g_instance;

bool IsFile(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A file name part: path separators and NUL would make the name a path.
QString FileNamePart(QString text) {
    // The loop writes through references into the copy, so "AC/DC" comes back as "AC_DC".
    for (QChar &c : text) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    }
    return text;
}

}  // namespace

QString LyricKey(const QString &author, const QString &name) {
    return (author + QStringLiteral(" - ") + name).trimmed();
}

CLrcIndex::CLrcIndex(const QString &filePath, const QString &styleSheetPath)
    : m_filePath(filePath), m_styleSheetPath(styleSheetPath) {}

// The lock is held while Load runs, so a second caller waits until the file has been read.
CLrcIndex &CLrcIndex::Instance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) {
        g_instance =
            std::make_unique<CLrcIndex>(Paths().configDir + "lyrics.xml", Paths().styleSheetPath());
        g_instance->Load();
    }
    return *g_instance;
}

void CLrcIndex::Load() {
    CXmlParser xml;
    // A missing file leaves the index empty and not damaged; only a file that exists but cannot be
    // parsed is marked for setting aside.
    if (!xml.LoadFile(m_filePath)) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_damaged = PathExists(m_filePath);
        return;
    }
    const XmlNodeListPtr nodes = xml.SelectNodes("//lrcs/lrc");
    // GetItem returns a null node past the last item, which ends the loop.
    for (int i = 0;; ++i) {
        const XmlNode node = CXmlParser::GetItem(nodes, i);
        if (!node)
            break;
        const XmlNode id = xml.SelectNode(node, "id");
        const XmlNode path = xml.SelectNode(node, "path");
        const XmlNode stamp = xml.SelectNode(node, "timeStamp");
        if (!id || !path || !stamp)
            continue;
        // A time stamp that does not parse becomes 0, so any later Add under the same key replaces
        // it; saveNow is false so loading never writes the file.
        Add(CXmlParser::GetText(id), CXmlParser::GetText(path),
            CXmlParser::GetText(stamp).trimmed().toUInt(), false);
    }
}

bool CLrcIndex::Lookup(const QString &key, QString *path) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_entries.find(key);
    // An entry whose file is gone stays in the map; it is only reported as absent.
    if (it == m_entries.end() || !IsFile(it->second.path))
        return false;
    *path = it->second.path;
    return true;
}

bool CLrcIndex::Add(const QString &key, const QString &path, std::uint32_t timeStamp,
                    bool saveNow) {
    if (!IsFile(path))
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        m_entries.emplace(key, Entry{path, timeStamp});
    else if (timeStamp >= it->second.timeStamp)
        it->second = Entry{path, timeStamp};
    // This saves even when the entry was not replaced, and a failed save does not change Add's
    // result.
    if (saveNow)
        SaveLocked();
    return true;
}

bool CLrcIndex::Save() {
    std::lock_guard<std::mutex> lock(m_lock);
    return SaveLocked();
}

int CLrcIndex::Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_entries.size());
}

bool CLrcIndex::SaveLocked() {
    // A file that could not be read is kept before the index replaces it.
    if (m_damaged) {
        if (KeepDamagedFile(m_filePath).isEmpty())
            return false;
        m_damaged = false;
    }
    CXmlParser xml;
    if (!xml.CreateDocument("lrcs", "version='1.0'"))
        return false;
    // std::map iterates in key order, so the file lists entries sorted by key.
    for (const auto &[key, entry] : m_entries) {
        const XmlNode lrc = xml.CreateGroupElement("lrc");
        xml.AppendChild(lrc, xml.CreateElement("id", key));
        xml.AppendChild(lrc, xml.CreateElement("path", entry.path));
        xml.AppendChild(lrc, xml.CreateElement("timeStamp", QString::number(entry.timeStamp)));
        if (!xml.AppendToRoot(lrc))
            return false;
    }
    return EnsureDir(QFileInfo(m_filePath).absolutePath()) &&
           xml.Save(m_filePath, m_styleSheetPath);
}

bool FindLyricFile(const MusicEntry &entry, QString *path, CLrcIndex &index) {
    if (index.Lookup(LyricKey(entry.author, entry.name), path))
        return true;
    // The file beside the track: its extension becomes ".lrc" (a dot at
    // the start of the name is no extension).
    const QString &local = entry.localPath;
    const int dot = local.lastIndexOf(u'.');
    const int slash = local.lastIndexOf(u'/');
    // "/music/song.mp3" gives dot 11 and slash 6, so the result is "/music/song.lrc";
    // "/music.d/song" gives dot 6 and slash 8 and fails, so a dot in a folder name never counts.
    if (dot <= 0 || dot <= slash + 1)
        return false;
    const QString beside = local.left(dot) + QStringLiteral(".lrc");
    if (!IsFile(beside))
        return false;
    *path = beside;
    return true;
}

QString MakeLyricPath(const QString &lyricFolder, const QString &author, const QString &name,
                      const QString &defaultFolder) {
    QString folder;
    // The first folder that is non-empty and can be made wins; when neither qualifies, the result
    // is a bare file name.
    for (const QString &candidate :
         {lyricFolder, defaultFolder.isEmpty() ? Paths().lyricsDir : defaultFolder}) {
        if (!candidate.isEmpty() && EnsureDir(candidate)) {
            folder = WithTrailingSlash(candidate);
            break;
        }
    }
    const QString trimmedAuthor = author.trimmed();
    // Only the trimmed author decides the form; the author is written as given.
    const QString fileName = trimmedAuthor.isEmpty() ? name : author + QStringLiteral(" - ") + name;
    return folder + FileNamePart(fileName) + QStringLiteral(".lrc");
}

bool RegisterLyricFile(const MusicEntry &entry, const QString &path, CLrcIndex &index) {
    // Seconds since the epoch, truncated to 32 bits.
    const auto now = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch());
    return index.Add(LyricKey(entry.author, entry.name), path, now, true);
}
