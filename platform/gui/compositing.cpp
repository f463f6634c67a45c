/*
 * Reports compositing by asking the X server whether any client owns the default screen's
 * _NET_WM_CM_S selection.
 */
#include "platform/gui/compositing.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

bool DesktopCompositingActive() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    // No GUI application means no windows to composite; a GUI application without an X11
    // connection runs on another platform, taken to composite itself.
    if (!x11 || !x11->display())
        return true;
    Display *display = x11->display();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != None;
}
