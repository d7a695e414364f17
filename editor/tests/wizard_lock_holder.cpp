// wizard_lock_holder PROGRAM_FOLDER: holds the program folder's wizard working
// file, as a level wizard in another editor does, until its standard input
// closes. Prints "held" once it holds it; exit status 1 when it could not.
// The tests use it as the other editor, and kill it to leave a dead lock.
#include "core/modWizard.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace vantrel;
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: wizard_lock_holder PROGRAM_FOLDER\n", stderr);
        return 2;
    }
    modWizard::TempPath = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Build/temp.crv");
    if (modWizard::LockWorkingFile() != modWizard::WorkingFileLock::Held) {
        std::fprintf(stderr, "wizard_lock_holder: cannot hold %s\n",
                     modWizard::WorkingFileLockPath().toLocal8Bit().constData());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {}
    modWizard::UnlockWorkingFile();
    return 0;
}
