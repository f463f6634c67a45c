#pragma once
// Numbered window messages on Qt's event system. The player's windows and
// workers talk with fixed message numbers (a player event is 9811, a skinned
// button click 10448, ...) carrying two values, wParam and lParam.
//
//   PostWindowMessage: queued; returns at once; the target handles it later
//   on its own thread. Values must stay valid until then (plain numbers).
//   SendWindowMessage: handled before it returns. On the target's thread it
//   is a direct call; from another thread it blocks until the target's
//   thread handled it, so a pointer passed in lParam stays valid.
//
// A target that was destroyed meanwhile receives nothing (QPointer check):
// posting to it is dropped, sending returns 0.

#include <QEvent>
#include <QObject>

#include <cstdint>

class CMessageTarget : public QObject {
    Q_OBJECT
public:
    explicit CMessageTarget(QObject *parent = nullptr) : QObject(parent) {}

    // Handles one message on the target's thread; the result is what
    // SendWindowMessage returns.
    virtual std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                          std::intptr_t lParam) = 0;

protected:
    bool event(QEvent *event) override;
};

void PostWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                       std::intptr_t lParam);
std::intptr_t SendWindowMessage(CMessageTarget *target, int message, std::intptr_t wParam,
                                std::intptr_t lParam);
