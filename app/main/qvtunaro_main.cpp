// The player program: wires the subsystems together and runs the
// application object.

#include "app/qvtunaroapp.h"
#include "library/albumstore.h"
#include "platform/fatalsignals.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <cstdio>

namespace {

CQvTunaroApp *g_app = nullptr;

// Skin folders under skins/ that hold a "skin.ini" ("common" is shared,
// not a skin). Stands in for the skin catalogue until the skin engine
// provides it.
QStringList ListSkinFolders(const QString &skinsDir) {
    QStringList skins;
    const QStringList folders = QDir(skinsDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                         QDir::Name);
    for (const QString &folder : folders) {
        if (folder != "common" && QFileInfo::exists(skinsDir + folder + "/skin.ini"))
            skins.append(folder);
    }
    return skins;
}

void LogHandOver(const HandOverMessage &message) {
    if (message.isCopyData)
        std::fprintf(stderr, "QvTunaro: hand-over: %s\n", qPrintable(message.text));
    else
        std::fprintf(stderr, "QvTunaro: message %d %lld %lld\n", message.message,
                     static_cast<long long>(message.wParam),
                     static_cast<long long>(message.lParam));
}

// Runs the event loop until the user closes the window or the process is
// asked to end. The skinned main window takes this place once it exists.
void RunParentDialog(CQvTunaroApp &app) {
    QObject::connect(app.Instance(), &CSingleInstance::messageReceived, LogHandOver);
    QuitEventLoopOnTermination();
    std::unique_ptr<QLabel> window;
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal") {
        window = std::make_unique<QLabel>(ProductName());
        window->setWindowTitle(ProductName());
        window->setAlignment(Qt::AlignCenter);
        window->resize(360, 120);
        window->show();
        QApplication::setQuitOnLastWindowClosed(true);
    } else {
        QApplication::setQuitOnLastWindowClosed(false);
    }
    std::fprintf(stderr, "QvTunaro: running\n");
    QApplication::exec();
}

}  // namespace

int main(int argc, char **argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(ProductName());

    StartupHooks hooks;
    hooks.loadSkinCatalog = [] { return ListSkinFolders(Paths().skinsDir); };
    hooks.runParentDialog = RunParentDialog;
    hooks.loadAlbums = [] {
        AlbumStore *store = AlbumStore::Instance();
        store->LoadAlbums();
        store->LoadGlobal();
    };
    hooks.saveAlbums = [] {
        AlbumStore *store = AlbumStore::Instance();
        store->SaveAlbums();
        store->SaveGlobal();
    };
    hooks.deleteSingletons = [] { AlbumStore::DestroyInstance(); };

    CQvTunaroApp app(QApplication::arguments().mid(1), Paths(), InstancePaths::ForCurrentUser(),
                     std::move(hooks));
    g_app = &app;
    InstallFatalSignalHandlers([] { if (g_app) g_app->EmergencySave(); }, Paths().cacheDir);
    const int code = app.Run();
    g_app = nullptr;
    return code;
}
