#pragma once
// CGlobalHotKeys: system-wide key bindings (X11 key grabs on the root
// window, seen through a native event filter). A binding that cannot be
// registered (no X11 display, e.g. Wayland or offscreen; key taken by
// another program; the same key registered twice; a key the X server acts
// on itself, as the keyboard map's Ctrl+Alt+F1..F12 console switches)
// returns false and simply does not work. A grab is made for every combination of the lock
// modifiers (Caps Lock, Num Lock) so a binding works whatever their state.
//
// User-interface thread only. The X11 headers stay out of this header:
// their macros clash with Qt's names.

#include <QObject>

#include <map>

class CGlobalHotKeys : public QObject {
    Q_OBJECT

public:
    explicit CGlobalHotKeys(QObject *parent = nullptr);
    ~CGlobalHotKeys() override;  // unregisters everything

    // key is a Qt::Key (letters, digits, F1-F12, arrows,
    // Qt::Key_MediaTogglePlayPause / Qt::Key_MediaPlay, Qt::Key_MediaStop,
    // Qt::Key_MediaPrevious, Qt::Key_MediaNext);
    // modifiers any of Qt::ControlModifier, Qt::AltModifier,
    // Qt::ShiftModifier, Qt::MetaModifier. Registering an id that is
    // already registered replaces its binding.
    bool Register(int id, Qt::KeyboardModifiers modifiers, int key);
    void Unregister(int id);
    void UnregisterAll();
    bool IsRegistered(int id) const;

signals:
    // Emitted (queued) on the user-interface thread for every press, key
    // repeat included, of a registered binding.
    void activated(int id);

private:
    struct Binding {
        unsigned keycode = 0;
        unsigned modifiers = 0;  // X11 modifier mask without the lock bits
    };
    void Ungrab(const Binding &binding);
    bool OnKeyPress(unsigned keycode, unsigned state);  // true when bound

    std::map<int, Binding> m_bindings;
    class Filter;
    Filter *m_filter = nullptr;
};
