#include "ui/playlistdlg.h"

CPlayListDlg::CPlayListDlg(PlayerCore *core, AlbumStore *store, QWidget *parentWindow)
    : CAbstractMusicEventDialog(107, parentWindow), m_core(core), m_store(store) {}

CPlayListDlg::~CPlayListDlg() = default;

bool CPlayListDlg::Init(const QRect &restoreRect) {
    return Create(restoreRect);
}

bool CPlayListDlg::AddPaths(const QStringList &, bool, int) {
    // The add worker is not wired to this window yet.
    return false;
}

void CPlayListDlg::ShowAlbum(const QString &) {}

void CPlayListDlg::SetLoading(bool loading) {
    m_loading = loading;
    setEnabled(!loading);
}

void CPlayListDlg::ArrangeComponents(bool, bool) {}
