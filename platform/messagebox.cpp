#include "platform/messagebox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_presenterLock;
MessagePresenter g_presenter;

MessageAnswer DefaultAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::OkCancel: return MessageAnswer::Cancel;
    case MessageButtons::Ok: break;
    }
    return MessageAnswer::Ok;
}

bool HasDisplay() {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

MessageAnswer ShowWithQt(const MessageRequest &r) {
    QMessageBox box;
    box.setWindowTitle(r.caption.isEmpty() ? ProductName() : r.caption);
    box.setText(r.text);
    switch (r.icon) {
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    switch (r.buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: return MessageAnswer::Ok;
    }
}

}  // namespace

QString ProductName() { return QStringLiteral("QvTunaro"); }

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    std::lock_guard<std::mutex> lock(g_presenterLock);
    std::swap(g_presenter, presenter);
    return presenter;
}

MessageAnswer ShowMessage(const QString &text, const QString &caption, MessageIcon icon,
                          MessageButtons buttons) {
    const MessageRequest request{text, caption, icon, buttons};
    MessagePresenter presenter;
    {
        std::lock_guard<std::mutex> lock(g_presenterLock);
        presenter = g_presenter;
    }
    if (presenter)
        return presenter(request);
    if (HasDisplay())
        return ShowWithQt(request);
    std::fprintf(stderr, "%s: %s\n", qPrintable(ProductName()), qPrintable(text));
    return DefaultAnswer(buttons);
}
