#include "library/albumstore.h"

#include "platform/apppaths.h"
#include "skin/xml/xmlparser.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>

namespace {

constexpr char kDeclaration[] = "version='1.0'";
// At most this many "music" elements of one album are read from a file;
// the album keeps the first Album::kMaxEntries of them.
constexpr int kMaxMusicElementsRead = 1000;

int NowSeconds() {
    return static_cast<int>(QDateTime::currentSecsSinceEpoch());
}

std::unique_ptr<Album> MakeSpecialAlbum(const char *id, const char *name) {
    return std::make_unique<Album>(QString::fromUtf8(id), QString::fromUtf8(name), NowSeconds());
}

qint64 ParseSize(const QString &text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : CXmlParser::ParseLeadingInt(text);
}

// ---- reading ------------------------------------------------------------

// The fields of a "music" element, in the order they are written.
enum MusicField {
    kFieldId, kFieldName, kFieldAuthor, kFieldType, kFieldSubtk, kFieldLocalPath,
    kFieldOnlinePath, kFieldFileSize, kFieldOnlineLrc, kFieldDuration, kFieldCount
};
constexpr const char *kMusicFieldNames[kFieldCount] = {
    "id", "name", "author", "type", "subtk", "localPath", "onlinePath", "fileSize", "onlineLrc",
    "duration"};

void SetMusicField(MusicEntry &entry, int field, XmlNode node) {
    switch (field) {
    case kFieldId: entry.id = CXmlParser::GetText(node); break;
    case kFieldName: entry.name = CXmlParser::GetText(node); break;
    case kFieldAuthor: entry.author = CXmlParser::GetText(node); break;
    case kFieldType: entry.type = CXmlParser::GetTextInt(node, 0); break;
    case kFieldSubtk: entry.subtk = CXmlParser::GetTextInt(node, 0); break;
    case kFieldLocalPath: entry.localPath = CXmlParser::GetText(node); break;
    case kFieldOnlinePath: entry.onlinePath = CXmlParser::GetText(node); break;
    case kFieldFileSize: entry.fileSize = ParseSize(CXmlParser::GetText(node)); break;
    case kFieldOnlineLrc: entry.onlineLrc = CXmlParser::GetText(node); break;
    case kFieldDuration: entry.durationSec = CXmlParser::GetTextInt(node, 0); break;
    default: break;
    }
}

// Appends the entries of an "album" element's "musics/music" elements: at
// most kMaxMusicElementsRead are looked at, and the album keeps what fits.
//
// A store holds up to about 100 000 entries, so fields are not looked up
// entry by entry. For each field two selections run per album: the "music"
// elements that have the field, and the first such field of each of them.
// Both are in document order and pair up one to one.
void ReadMusics(const CXmlParser &xml, XmlNode albumNode, Album &album) {
    const XmlNodeListPtr musics = xml.SelectNodes(albumNode, "musics/music");
    const int count = musics ? std::min(musics->length(), kMaxMusicElementsRead) : 0;
    if (count == 0)
        return;
    std::vector<std::unique_ptr<MusicEntry>> entries(static_cast<size_t>(count));
    std::unordered_map<XmlNode, MusicEntry *> entryOf;
    entryOf.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        entries[static_cast<size_t>(i)] = std::make_unique<MusicEntry>();
        entryOf.emplace(musics->item(i), entries[static_cast<size_t>(i)].get());
    }

    for (int field = 0; field < kFieldCount; ++field) {
        const QLatin1String name(kMusicFieldNames[field]);
        const XmlNodeListPtr owners =
            xml.SelectNodes(albumNode, QStringLiteral("musics/music[%1]").arg(name));
        const XmlNodeListPtr values =
            xml.SelectNodes(albumNode, QStringLiteral("musics/music/%1[1]").arg(name));
        if (!owners || !values)
            continue;
        const int pairs = std::min(owners->length(), values->length());
        for (int i = 0; i < pairs; ++i) {
            const auto found = entryOf.find(owners->item(i));
            if (found != entryOf.end())
                SetMusicField(*found->second, field, values->item(i));
        }
    }
    for (std::unique_ptr<MusicEntry> &entry : entries)
        album.Append(std::move(entry));
}

