// The editor itself, the entry of libvantrel_editor.so (core/EditorModule.h):
// `vantrel` without --create or --compile loads this library and runs it.
// Everything that needs QtGui and QtWidgets starts here.
#include "app/EndingSignals.h"
#include "app/frmMain.h"
#include "core/EditorModule.h"
#include "core/ProgramFolder.h"
#include "core/Recovery.h"
#include "core/modWizard.h"
#include "levelset/RecoveryOffer.h"
#include "platform/msgbox.h"
#include "ui/Icons.h"
#include "ui/QtMessageBox.h"
#include "ui/WindowSystem.h"
#include "ui/modGloabals.h"
#include "workbench/WorkbenchSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>

using namespace vantrel;

extern "C" __attribute__((visibility("default"))) int VantrelEditorMain(EditorStart& start) {
    // The library's entry has exactly the type the program looks it up as.
    static_assert(std::is_same_v<decltype(&VantrelEditorMain), EditorEntry>);

    QApplication app(start.argc, start.argv);
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // The desktop matches the windows to the installed desktop file (on
    // Wayland by this name alone): its name, icon and task-bar entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.Vantrel"));
    // The program folder: its build folder, the model folders and the build
    // kit; an installed editor works in the user's data folder. Why it
    // cannot be made ready, or an empty text.
    if (!start.root.isEmpty()) modGloabals::SetAppPath(start.root);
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
        // request and the main window would stay at its small design size.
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
            // Opened once the main window is up, so the level-set window takes its size from it.
            const QString path = QFileInfo(start.file).absoluteFilePath();
            QTimer::singleShot(0, &main, [&main, path] { main.OpenLevelSet(path); });
        }
        // Then what an editor that ended without saving left behind.
        QTimer::singleShot(0, &main, [] { OfferRecoveredTexts(); });
        CloseOnEndingSignal(main);
        code = QApplication::exec();
        if (EndingSignal()) code = 128 + EndingSignal();
    }
    recovery::Session::End();
    // The end of the editor ends a wizard's hold on its working file.
    modWizard::UnlockWorkingFile();
    return code;
}
