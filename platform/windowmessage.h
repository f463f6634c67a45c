#pragma once
// Numbered window messages on Qt's event system. The player's windows and
// workers talk with fixed message numbers (a player event is 9811, a skinned
// button click 10448, ...) carrying two values, wParam and lParam, or wParam
// and an owned payload.
//
//   PostWindowMessage: queued; returns at once; the target handles it later
//   on its own thread. lParam is a plain number; anything more travels as a
//   payload that the message owns: it is freed after the handler ran, or with
//   the message when the target is destroyed before delivery.
//   SendWindowMessage: a direct call on the target's own thread. There is no
//   blocking send from another thread (it would let a worker wait on the
//   user-interface thread while that thread waits on the worker): a worker
//   posts, through a CMessageTargetRef, and copies what it wants delivered.
//
// A target that was destroyed meanwhile receives nothing: posting to it is
// dropped (and its payload freed).

#include "platform/postgate.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <utility>

// A value owned by a posted message.
class CMessagePayload {
public:
    virtual ~CMessagePayload() = default;
};

template <class T>
class CMessageValue : public CMessagePayload {
public:
    explicit CMessageValue(T v) : value(std::move(v)) {}
    T value;
};

template <class T>
std::unique_ptr<CMessagePayload> MakePayload(T value) {
    return std::make_unique<CMessageValue<T>>(std::move(value));
}

// The payload's value when it holds a T, else null.
template <class T>
T *PayloadValue(CMessagePayload &payload) {
    auto *holder = dynamic_cast<CMessageValue<T> *>(&payload);
    return holder ? &holder->value : nullptr;
}

class CMessageTargetRef;

class CMessageTarget : public QObject {
    Q_OBJECT
public:
    explicit CMessageTarget(QObject *parent = nullptr);
    ~CMessageTarget() override;

    // Handles one message on the target's thread; the result is what
    // SendWindowMessage returns.
    virtual std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                          std::intptr_t lParam) = 0;
    // Handles one posted message that carries a payload, on the target's
    // thread; the payload is freed after this returns. Ignored by default.
    virtual void OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload) {}

    // A reference any thread may keep and post through.
    CMessageTargetRef Ref() const;

protected:
    bool event(QEvent *event) override;

private:
    std::shared_ptr<CPostGate> m_gate;
};

// Posting to a target from any thread: posts after the target is gone are
// dropped and their payloads freed at once. Copyable; an empty reference
// drops everything.
class CMessageTargetRef {
public:
    CMessageTargetRef() = default;

    void Post(int message, std::intptr_t wParam, std::intptr_t lParam) const;
    void Post(int message, std::intptr_t wParam, std::unique_ptr<CMessagePayload> payload) const;

    // On the target's own thread: the target if it still exists. Null on
    // any other thread.
    CMessageTarget *TargetOnItsThread() const;
    // True on the thread the target lives on.
    bool OnTargetThread() const { return m_gate && m_gate->OnTargetThread(); }
    // Any thread: whether the target still existed when asked.
    bool IsAlive() const { return m_gate && m_gate->IsOpen(); }
    // Whether both refer to the same target.
    bool operator==(const CMessageTargetRef &other) const { return m_gate == other.m_gate; }

private:
    friend class CMessageTarget;
    explicit CMessageTargetRef(std::shared_ptr<CPostGate> gate) : m_gate(std::move(gate)) {}
    std::shared_ptr<CPostGate> m_gate;
};

// Posting with a live target in hand (on the target's thread, or where the
// caller otherwise knows it exists). A null target drops the message.
void PostWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                       std::intptr_t lParam);
void PostWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                       std::unique_ptr<CMessagePayload> payload);
// A direct call on the target's thread. From any other thread (or with a
// null target) nothing is called and 0 is returned.
std::intptr_t SendWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                                std::intptr_t lParam);
