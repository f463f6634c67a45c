#pragma once
// CStyleDropDownBox: a CStyleTextSelect whose field cannot be typed in: a
// click anywhere on the field opens the list, so the value is always one of
// the choices.
//
// User-interface thread only.

#include "skin/styletextselect.h"

class CStyleDropDownBox : public CStyleTextSelect {
    Q_OBJECT
public:
    explicit CStyleDropDownBox(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
