#include "ui/lyricdlg.h"

CLyricDlg::CLyricDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(106, parentWindow), m_core(core) {}

CLyricDlg::~CLyricDlg() = default;

bool CLyricDlg::Init(const QRect &restoreRect) {
    return Create(restoreRect);
}

void CLyricDlg::SetMessageText(const QString &text) {
    m_message = text;
    update();
}

void CLyricDlg::ArrangeComponents(bool, bool) {}