std::unique_ptr<Album> ReadAlbumElement(const CXmlParser &xml, XmlNode albumNode) {
    auto album = std::make_unique<Album>(xml.GetChildText(albumNode, "id"),
                                         xml.GetChildText(albumNode, "name"),
                                         xml.GetChildInt(albumNode, "modifiedTime", 0));
    ReadMusics(xml, albumNode, *album);
    return album;
}

// The key of a "position" text ("key:index"), or a null string without ':'.
QString PositionTextKey(const QString &text) {
    const int colon = text.lastIndexOf(':');
    return colon < 0 ? QString() : text.left(colon);
}

// ---- writing ------------------------------------------------------------

XmlNode WriteMusicElement(CXmlParser &xml, const MusicEntry &entry) {
    XmlNode music = xml.CreateElement("music", QString());
    xml.AppendChild(music, xml.CreateElement("id", entry.id));
    xml.AppendChild(music, xml.CreateElement("name", entry.name));
    xml.AppendChild(music, xml.CreateElement("author", entry.author));
    xml.AppendChild(music, xml.CreateIntElement("type", entry.type));
    xml.AppendChild(music, xml.CreateIntElement("subtk", entry.subtk));
    xml.AppendChild(music, xml.CreateElement("localPath", entry.localPath));
    xml.AppendChild(music, xml.CreateElement("onlinePath", entry.onlinePath));
    xml.AppendChild(music, xml.CreateElement("fileSize", QString::number(entry.fileSize)));
    xml.AppendChild(music, xml.CreateElement("onlineLrc", entry.onlineLrc));
    xml.AppendChild(music, xml.CreateIntElement("duration", entry.durationSec));
    return music;
}

XmlNode WriteAlbumElement(CXmlParser &xml, const Album &album) {
    XmlNode node = xml.CreateElement("album", QString());
    xml.AppendChild(node, xml.CreateElement("id", album.Id()));
    xml.AppendChild(node, xml.CreateElement("name", album.Name()));
    xml.AppendChild(node, xml.CreateIntElement("modifiedTime", album.ModifiedTime()));
    XmlNode musics = xml.CreateElement("musics", QString());
    for (int i = 0; i < album.Count(); ++i)
        xml.AppendChild(musics, WriteMusicElement(xml, *album.EntryAt(i)));
    xml.AppendChild(node, musics);
    return node;
}

// ---- the process-wide store -------------------------------------------

std::mutex g_instanceLock;
std::unique_ptr<AlbumStore> g_instance;  // guarded by g_instanceLock

}  // namespace

// ---- AlbumStorage ---------------------------------------------------------

AlbumStorage AlbumStorage::FromPaths(const QString &accountName) {
    AlbumStorage storage;
    storage.configDir = Paths().configDir;
    storage.userDataDir = Paths().userDataDir;
    storage.styleSheetPath = Paths().styleSheetPath();
    storage.accountName = accountName;
    return storage;
}

QString AlbumStorage::AccountDir() const {
    const QString dir = WithTrailingSlash(configDir);
    if (accountName.isEmpty())
        return dir;
    QString folder = accountName;
    folder.replace('/', '_').replace('\\', '_').replace(QChar(0), '_');
    if (folder == "." || folder == "..")
        folder.fill('_');
    return dir + folder + '/';
}

QString AlbumStorage::PositionKey() const {
    return accountName.isEmpty() ? QStringLiteral("local") : accountName;
}

// ---- AlbumStore -----------------------------------------------------------

