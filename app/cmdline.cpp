#include "app/cmdline.h"

#include <QDir>

CQvTunaroCmdLine::CQvTunaroCmdLine(const QStringList &arguments) {
    for (const QString &argument : arguments) {
        if (argument.startsWith("--"))
            m_parameters.append(argument.mid(2));
        else if (argument.startsWith('-'))
            m_parameters.append(argument.mid(1));
        else
            m_parameters.append(argument);
    }
}

bool StartupOptions::HasCompleteLogin() const {
    for (int i = 0; i < 5; ++i) {
        if (loginValues[static_cast<size_t>(i)].isEmpty())
            return false;
    }
    return true;
}

namespace {

// A relative path names a file from the folder the player was started in;
// the running player that receives it has another one. URLs stay as given.
QString AbsolutePath(const QString &path) {
    if (path.isEmpty() || path.contains(QLatin1String("://")) || QDir::isAbsolutePath(path))
        return path;
    return QDir::current().absoluteFilePath(path);
}

}  // namespace

StartupOptions ScanCommandLine(const QStringList &parameters) {
    StartupOptions options;
    const int count = parameters.size();
    auto next = [&](int i) { return i + 1 < count ? parameters[i + 1] : QString(); };
    for (int i = 0; i < count; ++i) {
        const QString &entry = parameters[i];
        if (entry == "login") {
            // The values are copied but still examined as entries themselves.
            for (int k = 0; k < 6; ++k)
                options.loginValues[static_cast<size_t>(k)] =
                    i + 1 + k < count ? parameters[i + 1 + k] : QString();
        } else if (entry == "local") {
            options.localMode = true;
            options.localCommand = next(i);
        } else if (entry == "play" || entry == "add") {
            options.localMode = true;
            options.handOverMode = entry;
            // One path per line: the receiving player splits the text at
            // line ends, so several paths never run into each other.
            const QString path = AbsolutePath(next(i).trimmed());
            if (!path.isEmpty())
                options.pathText =
                    options.pathText.isEmpty() ? path : options.pathText + '\n' + path;
        } else if (entry == "force") {
            options.force = true;
        } else if (entry == "v") {
            options.verbose = true;
        }
    }
    return options;
}

bool WantsDebugOutput(const StartupOptions &options, const QByteArray &debugVariable) {
    return options.verbose || debugVariable.trimmed() == "1";
}
