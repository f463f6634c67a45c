#pragma once
// Ties the player into the desktop by the freedesktop conventions:
// - the player's entries in $XDG_DATA_HOME/applications/: the menu entry
//   "qvtunaro.desktop" (starts the player without files), the file handler
//   "qvtunaro-open.desktop" (plays the files it is given; its action "add"
//   adds them instead) and the handler of "vidovev:" links,
//   "qvtunaro-link.desktop"; the icon in $XDG_DATA_HOME/icons/hicolor/.
//   The handlers are separate entries because a switch with no file after
//   it would start the player in local mode;
// - default handlers in $XDG_CONFIG_HOME/mimeapps.list ([Default
//   Applications]); the handler a type had before the player took it is kept
//   in the player's own file (see ShellPlaces::backupPath) and written back
//   when the player gives the type up;
// - start at login as $XDG_CONFIG_HOME/autostart/qvtunaro.desktop;
// - a launcher on the desktop (the folder `xdg-user-dir DESKTOP` names).
// The entries are made from the templates the program ships in
// InstallDir + "share/applications/" ("@EXEC@" stands for the program).
// Every operation reports success as a boolean, shows nothing, and leaves
// the lines of a shared file that are not its own exactly as they were.
// User-interface thread (the files are small and written atomically).

#include <QString>
#include <QStringList>

// Where the desktop keeps the user's entries. Tests pass private folders.
struct ShellPlaces {
    QString configHome;    // $XDG_CONFIG_HOME (~/.config): mimeapps.list, autostart/
    QString dataHome;      // $XDG_DATA_HOME (~/.local/share): applications/, icons/
    QStringList dataDirs;  // $XDG_DATA_DIRS: where installed entries are found too
    QString desktopDir;    // the user's desktop folder
    QString backupPath;    // the previous handlers of the types the player took

    // The places of the user running the program.
    static ShellPlaces ForCurrentUser();
};

// The file kinds the player can be made the handler of ("mp3", "wma").
QStringList PlayerFileKinds();
// The MIME type of a kind ("mp3" -> "audio/mpeg"); empty for other kinds.
QString MimeTypeOfKind(const QString &kind);

extern const char kPlayerDesktopId[];  // "qvtunaro.desktop", the menu entry
extern const char kOpenDesktopId[];    // "qvtunaro-open.desktop", handles the file kinds
extern const char kLinkDesktopId[];    // "qvtunaro-link.desktop", handles vidovev: links
extern const char kLinkScheme[];       // "vidovev"

class CShellIntegration {
public:
    // programPath: what the entries start; installDir: where the templates
    // and icons are read from.
    CShellIntegration(ShellPlaces places, QString programPath, const QString &installDir);
    // For the running player: the user's places, the program and install
    // folder of Paths().
    static CShellIntegration ForRunningPlayer();

    // -- Default handlers of MIME types ------------------------------------
    // Makes desktopId the type's default handler. The handler it had is kept
    // as the backup unless it is desktopId itself, so associating twice
    // still restores the program that came before the player.
    bool Associate(const QString &mimeType, const QString &desktopId);
    // The type's default handler is desktopId and that entry exists.
    bool IsAssociated(const QString &mimeType, const QString &desktopId) const;
    // When desktopId is the default handler, the backup becomes the handler
    // again (no backup: the type has no default of the user's any more) and
    // the backup is dropped. Otherwise nothing changes. True when there was
    // nothing to undo.
    bool Unassociate(const QString &mimeType, const QString &desktopId);

    // -- The player's associations (settings dialog) -----------------------
    // The kinds of PlayerFileKinds() whose default handler is the player.
    QStringList AssociatedKinds() const;
    // Makes the player the handler of the kinds (on) or gives them back to
    // their previous handlers (off). Installs the player's entries first.
    // Unknown kinds fail; the others are still done.
    bool SetAssociations(const QStringList &kinds, bool on);
    // Gives every kind back to its previous handler.
    bool RestoreAssociations();
    bool AssociateAll() { return SetAssociations(PlayerFileKinds(), true); }
    bool IsAssociatedAll() const { return AssociatedKinds() == PlayerFileKinds(); }
    bool UnassociateAll() { return RestoreAssociations(); }

    // -- Entries and shortcuts ---------------------------------------------
    // Writes the player's entries (menu entry, file handler with the add
    // action, link handler) and icons into the user's data folder; files
    // that already hold the same bytes are not rewritten.
    bool InstallDesktopEntries();
    // The menu shortcut: the player's entry in the applications menu.
    bool CreateMenuShortcut() { return InstallDesktopEntries(); }
    // A launcher "name.desktop" on the desktop that starts the player in its
    // install folder. True at once when one of that name is already there.
    bool CreateDesktopShortcut(const QString &name);
    bool SetRunAtStartup(bool on);
    bool IsRunAtStartup() const;
    // Makes the player's link entry the handler of vidovev: links unless it
    // already is.
    bool EnsureProtocolHandler();

    // The paths of the files written (for tests and the settings dialog).
    QString MimeAppsPath() const;
    QString AutostartPath() const;
    QString UserEntryPath(const QString &desktopId) const;

private:
    // The template of an entry with the program filled in; empty when the
    // template cannot be read.
    QByteArray EntryText(const QString &desktopId) const;
    bool EntryExists(const QString &desktopId) const;
    bool InstallIcons() const;

    ShellPlaces m_places;
    QString m_programPath;
    QString m_installDir;
};

// The program as the first word of an Exec line: quoted and escaped as
// desktop entries require ('%' doubled; '"', '`', '$' and '\' escaped inside
// the quotes, then '\' escaped once more for the file format), so a path
// with spaces or such characters starts the very same file.
QString DesktopExecValue(const QString &program);

// Opens an address in the user's default browser (xdg-open, else gio).
// False when neither can be started.
bool OpenUrl(const QString &address);
