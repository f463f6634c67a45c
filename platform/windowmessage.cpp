#include "platform/windowmessage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

const QEvent::Type kWindowMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(int message, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(kWindowMessageEvent), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
    int m_message;
    std::intptr_t m_wParam;
    std::intptr_t m_lParam;
};

}  // namespace

bool CMessageTarget::event(QEvent *event) {
    if (event->type() == kWindowMessageEvent) {
        auto *m = static_cast<WindowMessageEvent *>(event);
        OnWindowMessage(m->m_message, m->m_wParam, m->m_lParam);
        return true;
    }
    return QObject::event(event);
}

void PostWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                       std::intptr_t lParam) {
    if (target)
        QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
}

std::intptr_t SendWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                                std::intptr_t lParam) {
    if (!target)
        return 0;
    if (target->thread() == QThread::currentThread())
        return target->OnWindowMessage(message, wParam, lParam);
    QPointer<CMessageTarget> guard(target);
    std::intptr_t result = 0;
    // Blocks until the target's thread ran the call; if the target is gone
    // by then, nothing is called.
    QMetaObject::invokeMethod(
        target,
        [guard, message, wParam, lParam, &result] {
            if (guard)
                result = guard->OnWindowMessage(message, wParam, lParam);
        },
        Qt::BlockingQueuedConnection);
    return result;
}
