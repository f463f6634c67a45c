#include "platform/gui/globalhotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

// Caps Lock and Num Lock (Mod2 on every common keyboard map): a grab is
// made for each combination and their bits are ignored when matching.
const unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
const unsigned kBindingMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The display Qt draws on, or null when Qt does not run on X11.
Display *QtDisplay() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

KeySym KeySymForQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Left:
            return XK_Left;
        case Qt::Key_Up:
            return XK_Up;
        case Qt::Key_Right:
            return XK_Right;
        case Qt::Key_Down:
            return XK_Down;
        case Qt::Key_MediaTogglePlayPause:
        case Qt::Key_MediaPlay:
            return XF86XK_AudioPlay;
        case Qt::Key_MediaStop:
            return XF86XK_AudioStop;
        case Qt::Key_MediaPrevious:
            return XF86XK_AudioPrev;
        case Qt::Key_MediaNext:
            return XF86XK_AudioNext;
        default:
            return NoSymbol;
    }
}

// X11 modifier mask for Qt modifiers; false for a modifier that cannot be
// grabbed.
bool X11Modifiers(Qt::KeyboardModifiers modifiers, unsigned *mask) {
    const Qt::KeyboardModifiers supported =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    if (modifiers & ~supported)
        return false;
    *mask = 0;
    if (modifiers & Qt::ShiftModifier)
        *mask |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        *mask |= ControlMask;
    if (modifiers & Qt::AltModifier)
        *mask |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        *mask |= Mod4Mask;
    return true;
}

// True when the X server acts on the key itself and never passes it on:
// the keyboard map turns Ctrl+Alt+F1..F12 into console switches.
bool IsServerKey(Display *display, unsigned keycode, unsigned modifiers) {
    unsigned consumed = 0;
    KeySym produced = NoSymbol;
    if (!XkbLookupKeySym(display, KeyCode(keycode), modifiers, &consumed, &produced))
        return false;
    return produced >= XF86XK_Switch_VT_1 && produced <= XF86XK_Switch_VT_12;
}

// Collects the X errors of the requests made while it is alive (the error
// handler is process-wide, so the previous one is put back afterwards).
// A grab of a key another client holds fails with BadAccess.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *display) : m_display(display) {
        XSync(m_display, False);  // earlier errors are not ours
        s_failed = false;
        m_previous = XSetErrorHandler(&XErrorTrap::Handler);
    }
    ~XErrorTrap() { XSetErrorHandler(m_previous); }
    bool Failed() {
        XSync(m_display, False);
        return s_failed;
    }

private:
    static int Handler(Display *, XErrorEvent *) {
        s_failed = true;
        return 0;
    }
    static bool s_failed;
    Display *m_display;
    XErrorHandler m_previous;
};
bool XErrorTrap::s_failed = false;

}  // namespace

// Sees the key presses that the grabs send to the root window.
class CGlobalHotKeys::Filter : public QAbstractNativeEventFilter {
public:
    explicit Filter(CGlobalHotKeys *owner) : m_owner(owner) {}
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);
        // A bound key is consumed, also when one of our windows has the focus.
        return m_owner->OnKeyPress(press->detail, press->state);
    }

private:
    CGlobalHotKeys *m_owner;
};

CGlobalHotKeys::CGlobalHotKeys(QObject *parent) : QObject(parent) {}

CGlobalHotKeys::~CGlobalHotKeys() {
    UnregisterAll();
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter);
    delete m_filter;
}

bool CGlobalHotKeys::Register(int id, Qt::KeyboardModifiers modifiers, int key) {
    Unregister(id);
    Display *display = QtDisplay();
    const KeySym keysym = KeySymForQtKey(key);
    Binding binding;
    if (!display || keysym == NoSymbol || !X11Modifiers(modifiers, &binding.modifiers))
        return false;
    binding.keycode = XKeysymToKeycode(display, keysym);
    if (binding.keycode == 0 || IsServerKey(display, binding.keycode, binding.modifiers))
        return false;  // no such key, or one that never reaches a program
    for (const auto &entry : m_bindings) {
        if (entry.second.keycode == binding.keycode && entry.second.modifiers == binding.modifiers)
            return false;  // the X server would let us grab our own key again
    }
    XErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    for (unsigned lock : kLockMasks)
        XGrabKey(display, int(binding.keycode), binding.modifiers | lock, root, True, GrabModeAsync,
                 GrabModeAsync);
    if (trap.Failed()) {
        Ungrab(binding);  // some lock combinations may have been grabbed
        return false;
    }
    if (!m_filter) {
        m_filter = new Filter(this);
        QCoreApplication::instance()->installNativeEventFilter(m_filter);
    }
    m_bindings[id] = binding;
    return true;
}

void CGlobalHotKeys::Ungrab(const Binding &binding) {
    Display *display = QtDisplay();
    if (!display)
        return;  // the connection is gone, and its grabs with it
    XErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    for (unsigned lock : kLockMasks)
        XUngrabKey(display, int(binding.keycode), binding.modifiers | lock, root);
    trap.Failed();
}

void CGlobalHotKeys::Unregister(int id) {
    const auto it = m_bindings.find(id);
    if (it == m_bindings.end())
        return;
    const Binding binding = it->second;
    m_bindings.erase(it);
    Ungrab(binding);
}

void CGlobalHotKeys::UnregisterAll() {
    while (!m_bindings.empty())
        Unregister(m_bindings.begin()->first);
}

bool CGlobalHotKeys::IsRegistered(int id) const {
    return m_bindings.count(id) != 0;
}

bool CGlobalHotKeys::OnKeyPress(unsigned keycode, unsigned state) {
    const unsigned modifiers = state & kBindingMasks;
    for (const auto &entry : m_bindings) {
        if (entry.second.keycode == keycode && entry.second.modifiers == modifiers) {
            // Queued: a receiver may delete this object (the quit key), which
            // must not happen inside the native event dispatch.
            const int id = entry.first;
            QMetaObject::invokeMethod(
                this, [this, id] { emit activated(id); }, Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}
