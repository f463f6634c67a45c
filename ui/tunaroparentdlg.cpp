#include "ui/tunaroparentdlg.h"

#include "app/playercore.h"
#include "ui/qvtunarodlg.h"
#include "ui/windowrects.h"

#include <QApplication>

CTunaroParentDlg::CTunaroParentDlg(PlayerCore *core, AlbumStore *store)
    : CAbstractLayoutDialog(178), m_core(core), m_store(store) {}

CTunaroParentDlg::~CTunaroParentDlg() {
    StoreMainRect();
    m_main.reset();
}

// A shown, not minimised main window leaves its rectangle in mainDlgRect.
void CTunaroParentDlg::StoreMainRect() {
    if (m_main && !m_main->isMinimized() && m_main->isVisible()) {
        m_core->Config().mainDlgRect = ToConfigRect(m_main->geometry());
    }
    if (m_main)
        m_main->StoreWindowRects();
}

bool CTunaroParentDlg::Init() {
    if (!m_core)
        return false;
    // Without a working engine (no sound device, a codec library missing)
    // the player still runs: the core told the user, and nothing plays.
    m_core->Initialize();
    m_main = std::make_unique<CQvTunaroDlg>(m_core, m_store);
    if (!m_main->Init(UsableRect(m_core->Config().mainDlgRect))) {
        m_main.reset();
        return false;
    }
    m_main->SetQuitHandler([this] { Quit(); });
    return true;
}

bool CTunaroParentDlg::EnterMainStage(const QString &localCommand) {
    return m_main && m_main->EnterMainStage(localCommand);
}

void CTunaroParentDlg::Exec() {
    QApplication::exec();
}

void CTunaroParentDlg::Quit() {
    StoreMainRect();
    if (m_main)
        m_main->hide();
    // exit, not quit: quit would ask the windows to close once more.
    QApplication::exit(0);
}
