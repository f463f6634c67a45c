// The player program: wires the subsystems together and runs the
// application object.

#include "app/qvtunaroapp.h"
#include "library/albumstore.h"
#include "net/downloadbridge.h"
#include "playback/dshowplayerwrapper.h"
#include "skin/skincatalog.h"
#include "skin/skinimage.h"
#include "skin/style.h"
#include "skin/stylepopupmenu.h"
#include "ui/qvtunarodlg.h"
#include "ui/tunaroparentdlg.h"
#include "platform/fatalsignals.h"
#include "platform/gui/messageboxwindow.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

CQvTunaroApp *g_app = nullptr;

// The skin catalogue of this process and the hue angle to start with.
std::vector<CSkinInfo> g_skinCatalog;
int g_startHue = 0;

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
        std::fprintf(stderr, "QvTunaro: hand-over: %s\n", qPrintable(message.text));
    else
        std::fprintf(stderr, "QvTunaro: message %d %lld %lld\n", message.message,
                     static_cast<long long>(message.wParam),
                     static_cast<long long>(message.lParam));
    if (message.isCopyData) {
        window->OnHandOverText(message.text);
        return;
    }
    if (message.message == WM_TRAY_NOTIFY && message.lParam == kTrayLeftButtonUp)
        window->ShowPlayer();
}

// Builds the parent dialog and the main window and runs the event loop
// until the player quits. A window that cannot be built ends the process
// with -1 after the emergency save.
void RunParentDialog(CQvTunaroApp &app) {
    app.Config()->SetSkinLyricStyleSource(CurrentSkinLyricStyle);
    InstallPopupMenuLook();
    CTunaroParentDlg parent(app.Core(), AlbumStore::Instance());
    if (!parent.Init()) {
        app.EmergencySave();
        std::fprintf(stderr, "QvTunaro: the main window cannot be built\n");
        std::_Exit(-1);
    }
    parent.MainDlg()->SetSkinCatalog(&g_skinCatalog);
    QObject::connect(app.Instance(), &CSingleInstance::messageReceived, parent.MainDlg(),
                     [&parent](const HandOverMessage &message) {
                         HandOver(parent.MainDlg(), message);
                     });
    QuitEventLoopOnTermination();
    QApplication::setQuitOnLastWindowClosed(false);
    if (!parent.EnterMainStage(app.Options().localCommand)) {
        app.EmergencySave();
        std::fprintf(stderr, "QvTunaro: the web window cannot be built\n");
        std::_Exit(-1);
    }
    std::fprintf(stderr, "QvTunaro: running\n");
    parent.Exec();
}

}  // namespace

int main(int argc, char **argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(ProductName());
    UseMessageBoxWindows();

    StartupHooks hooks;
    hooks.setHueAngle = [](int angle) { g_startHue = angle; };
    hooks.loadSkinCatalog = [] {
        g_skinCatalog = LoadSkinCatalog(Paths().skinsDir);
        QStringList names;
        for (const CSkinInfo &skin : g_skinCatalog)
            names.append(skin.name);
        return names;
    };
    hooks.chooseSkin = [](const QString &name) { StartSkin(g_skinCatalog, name, g_startHue); };
    hooks.releaseSkin = [] { ClearAllSkinCaches(); };
    hooks.runParentDialog = RunParentDialog;
    hooks.downloadBridge = [] { return &CDownloadBridge::Instance(); };
    hooks.createEngine = []() -> std::unique_ptr<CMediaCoreController> {
        return std::make_unique<CDShowPlayerWrapper>(&CDownloadBridge::Instance());
    };
    hooks.loadAlbums = [] {
        AlbumStore *store = AlbumStore::Instance();
        store->LoadAlbums();
        store->LoadGlobal();
        return store;
    };
    hooks.saveAlbums = [] {
        AlbumStore *store = AlbumStore::Instance();
        store->SaveAlbums();
        store->SaveGlobal();
    };
    hooks.deleteSingletons = [] {
        AlbumStore::DestroyInstance();
        CDownloadBridge::DestroyInstance();
    };

    CQvTunaroApp app(QApplication::arguments().mid(1), Paths(), InstancePaths::ForCurrentUser(),
                     std::move(hooks));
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
    InstallFatalSignalHandlers([] { if (g_app) g_app->EmergencySave(); }, Paths().cacheDir);
    const int code = app.Run();
    g_app = nullptr;
    return code;
}
