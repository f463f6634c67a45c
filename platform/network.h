#pragma once
// Whether the network is worth trying: workers that need it start only
// when this says yes.

#include <QString>

// True when an interface other than loopback is up, or when serviceHost is
// a loopback address (the service then runs on this machine). The
// environment variable QVTUNARO_NETWORK ("up" or "down") overrides both.
bool IsNetworkAlive(const QString &serviceHost = QString());
