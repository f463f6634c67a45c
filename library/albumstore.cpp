#include "library/albumstore.h"

#include "platform/apppaths.h"
#include "platform/damagedfile.h"
#include "platform/messagebox.h"
#include "xml/xmlparser.h"
#include "xml/xmlstreamreader.h"
#include "xml/xmlwriter.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>

namespace {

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
    kFieldId,
    kFieldName,
    kFieldAuthor,
    kFieldType,
    kFieldSubtk,
    kFieldLocalPath,
    kFieldOnlinePath,
    kFieldFileSize,
    kFieldOnlineLrc,
    kFieldDuration,
    kFieldCount
};
constexpr const char *kMusicFieldNames[kFieldCount] = {
    "id",        "name",       "author",   "type",      "subtk",
    "localPath", "onlinePath", "fileSize", "onlineLrc", "duration"};

// The album files are read in one pass, without a document tree: a store
// holds up to about 100 000 entries. The result is what these selections
// give on the document:
// - playlist.xml: every "//albums/album" element (globallist.xml:
//   "//globalPlayList/albums/album"), in document order, even one nested in
//   another;
// - of an album: the text of its first "id", "name" and "modifiedTime"
//   child, and its "musics/music" elements, at most kMaxMusicElementsRead;
// - of a music element: the text of its first child of each field name;
// - globallist.xml: the texts of the "//globalPlayList/position" elements.
// The text of an element is all the character data inside it, as
// CXmlParser::GetText gives it. A file that is not well-formed (or declares
// entities) gives nothing.

// Element names told apart while reading; the music fields come first, in
// MusicField order.
enum AlbumFileName {
    kNameAlbums = kFieldCount,
    kNameAlbum,
    kNameGlobalPlayList,
    kNamePosition,
    kNameMusics,
    kNameMusic,
    kNameModifiedTime
};

const CXmlStreamReader &AlbumFileReader() {
    static const CXmlStreamReader reader([] {
        std::vector<QByteArray> names(kMusicFieldNames, kMusicFieldNames + kFieldCount);
        for (const char *name :
             {"albums", "album", "globalPlayList", "position", "musics", "music", "modifiedTime"})
            names.emplace_back(name);
        return names;
    }());
    return reader;
}

// GetTextInt with default 0.
int TextInt(const QString &text) {
    return text.isEmpty() ? 0 : CXmlParser::ParseLeadingInt(text);
}

void SetMusicField(MusicEntry &entry, int field, const QString &text) {
    switch (field) {
        case kFieldId:
            entry.id = text;
            break;
        case kFieldName:
            entry.name = text;
            break;
        case kFieldAuthor:
            entry.author = text;
            break;
        case kFieldType:
            entry.type = TextInt(text);
            break;
        case kFieldSubtk:
            entry.subtk = TextInt(text);
            break;
        case kFieldLocalPath:
            entry.localPath = text;
            break;
        case kFieldOnlinePath:
            entry.onlinePath = text;
            break;
        case kFieldFileSize:
            entry.fileSize = ParseSize(text);
            break;
        case kFieldOnlineLrc:
            entry.onlineLrc = text;
            break;
        case kFieldDuration:
            entry.durationSec = TextInt(text);
            break;
        default:
            break;
    }
}

enum class AlbumFileKind { kPlaylist, kGlobalList, kGlobalPositions };

// An "album" element as read: at most kMaxMusicElementsRead entries.
struct AlbumRecord {
    QString id;
    QString name;
    int modifiedTime = 0;
    std::vector<std::unique_ptr<MusicEntry>> entries;
    bool complete = false;  // its end tag was read
};

// What one album file holds, in document order.
struct AlbumFileContent {
    std::vector<AlbumRecord> albums;
    QStringList positions;  // globallist.xml only
};

// Builds AlbumFileContent from the reader's events (see above).
class AlbumFileHandler : public CXmlStreamHandler {
public:
    explicit AlbumFileHandler(AlbumFileKind kind) : m_kind(kind) {}

    void StartElement(int nameId) override;
    void EndElement() override;
    void Characters(const char *utf8, int length) override;

    // Everything after the reader accepted the whole file; after a failed
    // read, what was read before the damage (albums whose end tag was not
    // reached are marked incomplete).
    AlbumFileContent TakeContent() { return std::move(m_content); }

private:
    // An album element being read.
    struct OpenAlbum {
        size_t depth = 0;  // of the album element (the root element is 0)
        size_t slot = 0;   // its place in m_content.albums
        AlbumRecord record;
        unsigned fieldsSeen = 0;      // album children already taken, by name bit
        int musicElements = 0;        // "musics/music" elements met
        MusicEntry *entry = nullptr;  // the music element being read, if kept
        unsigned entryFieldsSeen = 0;
    };
    // An element whose text is being collected, and where the text goes.
    struct Capture {
        size_t depth = 0;
        int nameId = 0;
        size_t album = 0;             // index in m_openAlbums (album fields)
        MusicEntry *entry = nullptr;  // music fields
        int position = -1;            // index in m_content.positions
        std::string text;
    };

