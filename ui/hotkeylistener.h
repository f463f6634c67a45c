#pragma once
// CHotKeyListener: binds the global hot keys of a command table and runs
// the bound command when a key is pressed (a disabled command ignores its
// key, as the hot keys for the satellite windows do in mini mode).
//
// User-interface thread only.

#include <QObject>
#include <QString>

#include <map>

class CCommandTable;
class CGlobalHotKeys;

class CHotKeyListener : public QObject {
    Q_OBJECT

public:
    // commands outlives the listener.
    CHotKeyListener(CCommandTable *commands, QObject *parent = nullptr);

    // Registers every hot key of the table, in table order.
    void RegisterAll();
    // The key text of each binding that was made (hot key id -> text).
    const std::map<int, QString> &KeyTexts() const { return m_keyTexts; }
    CGlobalHotKeys *Keys() const { return m_keys; }

private:
    void OnActivated(int hotKeyId);

    CCommandTable *m_commands;
    CGlobalHotKeys *m_keys;
    std::map<int, QString> m_keyTexts;
};