AlbumStore::AlbumStore(const AlbumStorage &storage)
    : m_storage(storage), m_radio(MakeSpecialAlbum(RADIO_ALBUM_ID, RADIO_ALBUM_NAME)) {
    m_albums.push_back(MakeSpecialAlbum(PREVIEW_ALBUM_ID, PREVIEW_ALBUM_NAME));
}

AlbumStore::~AlbumStore() {
    // Albums go last first, as RemoveAllButPreview does; each tells the
    // listener about its entries while destroying them.
    while (!m_albums.empty())
        m_albums.pop_back();
    m_radio.reset();
}

AlbumStore *AlbumStore::Instance(bool recreate) {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) {
        g_instance = std::make_unique<AlbumStore>();
        return g_instance.get();
    }
    if (recreate) {
        auto fresh = std::make_unique<AlbumStore>(g_instance->m_storage);
        fresh->SetEntryListener(g_instance->m_listener);
        const Album &oldRadio = *g_instance->m_radio;
        for (int i = 0; i < oldRadio.Count() && !fresh->m_radio->IsFull(); ++i)
            fresh->m_radio->Append(CloneEntry(*oldRadio.EntryAt(i)));
        g_instance = std::move(fresh);  // destroys the old store
    }
    return g_instance.get();
}

void AlbumStore::DestroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_instance.reset();
}

void AlbumStore::SetEntryListener(EntryRemovalListener *listener) {
    m_listener = listener;
    for (const std::unique_ptr<Album> &album : m_albums)
        album->SetEntryListener(listener);
    m_radio->SetEntryListener(listener);
}

Album *AlbumStore::AlbumAt(int index) const {
    if (index < 0 || index >= AlbumCount())
        return nullptr;
    return m_albums[static_cast<size_t>(index)].get();
}

int AlbumStore::IndexOfAlbum(const Album *album) const {
    for (int i = 0; i < AlbumCount(); ++i) {
        if (m_albums[static_cast<size_t>(i)].get() == album)
            return i;
    }
    return -1;
}

Album *AlbumStore::PreviewAlbum() const {
    for (const std::unique_ptr<Album> &album : m_albums) {
        if (album->Id() == QLatin1String(PREVIEW_ALBUM_ID))
            return album.get();
    }
    return nullptr;
}

Album *AlbumStore::FindAlbum(const QString &id) const {
    for (const std::unique_ptr<Album> &album : m_albums) {
        if (album->Id() == id)
            return album.get();
    }
    return m_radio->Id() == id ? m_radio.get() : nullptr;
}

Album *AlbumStore::PlayingAlbum() const {
    if (m_playingAlbumId == QLatin1String(RADIO_ALBUM_ID))
        return FindAlbum(m_currentAlbumId);
    return FindAlbum(m_playingAlbumId);
}

QString AlbumStore::NextNewAlbumName(const std::vector<QString> &existingNames) {
    const QString prefix = QString::fromUtf8(NEW_ALBUM_PREFIX);
    long long largest = 0;
    for (const QString &name : existingNames) {
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        const long long number = rest.isEmpty() ? INT_MIN : CXmlParser::ParseLeadingInt(rest);
        largest = std::max(largest, number);
    }
    return prefix + QString::number(largest + 1);
}

std::unique_ptr<Album> AlbumStore::NewAlbum() const {
    std::vector<QString> names;
    names.reserve(m_albums.size());
    for (const std::unique_ptr<Album> &album : m_albums)
        names.push_back(album->Name());
    return std::make_unique<Album>(GenerateId(), NextNewAlbumName(names), NowSeconds());
}

Album *AlbumStore::InsertAlbum(std::unique_ptr<Album> album, int index) {
    if (!album)
        return nullptr;
    Album *raw = album.get();
    raw->SetEntryListener(m_listener);
    if (index < 0 || index > AlbumCount())
        index = AlbumCount();
    m_albums.insert(m_albums.begin() + index, std::move(album));
    return raw;
}

