#include "ui/hotkeylistener.h"

#include "platform/gui/globalhotkeys.h"
#include "ui/commandtable.h"

#include <QKeySequence>

#include <set>
#include <utility>

CHotKeyListener::CHotKeyListener(CCommandTable *commands, QObject *parent)
    : QObject(parent), m_commands(commands), m_keys(new CGlobalHotKeys(this)) {
    connect(m_keys, &CGlobalHotKeys::activated, this, &CHotKeyListener::OnActivated);
}

// Where the X server keeps Ctrl+Alt+F1..F12 for its console switches, a
// function key takes Shift+Alt instead, so it still works; the menus show
// the binding that was made. A key that an earlier binding of the table
// already asked for is not moved: it stays with that binding.
void CHotKeyListener::RegisterAll() {
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const Qt::KeyboardModifiers shiftAlt = Qt::ShiftModifier | Qt::AltModifier;
    std::set<std::pair<int, int>> asked;  // (modifiers, key) of earlier bindings
    for (const Command &command : m_commands->Commands()) {
        for (const CommandHotKey &binding : command.hotKeys) {
            Qt::KeyboardModifiers modifiers = binding.modifiers;
            const bool taken = !asked.insert({int(modifiers), binding.key}).second;
            bool made = m_keys->Register(binding.id, modifiers, binding.key);
            const bool functionKey = binding.key >= Qt::Key_F1 && binding.key <= Qt::Key_F12;
            if (!made && !taken && functionKey && modifiers == ctrlAlt) {
                modifiers = shiftAlt;
                made = m_keys->Register(binding.id, modifiers, binding.key);
            }
            if (made)
                m_keyTexts[binding.id] =
                    QKeySequence(QKeyCombination(modifiers, Qt::Key(binding.key)))
                        .toString(QKeySequence::NativeText);
        }
    }
}

void CHotKeyListener::OnActivated(int hotKeyId) {
    m_commands->RunHotKey(hotKeyId);
}
