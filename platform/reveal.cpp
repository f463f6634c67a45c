#include "platform/reveal.h"

void RevealFile(const QString &) {
    // The file manager is not reached yet.
}
