/*
 * Adapts the player's service interface to the online service: each method forwards to one
 * serviceapi call with the fixed endpoint and turns its result into the player's own types. The
 * lyric folder and the account pair can be replaced from any thread while worker jobs call in, so
 * each method copies them under m_lock and makes the network call with the lock released. Fetched
 * lyrics are written to disk and then filed in a lyric index.
 */
#include "app/onlineservices.h"

#include "lyrics/lrcindex.h"
#include "platform/atomicfile.h"

std::unique_ptr<MusicEntry> MakeOnlineEntry(const ServiceMusic &music) {
    auto entry = std::make_unique<MusicEntry>();
    entry->type = kEntryOnlineTrack;
    entry->id = music.id;
    entry->name = music.name;
    entry->author = music.author;
    entry->onlinePath = music.url;
    entry->onlineLrc = music.lrc;
    // A negative duration from the service is stored as 0.
    entry->durationSec = std::max(music.duration, 0);
    return entry;
}

COnlineServices::COnlineServices(ServiceEndpoint endpoint, QString lyricFolder,
                                 QString defaultLyricFolder, CLrcIndex *index)
    : m_endpoint(std::move(endpoint)),
      m_defaultLyricFolder(std::move(defaultLyricFolder)),
      m_index(index),
      m_lyricFolder(std::move(lyricFolder)) {}

bool COnlineServices::GetDownloadAddresses(const MusicEntry &entry, TrackDownloadAddresses &out) {
    P2spUrls urls;
    if (!getMusicP2SPUrl(m_endpoint, entry.author, entry.name, &urls))
        return false;
    // out is reset only after the call succeeded, so on failure the caller's structure is left as
    // it was.
    out = TrackDownloadAddresses();
    out.urls = urls.urls;
    for (int length : urls.md5Lengths)
        out.lengths << length;
    out.wmaFlags = urls.isWma;
    out.group = urls.isGroup;
    return true;
}

QString COnlineServices::FindLyric(const QString &name, const QString &author,
                                   const QString &onlineLrc, bool) {
    // The trailing bool (serviceFirst) is not used here; any non-empty content from the service is
    // written and filed.
    QByteArray lrc;
    if (!getLrcContent(m_endpoint, name, author, onlineLrc, &lrc) || lrc.isEmpty())
        return {};
    QString folder;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        folder = m_lyricFolder;
    }
    // An empty path from MakeLyricPath leaves the content unwritten and the lookup reported as not
    // found.
    QString path = MakeLyricPath(folder, author, name, m_defaultLyricFolder);
    if (path.isEmpty() || !WriteFileAtomically(path, lrc))
        return {};
    MusicEntry track;
    track.name = name;
    track.author = author;
    // The file is registered under the name and author only; with no index given at construction,
    // the process-wide instance receives it.
    RegisterLyricFile(track, path, m_index ? *m_index : CLrcIndex::Instance());
    return path;
}

void COnlineServices::ReportListening(const QString &name, const QString &author) {
    QString account, key;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        account = m_account;
        key = m_accountKey;
    }
    // The call is made whether or not an account is set; PlayerCore only asks when SignedInAccount
    // is non-empty.
    addUserListeningSong(m_endpoint, account, key, name, author);
}

QString COnlineServices::SignedInAccount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_account;
}

std::vector<std::unique_ptr<MusicEntry>> COnlineServices::LookUpEntries(const QString &method,
                                                                        const QStringList &first,
                                                                        const QStringList &second) {
    std::vector<ServiceMusic> music;
    bool ok = false;
    // Only these two method names are recognised; any other leaves ok false and yields an empty
    // list. The album variant passes only the first element of each list, or an empty string when
    // a list is empty.
    if (method == QLatin1String("tunaro.getMusicListByAlbumId"))
        ok = getMusicListByAlbumId(m_endpoint, first.value(0), second.value(0), &music);
    else if (method == QLatin1String("tunaro.getMusicListById"))
        ok = getMusicListById(m_endpoint, first, second, &music);
    std::vector<std::unique_ptr<MusicEntry>> entries;
    if (!ok)
        return entries;
    for (const ServiceMusic &m : music)
        entries.push_back(MakeOnlineEntry(m));
    return entries;
}

void COnlineServices::SettingsChanged(const AppConfig &config) {
    SetLyricFolder(config.lrcPath);
}

void COnlineServices::SetAccount(const QString &account, const QString &accountKey) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_account = account;
    m_accountKey = accountKey;
}

void COnlineServices::SetLyricFolder(const QString &lyricFolder) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lyricFolder = lyricFolder;
}