    // The name of the open element `up` levels above a new element (0: its parent).
    int OpenName(size_t up) const {
        return up < m_path.size() ? m_path[m_path.size() - 1 - up] : -1;
    }
    bool IsAlbumElement(int nameId) const;
    void StartChildOf(size_t albumIndex, size_t depth, int nameId);
    Capture &Collect(size_t depth, int nameId);
    void Finish(const Capture &capture);
    void FinishAlbum(OpenAlbum &album);

    AlbumFileKind m_kind;
    std::vector<int> m_path;  // name ids of the open elements
    std::vector<OpenAlbum> m_openAlbums;
    std::vector<Capture> m_captures;  // the first m_captureCount are open
    size_t m_captureCount = 0;
    AlbumFileContent m_content;
};

bool AlbumFileHandler::IsAlbumElement(int nameId) const {
    if (nameId != kNameAlbum || OpenName(0) != kNameAlbums)
        return false;
    switch (m_kind) {
        case AlbumFileKind::kPlaylist:
            return true;
        case AlbumFileKind::kGlobalList:
            return OpenName(1) == kNameGlobalPlayList;
        case AlbumFileKind::kGlobalPositions:
            return false;
    }
    return false;
}

void AlbumFileHandler::StartElement(int nameId) {
    const size_t depth = m_path.size();
    for (size_t i = 0; i < m_openAlbums.size(); ++i)
        StartChildOf(i, depth, nameId);
    if (IsAlbumElement(nameId)) {
        OpenAlbum album;
        album.depth = depth;
        album.slot = m_content.albums.size();
        m_content.albums.emplace_back();
        m_openAlbums.push_back(std::move(album));
    }
    if (m_kind != AlbumFileKind::kPlaylist && nameId == kNamePosition &&
        OpenName(0) == kNameGlobalPlayList) {
        m_content.positions.append(QString());
        Collect(depth, nameId).position = static_cast<int>(m_content.positions.size() - 1);
    }
    m_path.push_back(nameId);
}

void AlbumFileHandler::StartChildOf(size_t albumIndex, size_t depth, int nameId) {
    OpenAlbum &album = m_openAlbums[albumIndex];
    const size_t level = depth - album.depth;  // 1: a child of the album element
    if (level == 1 && (nameId == kFieldId || nameId == kFieldName || nameId == kNameModifiedTime)) {
        const unsigned bit = 1u << nameId;
        if (!(album.fieldsSeen & bit)) {
            album.fieldsSeen |= bit;
            Collect(depth, nameId).album = albumIndex;
        }
    } else if (level == 2 && nameId == kNameMusic && OpenName(0) == kNameMusics) {
        album.entry = nullptr;
        if (album.musicElements++ < kMaxMusicElementsRead) {
            album.record.entries.push_back(std::make_unique<MusicEntry>());
            album.entry = album.record.entries.back().get();
            album.entryFieldsSeen = 0;
        }
    } else if (level == 3 && album.entry && nameId >= 0 && nameId < kFieldCount &&
               !(album.entryFieldsSeen & (1u << nameId))) {
        album.entryFieldsSeen |= 1u << nameId;
        Collect(depth, nameId).entry = album.entry;
    }
}

AlbumFileHandler::Capture &AlbumFileHandler::Collect(size_t depth, int nameId) {
    if (m_captureCount == m_captures.size())
        m_captures.emplace_back();
    Capture &capture = m_captures[m_captureCount++];
    capture.depth = depth;
    capture.nameId = nameId;
    capture.album = 0;
    capture.entry = nullptr;
    capture.position = -1;
    capture.text.clear();  // keeps its buffer for the next text
    return capture;
}

void AlbumFileHandler::Characters(const char *utf8, int length) {
    for (size_t i = 0; i < m_captureCount; ++i)
        m_captures[i].text.append(utf8, static_cast<size_t>(length));
}

void AlbumFileHandler::EndElement() {
    if (m_path.empty())
        return;
    m_path.pop_back();
    const size_t depth = m_path.size();  // of the element that ends
    while (m_captureCount > 0 && m_captures[m_captureCount - 1].depth == depth)
        Finish(m_captures[--m_captureCount]);
    for (OpenAlbum &album : m_openAlbums) {
        if (depth == album.depth + 2)
            album.entry = nullptr;  // a child of "musics" ends
    }
    if (!m_openAlbums.empty() && m_openAlbums.back().depth == depth) {
        FinishAlbum(m_openAlbums.back());
        m_openAlbums.pop_back();
    }
}

