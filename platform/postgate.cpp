#include "platform/postgate.h"

#include <QCoreApplication>
#include <QThread>

CPostGate::CPostGate(QObject *target) : m_target(target), m_thread(target->thread()) {}

bool CPostGate::Post(std::unique_ptr<QEvent> event) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_target)
        return false;  // the event is freed on return
    QCoreApplication::postEvent(m_target, event.release());
    return true;
}

void CPostGate::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_target = nullptr;
}

QObject *CPostGate::TargetOnItsThread() const {
    if (!OnTargetThread())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target;
}

bool CPostGate::OnTargetThread() const { return QThread::currentThread() == m_thread; }

bool CPostGate::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target != nullptr;
}
