#include "platform/mpris.h"

CMprisPublisher::CMprisPublisher(QObject *parent) : QObject(parent) {}

CMprisPublisher::~CMprisPublisher() = default;

bool CMprisPublisher::Start() {
    // The bus service is not wired yet.
    return false;
}

void CMprisPublisher::Publish(const MprisTrack &, const QString &) {}

void CMprisPublisher::SetPlaybackStatus(const QString &) {}

void CMprisPublisher::Clear() {}
