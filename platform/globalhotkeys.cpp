/*
 * Hot-key registry in which Register never touches the map and returns false, so IsRegistered
 * stays false and Unregister and UnregisterAll only erase ids.
 */
#include "platform/globalhotkeys.h"

CGlobalHotKeys::CGlobalHotKeys(QObject *parent) : QObject(parent) {}

CGlobalHotKeys::~CGlobalHotKeys() {
    UnregisterAll();
}

bool CGlobalHotKeys::Register(int, Qt::KeyboardModifiers, int) {
    // Key grabs are not wired yet.
    return false;
}

void CGlobalHotKeys::Unregister(int id) {
    m_bindings.erase(id);
}

void CGlobalHotKeys::UnregisterAll() {
    m_bindings.clear();
}

bool CGlobalHotKeys::IsRegistered(int id) const {
    return m_bindings.count(id) != 0;
}
