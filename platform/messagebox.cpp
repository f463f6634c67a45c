/*
 * Routes every message box through at most one presenter. A presenter set with SetMessagePresenter
 * wins; otherwise the window presenter runs. When that presenter is absent or returns nullopt, the
 * text goes to standard error and the buttons' default answer is returned. Both presenters sit
 * behind one mutex. ShowMessage copies them under the lock and calls them outside it, so a
 * presenter may run a modal loop or replace presenters without blocking on the lock.
 */
#include "platform/messagebox.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_presenterLock;
// Guarded by g_presenterLock: the test presenter and the window presenter.
MessagePresenter g_presenter;
WindowMessagePresenter g_windowPresenter;

// The declining choice: No for YesNo, Cancel for OkCancel, Ok for Ok.
MessageAnswer DefaultAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
            return MessageAnswer::No;
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::Ok:
            break;
    }
    return MessageAnswer::Ok;
}

}  // namespace

QString ProductName() {
    return QStringLiteral("QvTunaro");
}

QString ProductVersion() {
    return QStringLiteral(QV_PRODUCT_VERSION);
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    std::lock_guard<std::mutex> lock(g_presenterLock);
    // The swap leaves the old presenter in the argument, which is what gets returned.
    std::swap(g_presenter, presenter);
    return presenter;
}

void SetWindowMessagePresenter(WindowMessagePresenter presenter) {
    std::lock_guard<std::mutex> lock(g_presenterLock);
    g_windowPresenter = std::move(presenter);
}

MessageAnswer ShowMessage(const QString &text, const QString &caption, MessageIcon icon,
                          MessageButtons buttons) {
    const MessageRequest request{text, caption, icon, buttons};
    MessagePresenter presenter;
    WindowMessagePresenter windows;
    {
        std::lock_guard<std::mutex> lock(g_presenterLock);
        presenter = g_presenter;
        windows = g_windowPresenter;
    }
    if (presenter)
        return presenter(request);
    if (windows) {
        if (const std::optional<MessageAnswer> answer = windows(request))
            return *answer;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(ProductName()), qPrintable(text));
    return DefaultAnswer(buttons);
}
