#include "ui/livedlg.h"

CLiveDlg::CLiveDlg(QWidget *parentWindow) : CAbstractMusicEventDialog(148, parentWindow) {}

CLiveDlg::~CLiveDlg() = default;

bool CLiveDlg::Init(const QRect &restoreRect) {
    return Create(restoreRect);
}

void CLiveDlg::ArrangeComponents(bool, bool) {}
