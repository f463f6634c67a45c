#pragma once
// The player's command line: "-play PATH", "-add PATH", "-local COMMAND",
// "-login" with six values, "-force", "-v" (debug lines on standard
// error). Switches start with "-" or "--"; "/" never starts a switch,
// because paths start with it.

#include <QString>
#include <QStringList>

#include <array>

// Collects the parameters in order; a switch loses its leading dashes.
class CQvTunaroCmdLine {
public:
    explicit CQvTunaroCmdLine(const QStringList &arguments);  // without argv[0]
    const QStringList &Parameters() const { return m_parameters; }

private:
    QStringList m_parameters;
};

struct StartupOptions {
    std::array<QString, 6> loginValues;  // name, domain, sid, user id, second value, display name
    bool localMode = false;
    QString localCommand;
    QString handOverMode;  // "play" or "add" (the last one given)
    QString pathText;
    bool force = false;
    bool verbose = false;  // "-v"

    // The first five sign-in values are all given (the sixth may be empty).
    bool HasCompleteLogin() const;
};

StartupOptions ScanCommandLine(const QStringList &parameters);

// Whether debug lines go to standard error: with "-v", or when the
// environment's QVTUNARO_DEBUG (given as debugVariable) is "1".
bool WantsDebugOutput(const StartupOptions &options, const QByteArray &debugVariable);
