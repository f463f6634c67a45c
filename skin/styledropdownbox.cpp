/*
 * Makes the inherited edit read-only and filters its presses so each press toggles the list.
 */
#include "skin/styledropdownbox.h"

#include "skin/styleedit.h"

#include <QEvent>

CStyleDropDownBox::CStyleDropDownBox(QWidget *parent) : CStyleTextSelect(parent) {
    Edit()->setReadOnly(true);
    Edit()->installEventFilter(this);
}

bool CStyleDropDownBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Edit() && event->type() == QEvent::MouseButtonPress) {
        if (IsListOpen())
            CloseList();
        else
            OpenList();
        // Returning true keeps the press from the edit, so it places no caret and starts no
        // selection.
        return true;
    }
    return CStyleTextSelect::eventFilter(watched, event);
}
