#pragma once
// CCloseRemindDlg: asked when the user closes the player while remindClose
// is on (layout 189): minimise to the tray or quit, and "do not ask again".
// OK stores the choice (minimizeSys; remindClose off when "do not ask
// again" is checked); Cancel changes nothing.
//
// User-interface thread only.

#include "skin/abstractlayoutdialog.h"

#include <functional>

class AppConfig;

class CCloseRemindDlg : public CAbstractLayoutDialog {
    Q_OBJECT

public:
    CCloseRemindDlg(AppConfig *config, QWidget *parentWindow = nullptr);
    ~CCloseRemindDlg() override;

    // Shows the dialog modally over parent. True when it ended with OK.
    // Tests replace the dialog with SetPresenter (the presenter gets the
    // configuration and returns the answer).
    static bool Ask(AppConfig *config, QWidget *parent);
    using Presenter = std::function<bool(AppConfig *config)>;
    static void SetPresenter(Presenter presenter);

    void ArrangeComponents(bool first, bool restyle) override;

private:
    AppConfig *m_config;
};
