// hotkeyprobe: global hot keys on the X11 display of DISPLAY, driven
// through standard input and output so that a test running without a
// display can watch them.
//
//   arguments          ID=KEYS registrations, KEYS as QKeySequence's
//                      portable text ("Ctrl+Alt+F3", "Toggle Media Play/Pause")
//   output             per argument "registered ID" or "refused ID", then "ready"
//   input "register ID=KEYS"  -> "registered ID" or "refused ID"
//   input "unregister ID"     -> "unregistered ID"
//   every activation          -> "activated ID"
//
// Ends when standard input closes, or after two minutes so that it never
// outlives a test.
#include "platform/gui/globalhotkeys.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <cstdio>

namespace {

void Say(const QString &line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// "ID=KEYS": registers and says how it went.
void RegisterBinding(CGlobalHotKeys &keys, const QString &spec) {
    const int equals = spec.indexOf('=');
    bool idOk = false;
    const int id = spec.left(equals).toInt(&idOk);
    const QKeySequence sequence =
        QKeySequence::fromString(spec.mid(equals + 1), QKeySequence::PortableText);
    const bool ok = equals > 0 && idOk && sequence.count() == 1 &&
                    keys.Register(id, sequence[0].keyboardModifiers(), sequence[0].key());
    Say(QString(ok ? "registered %1" : "refused %1").arg(spec.left(equals)));
}

void RunCommand(CGlobalHotKeys &keys, const QString &line) {
    if (line.startsWith("register "))
        RegisterBinding(keys, line.mid(9).trimmed());
    else if (line.startsWith("unregister ")) {
        keys.Unregister(line.mid(11).trimmed().toInt());
        Say("unregistered " + line.mid(11).trimmed());
    }
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    CGlobalHotKeys keys;
    QObject::connect(&keys, &CGlobalHotKeys::activated,
                     [](int id) { Say(QString("activated %1").arg(id)); });
    for (const QString &spec : app.arguments().mid(1))
        RegisterBinding(keys, spec);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, count);
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            RunCommand(keys, QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    QTimer::singleShot(120000, &app, &QGuiApplication::quit);
    Say("ready");
    return app.exec();
}
