#pragma once
// CCloseRemindDlg: asked when the user closes the player while remindClose
// is on (layout 189): minimise to the tray or quit, and "do not ask again".
// OK stores the choice (minimizeSys; remindClose off when "do not ask
// again" is checked); Cancel changes nothing.
//
// User-interface thread only.

#include "skin/abstractlayoutdialog.h"

#include <functional>
#include <memory>

class AppConfig;
class CRadioGroup;
class CStyleButton;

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

    // Builds the window from the skin (hidden) with the choice taken from
    // minimizeSys. False when the layout is missing (the message was shown).
    bool Init();
    // The control bound to a component id ("minimizeOption", "okButton",
    // ...), or nullptr.
    CStyleButton *Control(const QString &id) const;
    // Whether the dialog has ended, and whether it ended with OK.
    bool IsFinished() const { return m_finished; }
    bool Accepted() const { return m_accepted; }

    void ArrangeComponents(bool first, bool restyle) override;

signals:
    void finished(bool accepted);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Finish(bool accepted);
    // Checks option index (0 minimise, 1 exit) and only that one.
    void SetChoice(int index);

    AppConfig *m_config;
    std::vector<std::pair<QString, CStyleButton *>> m_controls;
    std::unique_ptr<CRadioGroup> m_choice;
    bool m_finished = false;
    bool m_accepted = false;
};
