#include "ui/minidlg.h"

CMiniPlayerDlg::CMiniPlayerDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(161, parentWindow), m_core(core) {}

CMiniPlayerDlg::~CMiniPlayerDlg() = default;

bool CMiniPlayerDlg::Init(const QRect &restoreRect) {
    return Create(restoreRect);
}

void CMiniPlayerDlg::Refresh() {}

void CMiniPlayerDlg::ArrangeComponents(bool, bool) {}
