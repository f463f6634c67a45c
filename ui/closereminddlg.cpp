#include "ui/closereminddlg.h"

namespace {
CCloseRemindDlg::Presenter &PresenterSlot() {
    static CCloseRemindDlg::Presenter presenter;
    return presenter;
}
}  // namespace

CCloseRemindDlg::CCloseRemindDlg(AppConfig *config, QWidget *parentWindow)
    : CAbstractLayoutDialog(189, parentWindow), m_config(config) {}

CCloseRemindDlg::~CCloseRemindDlg() = default;

bool CCloseRemindDlg::Ask(AppConfig *config, QWidget *) {
    if (PresenterSlot())
        return PresenterSlot()(config);
    // The dialog itself is not built yet: closing goes on as confirmed.
    return true;
}

void CCloseRemindDlg::SetPresenter(Presenter presenter) {
    PresenterSlot() = std::move(presenter);
}

void CCloseRemindDlg::ArrangeComponents(bool, bool) {}
