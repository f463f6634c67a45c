#pragma once
// CCommandTable: a window's commands, each once: its id, the handler that
// runs it, its menu text with check mark and enabled state, the buttons
// that send it and the global hot keys bound to it. Menus, buttons, hot
// keys and the desktop's media-player bus all run a command through the
// table, so each source does exactly what the others do.
//
// User-interface thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// A global key binding of a command.
struct CommandHotKey {
    int id = 0;  // the registration id
    Qt::KeyboardModifiers modifiers;
    int key = 0;  // a Qt::Key
};

struct Command {
    int id = 0;
    // The menu text; currentLabel, when set, gives the text as the menu opens.
    QString label;
    std::function<QString()> currentLabel;
    // Null: the command exists but is not available (shown disabled).
    std::function<void()> run;
    // Null: enabled whenever it can run. A disabled command does not run.
    std::function<bool()> enabled;
    // Null: never checked.
    std::function<bool()> checked;
    // Buttons that send their own id for this command.
    std::vector<int> controlIds;
    std::vector<CommandHotKey> hotKeys;

    QString Text() const { return currentLabel ? currentLabel() : label; }
    bool IsEnabled() const { return run && (!enabled || enabled()); }
    bool IsChecked() const { return checked && checked(); }
};

class CCommandTable : public QObject {
    Q_OBJECT

public:
    explicit CCommandTable(QObject *parent = nullptr) : QObject(parent) {}

    // Adds a command at the end, or replaces the one with the same id in its
    // place.
    void Add(Command command);
    void Remove(int id);

    // The command of a command id or of one of its control ids (null: none).
    const Command *Find(int id) const;
    // The command a hot key runs (null: none).
    const Command *FindByHotKey(int hotKeyId) const;
    // Every command, in the order added.
    const std::vector<Command> &Commands() const { return m_commands; }

    // Runs the command of a command or control id when it is enabled; false
    // when there is none or it is disabled.
    bool Run(int id);
    bool RunHotKey(int hotKeyId);

signals:
    // After a command ran (with its command id, whichever id asked for it).
    void commandRun(int commandId);

private:
    bool RunCommand(const Command *command);

    std::vector<Command> m_commands;
};