void AlbumFileHandler::Finish(const Capture &capture) {
    const QString text =
        QString::fromUtf8(capture.text.data(), static_cast<qsizetype>(capture.text.size()));
    if (capture.position >= 0) {
        m_content.positions[capture.position] = text;
    } else if (capture.entry) {
        SetMusicField(*capture.entry, capture.nameId, text);
    } else {
        AlbumRecord &album = m_openAlbums[capture.album].record;
        if (capture.nameId == kFieldId)
            album.id = text;
        else if (capture.nameId == kFieldName)
            album.name = text;
        else
            album.modifiedTime = TextInt(text);
    }
}

void AlbumFileHandler::FinishAlbum(OpenAlbum &open) {
    open.record.complete = true;
    m_content.albums[open.slot] = std::move(open.record);
}

enum class AlbumFileState { kMissing, kRead, kDamaged };

struct AlbumFileRead {
    AlbumFileState state = AlbumFileState::kMissing;
    // kRead: the whole file. kDamaged: the complete albums (and the
    // positions) read before the damage.
    AlbumFileContent content;
};

AlbumFileRead ReadAlbumFile(const QString &path, AlbumFileKind kind) {
    AlbumFileRead result;
    if (!PathExists(path))
        return result;
    AlbumFileHandler handler(kind);
    const bool whole = AlbumFileReader().ReadFile(path, handler);
    result.state = whole ? AlbumFileState::kRead : AlbumFileState::kDamaged;
    result.content = handler.TakeContent();
    if (!whole) {
        auto &albums = result.content.albums;
        albums.erase(std::remove_if(albums.begin(), albums.end(),
                                    [](const AlbumRecord &a) { return !a.complete; }),
                     albums.end());
    }
    return result;
}

// What the user is told once when an album file could not be read whole.
QString DamagedAlbumFileMessage(const QString &path, int recovered, const QString &kept) {
    if (kept.isEmpty())
        return QString::fromUtf8(
                   "播放列表文件已损坏，无法备份：\n%1\n已恢复 %2 个列表。"
                   "为保护原文件，本次运行不会覆盖它。")
            .arg(path)
            .arg(recovered);
    return QString::fromUtf8("播放列表文件已损坏：\n%1\n已恢复 %2 个列表，原文件已保存为：\n%3")
        .arg(path)
        .arg(recovered)
        .arg(kept);
}

// The key of a "position" text ("key:index"), or a null string without ':'.
QString PositionTextKey(const QString &text) {
    const int colon = text.lastIndexOf(':');
    return colon < 0 ? QString() : text.left(colon);
}

// ---- writing ------------------------------------------------------------
//
// Every element is written as CXmlParser::CreateElement makes it (an element
// holding text, an empty one for "album", "musics" and "music"), so the
// files keep their layout (one line per album under the indenting style
// sheet).

void WriteMusicElement(CXmlWriter &xml, const MusicEntry &entry) {
    xml.StartElement("music", QString());
    xml.TextElement("id", entry.id);
    xml.TextElement("name", entry.name);
    xml.TextElement("author", entry.author);
    xml.IntElement("type", entry.type);
    xml.IntElement("subtk", entry.subtk);
    xml.TextElement("localPath", entry.localPath);
    xml.TextElement("onlinePath", entry.onlinePath);
    xml.IntElement("fileSize", entry.fileSize);
    xml.TextElement("onlineLrc", entry.onlineLrc);
    xml.IntElement("duration", entry.durationSec);
    xml.EndElement();
}

