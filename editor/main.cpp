// vantrel: the Corvane Level Editor.
//   vantrel [--root DIR] [FILE.crv]                   the editor
//   vantrel --create ANSWERS.json [--root DIR] [--yes] a level set, no window
//   vantrel --compile FILE.crv [--root DIR]            compile it, no window
//   vantrel --version | --help
#include "compiler/CompileCommand.h"
#include "core/ProgramFolder.h"
#include "platform/msgbox.h"
#include "shell/Icons.h"
#include "shell/QtMessageBox.h"
#include "shell/WindowSystem.h"
#include "shell/frmMain.h"
#include "shell/modGloabals.h"
#include "wizard/CreateCommand.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage:\n"
    "  vantrel [--root DIR] [FILE.crv]\n"
    "  vantrel --create ANSWERS.json [--root DIR] [--yes]\n"
    "  vantrel --compile FILE.crv [--root DIR]\n"
    "\n"
    "Without --create or --compile, opens the Corvane Level Editor, with FILE.crv (a\n"
    "level set) open in its text window when given.\n"    "\n"
    "Options:\n"
    "  --root DIR             use DIR as the program folder; level sets go to\n"
    "                         DIR/Build (created, with the build kit, when missing).\n"
    "                         Without it the program folder is the folder of this\n"
    "                         program when that holds Build/Tools and may be\n"
    "                         written, else $XDG_DATA_HOME/vantrel\n"
    "                         (~/.local/share/vantrel)\n"
    "  --create ANSWERS.json  run the level wizard without a window, with the answers\n"
    "                         in ANSWERS.json, and print the path of the level set\n"
    "                         written. Needs no display. Questions and messages are\n"
    "                         printed to standard error as \"TITLE: TEXT\".\n"
    "  --yes                  with --create: answer Yes to questions (otherwise No)\n"
    "  --compile FILE.crv     compile the level set without a window: the build kit\n"
    "                         makes the five calculator programs, which are collected\n"
    "                         into DIR/Build/82, 83, 83 plus, 85 and 86. Prints one\n"
    "                         line per model, \"CALCULATOR: PATH\" or \"CALCULATOR:\n"
    "                         missing\"; the kit's messages, and why a compile\n"
    "                         failed, go to standard error.\n"
    "                         Needs no display.\n"
    "  -h, --help             show this help\n"
    "  --version              show the version\n"
    "\n"
    "Exit status of --create: 0 written, 1 a wizard page refused the answers (nothing\n"
    "is left behind), 2 bad command line or unreadable or bad ANSWERS.json.\n"
    "Exit status of --compile: 0 all five programs collected, 1 the compile failed,\n"
    "2 bad command line.\n"
    "Both exit with status 1 when the build folder cannot be made ready.\n\n";

bool HasArg(int argc, char** argv, const char* name) {
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0 || (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '='))
            return true;
    return false;
}

void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Headless runs print only their own messages; Qt's chatter about the
    // offscreen platform is dropped, real trouble still shows.
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    if (HasArg(argc, argv, "--help") || HasArg(argc, argv, "-h")) {
        std::fputs(kUsage, stdout);
        std::fputs(vantrel::CreateKeysHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (HasArg(argc, argv, "--version")) {
        std::fputs("vantrel " VANTREL_VERSION "\n", stdout);
        return 0;
    }
    const bool headless = HasArg(argc, argv, "--create") || HasArg(argc, argv, "--compile");
    if (headless) {
        // No display needed: scripts and CI run this with DISPLAY unset.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(QuietQt);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    QCommandLineParser parser;
    const QCommandLineOption create(QStringLiteral("create"), QString(), QStringLiteral("ANSWERS.json"));
    const QCommandLineOption root(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption yes(QStringLiteral("yes"));
    const QCommandLineOption compile(QStringLiteral("compile"), QString(), QStringLiteral("FILE.crv"));
    parser.addOptions({create, root, yes, compile});
    auto usageError = [](const QString& text) {
        std::fprintf(stderr, "vantrel: %s\n\n%s", text.toLocal8Bit().constData(), kUsage);
        return 2;
    };
    if (!parser.parse(QApplication::arguments())) return usageError(parser.errorText());
    const QStringList files = parser.positionalArguments();
    if (files.size() > (parser.isSet(create) || parser.isSet(compile) ? 0 : 1))
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(files.last()));
    if (parser.isSet(yes) && !parser.isSet(create)) return usageError(QStringLiteral("--yes goes with --create"));
    if (parser.isSet(create) && parser.isSet(compile))
        return usageError(QStringLiteral("--create and --compile go one at a time"));

    if (parser.isSet(root)) ProgramFolder::SetAppPath(parser.value(root));
    // The build folder, its model folders and the build kit; an installed
    // editor works in the user's data folder.
    const QString notReady = ProgramFolder::Prepare();
    if (!notReady.isEmpty() && headless) {
        std::fprintf(stderr, "vantrel: %s\n", notReady.toLocal8Bit().constData());
        return 1;
    }

    if (parser.isSet(compile)) return vantrel::RunCompile(parser.value(compile));
    if (headless) return vantrel::RunCreate({parser.value(create), parser.isSet(yes)});

    QApplication::setWindowIcon(vantrel::ResourceIcon(101));
    vantrel::InstallQtMessageBox();
    frmMain main;
    // On a bare X server (no window manager) nobody honours the maximise
    // request and the frame would stay at its small design size.
    if (!vantrel::HasWindowManager()) main.setGeometry(main.screen()->availableGeometry());
    main.showMaximized();
    main.activateWindow();
    if (!notReady.isEmpty()) {
        // The editor still opens and edits level sets elsewhere.
        QTimer::singleShot(0, &main, [notReady] {
            platform::MessageBox(notReady.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Warning,
                                 modGloabals::AppTitle);
        });
    }
    if (!files.isEmpty()) {
        // Opened once the frame is up, so the level-set window takes its size from it.
        const QString path = QFileInfo(files.first()).absoluteFilePath();
        QTimer::singleShot(0, &main, [&main, path] { main.OpenLevelSet(path); });
    }
    return QApplication::exec();
}
