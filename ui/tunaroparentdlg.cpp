#include "ui/tunaroparentdlg.h"

#include "app/playercore.h"
#include "ui/qvtunarodlg.h"

#include <QApplication>
#include <QScreen>

namespace {

// A saved rectangle that is set and lies on a screen, else a null one.
QRect UsableRect(const ConfigRect &saved) {
    const QRect rect(QPoint(saved.left, saved.top), QPoint(saved.right - 1, saved.bottom - 1));
    if (rect.isEmpty())
        return QRect();
    for (QScreen *screen : QApplication::screens())
        if (screen->geometry().intersects(rect))
            return rect;
    return QRect();
}

}  // namespace

CTunaroParentDlg::CTunaroParentDlg(PlayerCore *core, AlbumStore *store)
    : CAbstractLayoutDialog(178), m_core(core), m_store(store) {}

CTunaroParentDlg::~CTunaroParentDlg() {
    StoreMainRect();
    m_main.reset();
}

// A shown, not minimised main window leaves its rectangle in mainDlgRect.
void CTunaroParentDlg::StoreMainRect() {
    if (m_main && !m_main->isMinimized() && m_main->isVisible()) {
        const QRect r = m_main->geometry();
        m_core->Config().mainDlgRect = ConfigRect{r.top(), r.right() + 1, r.bottom() + 1, r.left()};
    }
}

bool CTunaroParentDlg::Init() {
    if (!m_core || !m_core->Initialize())
        return false;
    m_main = std::make_unique<CQvTunaroDlg>(m_core, m_store);
    if (!m_main->Init(UsableRect(m_core->Config().mainDlgRect))) {
        m_main.reset();
        return false;
    }
    m_main->SetQuitHandler([this] { Quit(); });
    return true;
}

void CTunaroParentDlg::EnterMainStage() {
    m_core->RestoreLastPosition();
    if (m_main)
        m_main->ShowAndRaise();
}

void CTunaroParentDlg::Exec() {
    QApplication::exec();
}

void CTunaroParentDlg::Quit() {
    StoreMainRect();
    if (m_main)
        m_main->hide();
    QApplication::quit();
}
