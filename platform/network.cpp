/*
 * Decides whether network work is worth starting. An environment override is checked first, then a
 * loopback service host, then any interface other than loopback that is both up and running.
 */
#include "platform/network.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcessEnvironment>

bool IsNetworkAlive(const QString &serviceHost) {
    const QString forced =
        QProcessEnvironment::systemEnvironment().value("QVTUNARO_NETWORK").toLower();
    if (forced == "up")
        return true;
    if (forced == "down")
        return false;
    // A service on this machine needs no interface, so this check comes before the interface scan.
    if (serviceHost == "localhost" || QHostAddress(serviceHost).isLoopback())
        return true;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}
