#include "ui/playlistdlg.h"

#include "app/playercore.h"
#include "library/addworker.h"
#include "library/albumstore.h"

CPlayListDlg::CPlayListDlg(PlayerCore *core, AlbumStore *store, QWidget *parentWindow)
    : CAbstractMusicEventDialog(107, parentWindow), m_core(core), m_store(store) {}

CPlayListDlg::~CPlayListDlg() = default;

bool CPlayListDlg::Init(const QRect &restoreRect) {
    return Create(restoreRect);
}

// Until the track list exists the entries are made on this thread and
// appended to the current album.
bool CPlayListDlg::AddPaths(const QStringList &paths, bool play, int) {
    if (paths.isEmpty() || !m_store)
        return false;
    Album *album = m_store->FindAlbum(m_store->CurrentAlbumId());
    if (!album && m_store->AlbumCount() > 0)
        album = m_store->AlbumAt(0);
    if (!album)
        return false;
    const int first = album->Count();
    AddEntriesJob job;
    job.paths = paths;
    album->Insert(first, MakeEntriesForAdd(job).entries);
    if (play && album->Count() > first) {
        std::vector<MusicEntry *> entries;
        for (int i = 0; i < album->Count(); ++i)
            entries.push_back(album->EntryAt(i));
        m_core->Queue().SetEntries(entries, first);
        m_core->PlayEntry(album->EntryAt(first));
    }
    if (m_onAdded)
        m_onAdded();
    return true;
}

void CPlayListDlg::ShowAlbum(const QString &albumId) {
    if (m_store && m_store->FindAlbum(albumId))
        m_store->SetCurrentAlbumId(albumId);
}

void CPlayListDlg::SetLoading(bool loading) {
    m_loading = loading;
    setEnabled(!loading);
}

void CPlayListDlg::ArrangeComponents(bool, bool) {}