void AlbumStore::RemoveAlbumAt(int index) {
    Album *album = AlbumAt(index);
    // The preview album stays: globallist.xml and every account rely on it.
    if (!album || album->Id() == QLatin1String(PREVIEW_ALBUM_ID))
        return;
    m_albums.erase(m_albums.begin() + index);
}

bool AlbumStore::MoveAlbum(int from, int to) {
    if (from < 0 || from >= AlbumCount() || to < 0 || to >= AlbumCount())
        return false;
    std::unique_ptr<Album> album = std::move(m_albums[static_cast<size_t>(from)]);
    m_albums.erase(m_albums.begin() + from);
    m_albums.insert(m_albums.begin() + to, std::move(album));
    return true;
}

void AlbumStore::RemoveAllButPreview() {
    for (int i = AlbumCount() - 1; i >= 0; --i) {
        if (m_albums[static_cast<size_t>(i)]->Id() != QLatin1String(PREVIEW_ALBUM_ID))
            m_albums.erase(m_albums.begin() + i);
    }
}

void AlbumStore::MergeAlbums(std::vector<std::unique_ptr<Album>> albums) {
    for (std::unique_ptr<Album> &incoming : albums) {
        if (!incoming || incoming->Id() == QLatin1String(RADIO_ALBUM_ID))
            continue;
        bool matched = false;
        for (const std::unique_ptr<Album> &existing : m_albums) {
            if (existing->Id() != incoming->Id())
                continue;
            matched = true;
            for (int i = 0; i < incoming->Count() && !existing->IsFull(); ++i) {
                const MusicEntry &entry = *incoming->EntryAt(i);
                if (!existing->HoldsEntryId(entry.id))
                    existing->Append(CloneEntry(entry));
            }
        }
        if (!matched)
            InsertAlbum(std::move(incoming), AlbumCount());
    }
}

bool AlbumStore::HasEntries() const {
    return std::any_of(m_albums.begin(), m_albums.end(), [](const std::unique_ptr<Album> &a) {
        return a->Id() != QLatin1String(PREVIEW_ALBUM_ID) && a->Count() > 0;
    });
}

bool AlbumStore::OnlyPreview() const {
    return AlbumCount() == 1 && m_albums.front()->Id() == QLatin1String(PREVIEW_ALBUM_ID);
}

int AlbumStore::FirstAlbumWithEntries() const {
    for (int i = 0; i < AlbumCount(); ++i) {
        if (m_albums[static_cast<size_t>(i)]->Count() > 0)
            return i;
    }
    return 0;
}

// ---- files ----------------------------------------------------------------

void AlbumStore::LoadAlbums() {
    CXmlParser xml;
    if (!xml.LoadFile(m_storage.PlaylistPath()))
        return;
    const XmlNodeListPtr nodes = xml.SelectNodes("//albums/album");
    const int count = nodes ? nodes->length() : 0;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Album> album = ReadAlbumElement(xml, nodes->item(i));
        // The preview album lives in globallist.xml only; the radio album is
        // never saved, and one read from a file would hide it from FindAlbum.
        if (album->Id() == QLatin1String(PREVIEW_ALBUM_ID) ||
            album->Id() == QLatin1String(RADIO_ALBUM_ID))
            continue;
        InsertAlbum(std::move(album), AlbumCount());
    }
}

std::optional<int> AlbumStore::SavedPreviewIndex(const CXmlParser &global) const {
    const QString key = m_storage.PositionKey();
    const XmlNodeListPtr positions = global.SelectNodes("//globalPlayList/position");
    const int count = positions ? positions->length() : 0;
    std::optional<int> index;
    for (int i = 0; i < count; ++i) {
        const QString text = CXmlParser::GetText(positions->item(i));
        if (text.isEmpty() || PositionTextKey(text) != key)
            continue;
        index = CXmlParser::ParseLeadingInt(text.mid(text.lastIndexOf(':') + 1));
    }
    return index;
}