void WriteAlbumElement(CXmlWriter &xml, const Album &album) {
    xml.StartElement("album", QString());
    xml.TextElement("id", album.Id());
    xml.TextElement("name", album.Name());
    xml.IntElement("modifiedTime", album.ModifiedTime());
    xml.StartElement("musics", QString());
    for (int i = 0; i < album.Count(); ++i)
        WriteMusicElement(xml, *album.EntryAt(i));
    xml.EndElement();
    xml.EndElement();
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
    QString dir = WithTrailingSlash(configDir);
    if (accountName.isEmpty())
        return dir;
    return dir + AccountFolderName(accountName) + '/';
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
        g_instance = std::make_unique<AlbumStore>(AlbumStorage::FromPaths());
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

bool AlbumStore::KeepDamaged(const QString &path, int recovered) {
    const QString kept = KeepDamagedFile(path);
    if (kept.isEmpty())
        m_protectedFiles.insert(path);
    ShowMessage(DamagedAlbumFileMessage(path, recovered, kept), QString(), MessageIcon::Warning);
    return !kept.isEmpty();
}

bool AlbumStore::MayReplace(const QString &path) const {
    return m_protectedFiles.find(path) == m_protectedFiles.end();
}

void AlbumStore::LoadAlbums() {
    AlbumFileRead file = ReadAlbumFile(m_storage.PlaylistPath(), AlbumFileKind::kPlaylist);
    if (file.state == AlbumFileState::kMissing)
        return;
    int recovered = 0;
    for (AlbumRecord &record : file.content.albums) {
        // The preview album lives in globallist.xml only; the radio album is
        // never saved, and one read from a file would hide it from FindAlbum.
        if (record.id == QLatin1String(PREVIEW_ALBUM_ID) ||
            record.id == QLatin1String(RADIO_ALBUM_ID))
            continue;
        auto album = std::make_unique<Album>(record.id, record.name, record.modifiedTime);
        album->Insert(0, std::move(record.entries));
        InsertAlbum(std::move(album), AlbumCount());
        ++recovered;
    }
    // The recovered albums replace the damaged file only once it is kept.
    if (file.state == AlbumFileState::kDamaged && KeepDamaged(m_storage.PlaylistPath(), recovered))
        SaveAlbums();
}

std::optional<int> AlbumStore::SavedPreviewIndex(const QStringList &positions) const {
    const QString key = m_storage.PositionKey();
    std::optional<int> index;
    for (const QString &text : positions) {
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
    AlbumFileRead file = ReadAlbumFile(m_storage.GlobalListPath(), AlbumFileKind::kGlobalList);
    if (file.state == AlbumFileState::kMissing)
        return;
    Album *preview = PreviewAlbum();
    bool previewRead = false;
    for (AlbumRecord &record : file.content.albums) {
        if (!preview || record.id != QLatin1String(PREVIEW_ALBUM_ID))
            continue;
        preview->Clear();
        preview->SetName(QString::fromUtf8(PREVIEW_ALBUM_NAME));
        preview->SetModifiedTime(record.modifiedTime);
        preview->Insert(0, std::move(record.entries));
        previewRead = true;
        break;
    }
    // From a damaged file only a position that was read moves the preview.
    const std::optional<int> index = SavedPreviewIndex(file.content.positions);
    if (index || file.state == AlbumFileState::kRead)
        PlacePreviewAt(index.value_or(0));
    if (file.state == AlbumFileState::kDamaged &&
        KeepDamaged(m_storage.GlobalListPath(), previewRead ? 1 : 0))
        SaveGlobal();
}

void AlbumStore::LoadGlobalPosition() {
    const AlbumFileRead file =
        ReadAlbumFile(m_storage.GlobalListPath(), AlbumFileKind::kGlobalPositions);
    if (file.state != AlbumFileState::kRead)
        return;
    const int index = SavedPreviewIndex(file.content.positions).value_or(0);
    if (index >= 1)
        PlacePreviewAt(index);
}

bool AlbumStore::SaveAlbums() const {
    CXmlWriter xml(m_storage.styleSheetPath);
    xml.StartDocument("albums");
    for (const std::unique_ptr<Album> &album : m_albums) {
        if (album->Id() != QLatin1String(PREVIEW_ALBUM_ID))
            WriteAlbumElement(xml, *album);
    }
    if (!MayReplace(m_storage.PlaylistPath()) || !EnsureDir(m_storage.AccountDir()))
        return false;
    return xml.Save(m_storage.PlaylistPath());
}

bool AlbumStore::SaveGlobal() const {
    const Album *preview = PreviewAlbum();
    if (!preview)
        return false;
    const QString key = m_storage.PositionKey();

    // Other accounts' positions are kept as they stand in the old file.
    if (!MayReplace(m_storage.GlobalListPath()))
        return false;
    QStringList keptPositions;
    const AlbumFileRead old =
        ReadAlbumFile(m_storage.GlobalListPath(), AlbumFileKind::kGlobalPositions);
    if (old.state != AlbumFileState::kMissing) {
        for (const QString &text : old.content.positions) {
            if (!text.isEmpty() && PositionTextKey(text) != key)
                keptPositions.append(text);
        }
    }

    CXmlWriter xml(m_storage.styleSheetPath);
    xml.StartDocument("globalPlayList");
    xml.StartElement("albums", QString());
    WriteAlbumElement(xml, *preview);
    xml.EndElement();
    for (const QString &text : keptPositions)
        xml.TextElement("position", text);
    xml.TextElement("position", QStringLiteral("%1:%2").arg(key).arg(IndexOfAlbum(preview)));
    if (!EnsureDir(m_storage.userDataDir))
        return false;
    return xml.Save(m_storage.GlobalListPath());
}

void AlbumStore::ChangeAccount(const QString &accountName) {
    RemoveAllButPreview();
    m_storage.accountName = accountName;
    LoadAlbums();
    LoadGlobalPosition();
    SaveAlbums();
    SaveGlobal();
}
