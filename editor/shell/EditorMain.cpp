// The editor itself, the entry of libvantrel_editor.so (core/EditorModule.h):
// `vantrel` without --create or --compile loads this library and runs it.
// Everything that needs QtGui and QtWidgets starts here.
#include "core/EditorModule.h"
#include "core/ProgramFolder.h"
#include "core/Recovery.h"
#include "core/modGloabals.h"
#include "core/modWizard.h"
#include "platform/msgbox.h"
#include "shell/Icons.h"
#include "shell/QtMessageBox.h"
#include "shell/RecoveryKeeper.h"
#include "shell/RecoveryOffer.h"
#include "shell/WindowSystem.h"
#include "shell/frmMain.h"
#include "workbench/WorkbenchSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal)
// end the editor through its normal close: the handler only writes the
// signal's number into a socket, which the event loop reads.
int g_signalSocket[2] = {-1, -1};
volatile sig_atomic_t g_signalled = 0;

void OnSignal(int signal) {
    if (g_signalled) {
        // Told twice: at once, as before.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_signalled = signal;
    const char byte = char(signal);
    (void)!::write(g_signalSocket[1], &byte, 1);
}

void CatchEndingSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSocket) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int VantrelEditorMain(EditorStart& start) {
    // The library's entry has exactly the type the program looks it up as.
    static_assert(std::is_same_v<decltype(&VantrelEditorMain), EditorEntry>);

    QApplication app(start.argc, start.argv);
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // The program folder: its build folder, the model folders and the build
    // kit; an installed editor works in the user's data folder. Why it
    // cannot be made ready, or an empty text.
    if (!start.root.isEmpty()) ProgramFolder::SetAppPath(start.root);
    const QString notReady = ProgramFolder::Prepare(true);

    QApplication::setWindowIcon(ResourceIcon(101));
    InstallQtMessageBox();
    CatchEndingSignals();
    // Unsaved text goes to recovery files while the editor runs; without a
    // recovery folder the editor still works, and says why once.
    const QString noRecovery = recovery::Session::Start();
    if (!noRecovery.isEmpty())
        std::fprintf(stderr, "vantrel: unsaved changes cannot be kept for after a crash: %s\n",
                     noRecovery.toLocal8Bit().constData());
    // The workbench keeps its recent files and layout in the user's config folder.
    WorkbenchSettings::Enable(true);
    int code = 0;
    {
        frmMain main;
        // On a bare X server (no window manager) nobody honours the maximise
        // request and the frame would stay at its small design size.
        if (!HasWindowManager()) main.setGeometry(main.screen()->availableGeometry());
        main.showMaximized();
        main.activateWindow();
        if (!notReady.isEmpty()) {
            // The editor still opens and edits level sets elsewhere.
            QTimer::singleShot(0, &main, [notReady] {
                platform::MessageBox(notReady.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Warning,
                                     modGloabals::AppTitle);
            });
        }
        if (!start.file.isEmpty()) {
            // Opened once the frame is up, so the level-set window takes its size from it.
            const QString path = QFileInfo(start.file).absoluteFilePath();
            QTimer::singleShot(0, &main, [&main, path] { main.OpenLevelSet(path); });
        }
        // Then what an editor that ended without saving left behind.
        QTimer::singleShot(0, &main, [] { OfferRecoveredTexts(); });
        std::unique_ptr<QSocketNotifier> signalNotifier;
        if (g_signalSocket[0] >= 0) {
            signalNotifier = std::make_unique<QSocketNotifier>(g_signalSocket[0], QSocketNotifier::Read);
            QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &main, [&main] {
                char byte = 0;
                while (::read(g_signalSocket[0], &byte, 1) > 0) {}
                // The unsaved text to its recovery file now, then the
                // normal close, which cannot ask: no one may be there.
                recovery::Session::KeepForNextStart();
                RecoveryKeeper::WriteAllNow();
                // Modal boxes and dialogs open now are answered as Esc
                // would; the frame closes once their loops have ended.
                while (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->close();
                    if (QApplication::activeModalWidget() == modal) break;
                }
                QTimer::singleShot(0, &main, [&main] {
                    if (!main.close()) QApplication::exit(128 + int(g_signalled));
                });
            });
        }
        code = QApplication::exec();
        if (g_signalled) code = 128 + int(g_signalled);
    }
    recovery::Session::End();
    // The end of the editor ends a wizard's hold on its working file.
    modWizard::UnlockWorkingFile();
    return code;
}
