#include "ui/closereminddlg.h"

#include "app/appconfig.h"
#include "platform/gui/windowstacking.h"
#include "skin/stylebutton.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

namespace {

CCloseRemindDlg::Presenter &PresenterSlot() {
    static CCloseRemindDlg::Presenter presenter;
    return presenter;
}

// Component ids of layout 189, in the order the controls are made.
const char *const kControlIds[] = {"title",      "close",    "remindText", "minimizeOption",
                                   "exitOption", "noRemind", "okButton",   "cancelButton"};

}  // namespace

CCloseRemindDlg::CCloseRemindDlg(AppConfig *config, QWidget *parentWindow)
    : CAbstractLayoutDialog(189, parentWindow),
      m_config(config),
      m_choice(std::make_unique<CRadioGroup>()) {
    for (const char *id : kControlIds)
        m_controls.emplace_back(QString::fromLatin1(id), new CStyleButton(this));
    m_choice->Add(Control("minimizeOption"));
    m_choice->Add(Control("exitOption"));
    connect(Control("okButton"), &CStyleButton::clicked, this, [this] { Finish(true); });
    connect(Control("cancelButton"), &CStyleButton::clicked, this, [this] { Finish(false); });
    connect(Control("close"), &CStyleButton::clicked, this, [this] { Finish(false); });
}

CCloseRemindDlg::~CCloseRemindDlg() {
    // The buttons are children of the window and outlive the group.
    m_choice.reset();
}

CStyleButton *CCloseRemindDlg::Control(const QString &id) const {
    for (const auto &[name, button] : m_controls)
        if (name == id)
            return button;
    return nullptr;
}

bool CCloseRemindDlg::Init() {
    if (!Create())
        return false;
    SetChoice(m_config && m_config->minimizeSys ? 0 : 1);
    Control("noRemind")->SetChecked(false);
    return true;
}

void CCloseRemindDlg::ArrangeComponents(bool first, bool restyle) {
    for (const auto &[id, button] : m_controls)
        button->Bind(*this, id, first || restyle);
    // The radio pair keeps the choice, whatever the skin marks as checked.
    if (m_choice->Current())
        SetChoice(m_choice->CurrentIndex());
}

void CCloseRemindDlg::SetChoice(int index) {
    Control("minimizeOption")->SetChecked(false);
    Control("exitOption")->SetChecked(false);
    m_choice->SelectIndex(index);
    m_choice->Current()->SetChecked(true);
}

void CCloseRemindDlg::Finish(bool accepted) {
    if (m_finished)
        return;
    m_finished = true;
    m_accepted = accepted;
    if (accepted && m_config) {
        m_config->minimizeSys = m_choice->CurrentIndex() == 0 ? 1 : 0;
        if (Control("noRemind")->IsChecked())
            m_config->remindClose = 0;
    }
    hide();
    emit finished(accepted);
}

void CCloseRemindDlg::closeEvent(QCloseEvent *event) {
    Finish(false);
    event->accept();
}

bool CCloseRemindDlg::Ask(AppConfig *config, QWidget *parent) {
    if (PresenterSlot())
        return PresenterSlot()(config);
    CCloseRemindDlg dialog(config, parent);
    if (!dialog.Init())
        return true;  // no layout: the close goes on as the settings say
    // Centred over the parent (or the screen when the parent is hidden),
    // above it even when it stays on top, and with the focus.
    if (QScreen *screen = QGuiApplication::primaryScreen();
        screen && !(parent && parent->isVisible()))
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    PlaceOverOwner(&dialog, parent, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(&dialog, &CCloseRemindDlg::finished, &loop, &QEventLoop::quit);
    dialog.show();
    BringForward(&dialog);
    if (!dialog.IsFinished())
        loop.exec();
    return dialog.Accepted();
}

void CCloseRemindDlg::SetPresenter(Presenter presenter) {
    PresenterSlot() = std::move(presenter);
}