void AlbumStore::PlacePreviewAt(int index) {
    const int from = IndexOfAlbum(PreviewAlbum());
    if (from < 0)
        return;
    std::unique_ptr<Album> preview = std::move(m_albums[static_cast<size_t>(from)]);
    m_albums.erase(m_albums.begin() + from);
    if (index < 0 || index >= AlbumCount())
        index = AlbumCount();
    m_albums.insert(m_albums.begin() + index, std::move(preview));
}

void AlbumStore::LoadGlobal() {
    CXmlParser xml;
    if (!xml.LoadFile(m_storage.GlobalListPath()))
        return;
    const XmlNodeListPtr nodes = xml.SelectNodes("//globalPlayList/albums/album");
    const int count = nodes ? nodes->length() : 0;
    Album *preview = PreviewAlbum();
    for (int i = 0; i < count && preview; ++i) {
        XmlNode node = nodes->item(i);
        if (xml.GetChildText(node, "id") != QLatin1String(PREVIEW_ALBUM_ID))
            continue;
        preview->Clear();
        preview->SetName(QString::fromUtf8(PREVIEW_ALBUM_NAME));
        preview->SetModifiedTime(xml.GetChildInt(node, "modifiedTime", 0));
        ReadMusics(xml, node, *preview);
        break;
    }
    PlacePreviewAt(SavedPreviewIndex(xml).value_or(0));
}

void AlbumStore::LoadGlobalPosition() {
    CXmlParser xml;
    if (!xml.LoadFile(m_storage.GlobalListPath()))
        return;
    const int index = SavedPreviewIndex(xml).value_or(0);
    if (index >= 1)
        PlacePreviewAt(index);
}

bool AlbumStore::SaveAlbums() const {
    CXmlParser xml;
    if (!xml.CreateDocument("albums", kDeclaration))
        return false;
    for (const std::unique_ptr<Album> &album : m_albums) {
        if (album->Id() != QLatin1String(PREVIEW_ALBUM_ID))
            xml.AppendToRoot(WriteAlbumElement(xml, *album));
    }
    if (!EnsureDir(m_storage.AccountDir()))
        return false;
    return xml.Save(m_storage.PlaylistPath(), m_storage.styleSheetPath);
}

bool AlbumStore::SaveGlobal() const {
    const Album *preview = PreviewAlbum();
    if (!preview)
        return false;
    const QString key = m_storage.PositionKey();

    // Other accounts' positions are kept as they stand in the old file.
    QStringList keptPositions;
    CXmlParser old;
    if (old.LoadFile(m_storage.GlobalListPath())) {
        const XmlNodeListPtr positions = old.SelectNodes("//globalPlayList/position");
        for (int i = 0; positions && i < positions->length(); ++i) {
            const QString text = CXmlParser::GetText(positions->item(i));
            if (!text.isEmpty() && PositionTextKey(text) != key)
                keptPositions.append(text);
        }
    }

    CXmlParser xml;
    if (!xml.CreateDocument("globalPlayList", kDeclaration))
        return false;
    XmlNode albums = xml.CreateElement("albums", QString());
    xml.AppendChild(albums, WriteAlbumElement(xml, *preview));
    xml.AppendToRoot(albums);
    for (const QString &text : keptPositions)
        xml.AppendToRoot(xml.CreateElement("position", text));
    xml.AppendToRoot(xml.CreateElement(
        "position", QStringLiteral("%1:%2").arg(key).arg(IndexOfAlbum(preview))));
    if (!EnsureDir(m_storage.userDataDir))
        return false;
    return xml.Save(m_storage.GlobalListPath(), m_storage.styleSheetPath);
}

void AlbumStore::ChangeAccount(const QString &accountName) {
    RemoveAllButPreview();
    m_storage.accountName = accountName;
    LoadAlbums();
    LoadGlobalPosition();
    SaveAlbums();
    SaveGlobal();
}
