/*
 * Keeps a window's commands in a vector with at most one entry per command id, and runs them by
 * command id, button control id or hot-key id. Add replaces a command where it stands, so the menu
 * order stays stable. Lookups scan linearly and return the first match. Running copies the handler
 * before calling it, then emits commandRun with the command's own id.
 */
#include "ui/commandtable.h"

#include <algorithm>

void CCommandTable::Add(Command command) {
    const auto it = std::find_if(m_commands.begin(), m_commands.end(),
                                 [&](const Command &c) { return c.id == command.id; });
    if (it != m_commands.end())
        *it = std::move(command);
    else
        m_commands.push_back(std::move(command));
}

void CCommandTable::Remove(int id) {
    m_commands.erase(std::remove_if(m_commands.begin(), m_commands.end(),
                                    [id](const Command &c) { return c.id == id; }),
                     m_commands.end());
}

const Command *CCommandTable::Find(int id) const {
    for (const Command &command : m_commands) {
        const auto &controls = command.controlIds;
        // A control id listed by two commands, or equal to another command's id, resolves to
        // whichever command comes first in the vector.
        if (command.id == id || std::find(controls.begin(), controls.end(), id) != controls.end())
            return &command;
    }
    return nullptr;
}

const Command *CCommandTable::FindByHotKey(int hotKeyId) const {
    for (const Command &command : m_commands)
        for (const CommandHotKey &key : command.hotKeys)
            if (key.id == hotKeyId)
                return &command;
    return nullptr;
}

bool CCommandTable::Run(int id) {
    return RunCommand(Find(id));
}

bool CCommandTable::RunHotKey(int hotKeyId) {
    return RunCommand(FindByHotKey(hotKeyId));
}

bool CCommandTable::RunCommand(const Command *command) {
    if (!command || !command->IsEnabled())
        return false;
    // The handler may change the table (a skin switch replaces the skin
    // commands): it runs from a copy.
    const int id = command->id;
    // The id and the handler are copied because Add or Remove inside run() can reallocate or shift
    // the vector, which would leave command dangling.
    const std::function<void()> run = command->run;
    run();
    emit commandRun(id);
    return true;
}
