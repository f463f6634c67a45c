// Patchly: the updater program. It downloads and installs a newer release;
// until that lands it only reports that there is nothing to do.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Patchly: no update to install.\n");
    return 0;
}
