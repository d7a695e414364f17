#include "shell/EndingSignals.h"

#include "core/Recovery.h"
#include "shell/RecoveryKeeper.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {
namespace {

// The handler only writes the signal's number into a socket, which the
// event loop reads.
int g_socket[2] = {-1, -1};
volatile sig_atomic_t g_signalled = 0;

void OnSignal(int signal) {
    if (g_signalled) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_signalled = signal;
    const char byte = char(signal);
    (void)!::write(g_socket[1], &byte, 1);
}

} // namespace

void CatchEndingSignals() {
    if (g_socket[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_socket) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}

void CloseOnEndingSignal(frmMain& main) {
    if (g_socket[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_socket[0], QSocketNotifier::Read, &main);
    QObject::connect(notifier, &QSocketNotifier::activated, &main, [&main] {
        char byte = 0;
        while (::read(g_socket[0], &byte, 1) > 0) {}
        // The unsaved text to its recovery file now, kept for the next start.
        recovery::Session::KeepForNextStart();
        RecoveryKeeper::WriteAllNow();
        // Boxes and dialogs open now are answered as Esc would; the frame
        // closes once their loops have ended.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            if (QApplication::activeModalWidget() == modal) break;
        }
        QTimer::singleShot(0, &main, [&main] {
            if (!main.close()) QApplication::exit(128 + int(g_signalled));
        });
    });
}

int EndingSignal() { return int(g_signalled); }

} // namespace vantrel
