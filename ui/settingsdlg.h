#pragma once
// CSettingsDlg: the settings window. A list of pages (general, play,
// lyrics, desktop lyrics, download and proxy, hot keys, file associations,
// skin) with one editor per setting a user may change. Every change is
// applied at once: it is stored in the configuration, the settings files
// are saved, and every window is told (the "settings changed" player
// event). There is no OK or Cancel: closing the window keeps what was
// changed.
//
// The window uses the standard widgets, which take the current skin's
// palette (ApplySkinLook), so it follows skin switches by itself.
//
// What the settings cannot do alone (switching the skin, the hue, showing
// the desktop lyrics, the desktop's file associations) goes through hooks
// the main window fills in; a page whose hook is missing shows its editor
// disabled.
//
// User-interface thread only.

#include <QDialog>
#include <QPushButton>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class PlayerCore;
class QLabel;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;

enum SettingsPage {
    kSettingsGeneral,
    kSettingsPlay,
    kSettingsLyrics,
    kSettingsDesktopLyrics,
    kSettingsNetwork,
    kSettingsHotKeys,
    kSettingsAssociations,
    kSettingsSkin,
    kSettingsPageCount,
};

// One row of the hot-key page: what the key does and the key ("" when the
// key could not be bound).
struct HotKeyRow {
    QString action;
    QString key;
};

// The desktop's file associations, start-up entry and shortcut, as the
// association page uses them. Each action returns false when the desktop
// refused; an unset member leaves its editor disabled.
struct ShellIntegrationHooks {
    std::function<bool()> isAssociated;
    std::function<bool(bool on)> setAssociated;
    std::function<bool()> isRunAtStartup;
    std::function<bool(bool on)> setRunAtStartup;
    std::function<bool()> createDesktopShortcut;
};

struct SettingsHooks {
    // Skin page: the skins by name (catalogue order) and the switch to one.
    QStringList skinNames;
    std::function<void(int index)> switchSkin;
    // Re-tints the skin (and stores the angle). Unset: only stored.
    std::function<void(int angle)> setHue;
    // Desktop lyrics on or off (the main window shows them). Unset: only
    // stored.
    std::function<void(bool on)> setDesktopLyrics;
    // Hot-key page.
    std::function<std::vector<HotKeyRow>()> hotKeys;
    // Association page.
    ShellIntegrationHooks shell;
};

// A colour chooser: a button filled with the colour, which opens the
// colour dialog. The value is a colour as the settings store it (red in the
// low byte), or kUnsetInt for none (an empty button).
class CColourButton : public QPushButton {
    Q_OBJECT

public:
    explicit CColourButton(QWidget *parent = nullptr);
    int Value() const { return m_value; }
    // Shows value; notify: reports it as the user's choice.
    void SetValue(int value, bool notify);

signals:
    void valueChosen(int value);

private:
    QColor Colour() const;
    int m_value;
};

class CSettingsDlg : public QDialog {
    Q_OBJECT

public:
    // core outlives the window.
    CSettingsDlg(PlayerCore *core, SettingsHooks hooks, QWidget *parent = nullptr);
    ~CSettingsDlg() override;

    void ShowPage(SettingsPage page);
    SettingsPage CurrentPage() const;
    // The editor of a setting, by its name in the settings file ("onTop",
    // "proxyPort", ...), or null. Association editors are "associateMusic"
    // and "autoRun".
    QWidget *Editor(const QString &key) const;
    // The page a setting's editor is on (kSettingsPageCount: none).
    SettingsPage PageOf(const QString &key) const;
    // Every editor shows the configuration's value again.
    void Reload();
    // The line that tells the user about a change that could not be made.
    QString StatusText() const;

signals:
    // After a change was stored, saved and broadcast.
    void applied();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Binding {
        QString key;
        SettingsPage page;
        QWidget *editor;
        std::function<void()> load;
    };
    class PageBuilder;

    PageBuilder &NewPage(SettingsPage page);
    void BuildGeneralPage();
    void BuildPlayPage();
    void BuildLyricsPage();
    void BuildDesktopLyricsPage();
    void BuildNetworkPage();
    void BuildHotKeysPage();
    void BuildAssociationsPage();
    void BuildSkinPage();
    void AddBinding(const QString &key, SettingsPage page, QWidget *editor,
                    std::function<void()> load);
    // Stores through store (unless the editors are being loaded), saves,
    // broadcasts and shows every editor's value again.
    void Change(const std::function<void()> &store);
    void SetStatus(const QString &text);

    PlayerCore *m_core;
    SettingsHooks m_hooks;
    QListWidget *m_pageList;
    QStackedWidget *m_pages;
    QLabel *m_status;
    std::vector<QVBoxLayout *> m_pageLayouts;
    std::vector<Binding> m_bindings;
    std::vector<std::unique_ptr<PageBuilder>> m_builders;
    bool m_loading = false;
};
