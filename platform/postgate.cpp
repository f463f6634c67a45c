/*
 * Implements the gate. Every read or change of the target pointer goes through one mutex, so Close
 * and Post never interleave, and the target's thread is read once at construction.
 */
#include "platform/postgate.h"

#include <QCoreApplication>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);

void MarkEventHandedOver(const QEvent *event) {
    __tsan_release(const_cast<QEvent *>(event));
}
void MarkEventTakenOver(const QEvent *event) {
    __tsan_acquire(const_cast<QEvent *>(event));
}
#else
void MarkEventHandedOver(const QEvent *) {}
void MarkEventTakenOver(const QEvent *) {}
#endif

CPostGate::CPostGate(QObject *target) : m_target(target), m_thread(target->thread()) {}

bool CPostGate::Post(std::unique_ptr<QEvent> event) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_target)
        return false;  // the event is freed on return
    // The event is marked before postEvent, because once it is posted the receiving thread may
    // read or free it at any moment.
    MarkEventHandedOver(event.get());
    QCoreApplication::postEvent(m_target, event.release());
    return true;
}

void CPostGate::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_target = nullptr;
}

QObject *CPostGate::TargetOnItsThread() const {
    // Other threads get null without taking the lock; only the target's own thread may use the
    // pointer.
    if (!OnTargetThread())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target;
}

bool CPostGate::OnTargetThread() const {
    return QThread::currentThread() == m_thread;
}

bool CPostGate::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target != nullptr;
}
