/*
 * Connects ShowMessage to a modal QMessageBox. UseMessageBoxWindows installs a window presenter
 * that returns nullopt when there is no widget application or the platform is offscreen or
 * minimal, so the message falls back to standard error. Otherwise ShowWithQt maps the request's
 * icon and buttons onto Qt's and maps the clicked button back.
 */
#include "platform/gui/messageboxwindow.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

bool HasDisplay() {
    // A QCoreApplication or QGuiApplication alone cannot host a QMessageBox, which is a widget.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

MessageAnswer ShowWithQt(const MessageRequest &r) {
    QMessageBox box;
    // An empty caption falls back to the program's display name.
    box.setWindowTitle(r.caption.isEmpty() ? ProductName() : r.caption);
    box.setText(r.text);
    switch (r.icon) {
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    switch (r.buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MessageButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        // Ok, and any result not listed above, comes back as Ok.
        default:
            return MessageAnswer::Ok;
    }
}

}  // namespace

void UseMessageBoxWindows() {
    SetWindowMessagePresenter([](const MessageRequest &request) -> std::optional<MessageAnswer> {
        if (!HasDisplay())
            return std::nullopt;
        return ShowWithQt(request);
    });
}
