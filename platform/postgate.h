#pragma once
// CPostGate: lets any thread post events to one QObject that lives on
// another thread, safe against that object's destruction.
//
// A worker must never post through a raw pointer (or read a QPointer) of a
// user-interface object: the object may be destroyed on its own thread at
// the same moment. The gate holds the pointer under a lock; the object's
// destructor closes the gate (under the same lock) before QObject's
// destructor runs. A post therefore either reaches a live object - and if
// that object is destroyed before delivery, Qt deletes the pending event
// with it - or finds the gate closed and deletes the event at once. Either
// way an event, and whatever it owns, is freed exactly once.
//
// Owners keep the gate in a std::shared_ptr and hand copies to workers, so
// a gate outlives its object for as long as any worker holds it.

#include <QEvent>
#include <QObject>

#include <memory>
#include <mutex>

class QThread;

// ThreadSanitizer cannot see the lock inside Qt's event queue (Qt's mutexes
// are futexes it does not observe unless Qt itself was built for it), so it
// takes every posted event's hand-over between threads for a data race.
// The poster marks the event just before posting it; the receiver marks it
// before reading or freeing it. Both do nothing in other builds.
void MarkEventHandedOver(const QEvent *event);
void MarkEventTakenOver(const QEvent *event);

class CPostGate {
public:
    // Opens a gate to target (its thread is remembered). Call on target's
    // thread.
    explicit CPostGate(QObject *target);
    CPostGate(const CPostGate &) = delete;
    CPostGate &operator=(const CPostGate &) = delete;

    // Any thread. Posts the event to the target and returns true, or deletes
    // it and returns false when the gate is closed.
    bool Post(std::unique_ptr<QEvent> event);

    // Closes the gate: later posts are dropped. The target calls this from
    // its destructor, on its own thread.
    void Close();

    // The target while the gate is open. Only meaningful on the target's own
    // thread (where it cannot be destroyed meanwhile); null elsewhere.
    QObject *TargetOnItsThread() const;
    // True on the thread the target lives on.
    bool OnTargetThread() const;
    // Any thread: whether the gate was still open when asked.
    bool IsOpen() const;

private:
    mutable std::mutex m_lock;  // guards m_target (against Close during a Post)
    QObject *m_target;
    QThread *const m_thread;  // the target's thread; fixed at creation
};
