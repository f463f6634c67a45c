/*
 * Delivers numbered messages as Qt events. A post builds a WindowMessageEvent and hands it to the
 * target's CPostGate through a CMessageTargetRef. CMessageTarget::event unpacks the event on the
 * target's thread into OnPayloadMessage when it carries a payload, else into OnWindowMessage. A
 * send bypasses the queue and calls OnWindowMessage directly, and only on the target's thread. The
 * target and every reference share the gate, and the target closes it in its destructor, after
 * which posts through references are dropped.
 */
#include "platform/windowmessage.h"

#include <QThread>
#include <QtGlobal>

namespace {

// The type is registered once at static initialization, so event() can tell these events from Qt's
// own.
const QEvent::Type kWindowMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(int message, std::intptr_t wParam, std::intptr_t lParam,
                       std::unique_ptr<CMessagePayload> payload)
        : QEvent(kWindowMessageEvent),
          m_message(message),
          m_wParam(wParam),
          m_lParam(lParam),
          m_payload(std::move(payload)) {}
    // Freed on the target's thread when the target dies first.
    ~WindowMessageEvent() override { MarkEventTakenOver(this); }
    int m_message;
    std::intptr_t m_wParam;
    std::intptr_t m_lParam;
    std::unique_ptr<CMessagePayload> m_payload;  // freed with the event
};

}  // namespace

CMessageTarget::CMessageTarget(QObject *parent)
    : QObject(parent), m_gate(std::make_shared<CPostGate>(this)) {}

CMessageTarget::~CMessageTarget() {
    // From here on posts are dropped; the ones already queued are deleted
    // by QObject's destructor.
    m_gate->Close();
}

CMessageTargetRef CMessageTarget::Ref() const {
    return CMessageTargetRef(m_gate);
}

bool CMessageTarget::event(QEvent *event) {
    MarkEventTakenOver(event);
    if (event->type() == kWindowMessageEvent) {
        auto *m = static_cast<WindowMessageEvent *>(event);
        // A payload message carries lParam 0; the event owns the payload, so it is freed when Qt
        // deletes the event after this handler returns.
        if (m->m_payload)
            OnPayloadMessage(m->m_message, m->m_wParam, *m->m_payload);
        else
            OnWindowMessage(m->m_message, m->m_wParam, m->m_lParam);
        return true;
    }
    return QObject::event(event);
}

void CMessageTargetRef::Post(int message, std::intptr_t wParam, std::intptr_t lParam) const {
    if (m_gate)
        m_gate->Post(std::make_unique<WindowMessageEvent>(message, wParam, lParam, nullptr));
}

void CMessageTargetRef::Post(int message, std::intptr_t wParam,
                             std::unique_ptr<CMessagePayload> payload) const {
    // A null payload drops the whole message; it is not delivered as a plain one.
    if (m_gate && payload)
        m_gate->Post(std::make_unique<WindowMessageEvent>(message, wParam, 0, std::move(payload)));
}

CMessageTarget *CMessageTargetRef::TargetOnItsThread() const {
    return m_gate ? static_cast<CMessageTarget *>(m_gate->TargetOnItsThread()) : nullptr;
}

void PostWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                       std::intptr_t lParam) {
    // Ref() dereferences target, so the pointer must still be valid; only null is caught here.
    if (target)
        target->Ref().Post(message, wParam, lParam);
}

void PostWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                       std::unique_ptr<CMessagePayload> payload) {
    if (target)
        target->Ref().Post(message, wParam, std::move(payload));
}

// A null target, a refused call and a handler that returns 0 all yield 0, so callers cannot tell
// them apart.
std::intptr_t SendWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                                std::intptr_t lParam) {
    if (!target)
        return 0;
    if (target->thread() != QThread::currentThread()) {
        qWarning("SendWindowMessage(%d) from another thread refused; post instead", message);
        return 0;
    }
    return target->OnWindowMessage(message, wParam, lParam);
}
