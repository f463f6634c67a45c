// The player program: builds the application object, which owns every
// service, with the shell of skins and windows, and runs it.

#include "app/cmdline.h"
#include "app/qvtunaroapp.h"
#include "platform/fatalsignals.h"
#include "platform/gui/messageboxwindow.h"
#include "platform/gui/qttranslations.h"
#include "platform/gui/windowstacking.h"
#include "platform/messagebox.h"
#include "platform/shellintegration.h"
#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/skinimage.h"
#include "skin/style.h"
#include "skin/stylepopupmenu.h"
#include "ui/qvtunarodlg.h"
#include "ui/tunaroparentdlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The application for the fatal-signal handler, which no owner can reach.
CQvTunaroApp *g_app = nullptr;
// Debug lines (hand-over messages, start-up progress) go to standard error
// only when asked for with "-v" or QVTUNARO_DEBUG=1.
bool g_debugOutput = false;

void DebugLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void DebugLine(const char *format, ...) {
    if (!g_debugOutput)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// The skin's lyric look in the configuration's terms.
std::optional<SkinLyricStyle> CurrentSkinLyricStyle() {
    const SkinLyricLook look = ReadSkinLyricLook();
    if (!look.hasComponent)
        return std::nullopt;
    auto color = [](const std::optional<ColorRef> &c) -> std::optional<int> {
        return c ? std::optional<int>(static_cast<int>(*c)) : std::nullopt;
    };
    SkinLyricStyle style;
    style.fontColor = color(look.fontColor);
    style.backColor = color(look.backColor);
    style.highLineColor = color(look.highlightColor);
    style.font = look.face;
    style.fontSize = look.size;
    style.rowGap = look.rowGap;
    style.bold = look.bold;
    style.italic = look.italic;
    return style;
}

// A message from a second start: the tray click shows the player; a copy
// of "add "/"play " paths adds them to the current album, any other text is
// a web command.
void HandOver(CQvTunaroDlg *window, const HandOverMessage &message) {
    if (message.isCopyData)
        DebugLine("QvTunaro: hand-over: %s\n", qPrintable(message.text));
    else
        DebugLine("QvTunaro: message %d %lld %lld\n", message.message,
                  static_cast<long long>(message.wParam), static_cast<long long>(message.lParam));
    if (message.isCopyData) {
        window->OnHandOverText(message.text);
        return;
    }
    if (message.message == WM_TRAY_NOTIFY && message.lParam == kTrayLeftButtonUp)
        window->ShowPlayer();
}

// The skin layer and the windows of the player: the skin catalogue with the
// hue to start with, and the parent dialog with the main window.
class CPlayerShell : public CAppShell {
public:
    void SetHueAngle(int hueAngle) override { m_startHue = hueAngle; }

    QStringList LoadSkinCatalog(const QString &skinsDir) override {
        m_skins = ::LoadSkinCatalog(skinsDir);
        QStringList names;
        for (const CSkinInfo &skin : m_skins)
            names.append(skin.name);
        return names;
    }

    void ChooseSkin(const QString &name) override { StartSkin(m_skins, name, m_startHue); }

    void RunParentDialog(CQvTunaroApp &app) override;

    void ReleaseSkin() override { ClearAllSkinCaches(); }

private:
    std::unique_ptr<CTunaroParentDlg> BuildWindows(CQvTunaroApp &app);

    std::vector<CSkinInfo> m_skins;
    int m_startHue = 0;
};

// The parent dialog with the main window, from the chosen skin or, when a
// layout of it is damaged, from the next skin of the catalogue that builds
// (the user is told which). Null when no skin builds.
std::unique_ptr<CTunaroParentDlg> CPlayerShell::BuildWindows(CQvTunaroApp &app) {
    const QString chosen = app.Config()->skin;
    QStringList order{chosen};
    for (const CSkinInfo &skin : m_skins)
        if (!order.contains(skin.name))
            order << skin.name;
    for (const QString &name : order) {
        if (name != chosen) {
            StartSkin(m_skins, name, m_startHue);
            app.Config()->skin = name;
            ShowMessage(SkinFallbackMessage(chosen, name), ProductName(), MessageIcon::Warning);
        }
        auto parent = std::make_unique<CTunaroParentDlg>(app.Core(), app.Store());
        if (parent->Init())
            return parent;
    }
    return nullptr;
}

// Builds the parent dialog and the main window and runs the event loop
// until the player quits. When no skin can build the windows the process
// ends with -1 after the emergency save.
void CPlayerShell::RunParentDialog(CQvTunaroApp &app) {
    g_debugOutput = WantsDebugOutput(app.Options(), qgetenv("QVTUNARO_DEBUG"));
    app.Config()->SetSkinLyricStyleSource(CurrentSkinLyricStyle);
    InstallPopupMenuLook();
    std::unique_ptr<CTunaroParentDlg> parent = BuildWindows(app);
    if (!parent) {
        app.EmergencySave();
        std::fprintf(stderr, "QvTunaro: the main window cannot be built\n");
        std::_Exit(-1);
    }
    CQvTunaroDlg *main = parent->MainDlg();
    main->SetSkinCatalog(&m_skins);
    // The settings' association page works on the user's desktop files.
    auto shell = std::make_shared<CShellIntegration>(CShellIntegration::ForRunningPlayer());
    main->SetShellIntegration(
        {[shell] { return shell->IsAssociatedAll(); },
         [shell](bool on) { return on ? shell->AssociateAll() : shell->UnassociateAll(); },
         [shell] { return shell->IsRunAtStartup(); },
         [shell](bool on) { return shell->SetRunAtStartup(on); },
         [shell] { return shell->CreateDesktopShortcut(QStringLiteral("QvTunaro")); }});
    QObject::connect(app.SingleInstance(), &CSingleInstance::messageReceived, main,
                     [main](const HandOverMessage &message) { HandOver(main, message); });
    QuitEventLoopOnTermination();
    QApplication::setQuitOnLastWindowClosed(false);
    if (!parent->EnterMainStage(app.Options().localCommand)) {
        app.EmergencySave();
        std::fprintf(stderr, "QvTunaro: the web window cannot be built\n");
        std::_Exit(-1);
    }
    // The paths of this start's own "-play" or "-add" switches are added
    // (and played) as those of a second start would be.
    if (!app.Options().pathText.isEmpty()) {
        HandOverMessage own;
        own.isCopyData = true;
        own.text = app.Options().handOverMode + " " + app.Options().pathText;
        HandOver(main, own);
    }
    DebugLine("QvTunaro: running\n");
    parent->Exec();
    // Saved before the windows, and the workers they own, are torn down: a
    // worker stuck on a slow file must not cost the session's changes.
    app.SaveNow();
    main->SetSkinCatalog(nullptr);
}

// "--version" (or "-version") prints the release and nothing else happens:
// no display is needed and no file is touched, so packagers and the install
// check can run the installed program anywhere.
bool AsksForVersion(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-version") == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (AsksForVersion(argc, argv)) {
        std::printf("%s %s\n", qPrintable(ProductName()), qPrintable(ProductVersion()));
        return 0;
    }
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(ProductName());
    QApplication::setApplicationVersion(ProductVersion());
    UseMessageBoxWindows();
    InstallDialogStacking();
    LoadQtChineseTranslations(QString());
    // A damaged skin document is reported and the skin is not used; the
    // windows are then built from the next skin that loads.
    SetSkinLoadFailureHandler([](const QString &) {
        ShowMessage(QStringLiteral("加载XML资源失败。-_-//"), QString(), MessageIcon::Information);
    });

    CQvTunaroApp app(QApplication::arguments().mid(1), Paths(), InstancePaths::ForCurrentUser(),
                     std::make_unique<CPlayerShell>());
    g_app = &app;
    SkinEventHooks skinHooks;
    skinHooks.storeSkinName = [&app](const QString &name) {
        if (app.Config())
            app.Config()->skin = name;
    };
    skinHooks.storeHueAngle = [&app](int angle) {
        if (app.Config())
            app.Config()->hueAngle = angle;
    };
    SetSkinEventHooks(std::move(skinHooks));
    InstallFatalSignalHandlers(
        [] {
            if (g_app)
                g_app->EmergencySave();
        },
        Paths().cacheDir);
    const int code = app.Run();
    g_app = nullptr;
    return code;
}
