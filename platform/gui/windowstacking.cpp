#include "platform/gui/windowstacking.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

bool StaysOnTop(const QWidget *window) {
    return window && (window->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Places each dialog when it shows: the native window exists then but is
// not mapped yet, so the window manager sees the final hints.
class CDialogStacking : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow()) {
                // A dialog with a parent is centred over it by Qt already.
                PlaceOverOwner(dialog, DialogOwner(dialog), dialog->parentWidget() == nullptr);
                BringForward(dialog);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QWidget *DialogOwner(const QWidget *dialog) {
    QWidget *owner = dialog && dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner || owner == dialog)
        owner = nullptr;
    if (!owner)
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window != dialog && window->isVisible() && !window->isMinimized() &&
                StaysOnTop(window)) {
                owner = window;
                break;
            }
    return owner;
}

void PlaceOverOwner(QWidget *window, const QWidget *owner, bool centre) {
    if (!window || !owner || window == owner)
        return;
    window->winId();  // the native window, to carry the hints
    QWindow *handle = window->windowHandle();
    if (handle && owner->windowHandle() && !handle->transientParent())
        handle->setTransientParent(owner->windowHandle());
    if (StaysOnTop(owner) && !StaysOnTop(window)) {
        // Set on the native window as well as in the widget's flags:
        // setWindowFlags would hide a window that is being shown.
        window->overrideWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
        if (handle)
            handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
    }
    if (centre && owner->isVisible())
        window->move(owner->frameGeometry().center() - window->rect().center());
}

void BringForward(QWidget *window) {
    QTimer::singleShot(0, window, [target = QPointer<QWidget>(window)] {
        if (target && target->isVisible()) {
            target->raise();
            target->activateWindow();
        }
    });
}

void InstallDialogStacking() {
    static QPointer<CDialogStacking> installed;
    if (installed || !qApp)
        return;
    installed = new CDialogStacking(qApp);
    qApp->installEventFilter(installed);
}
