// vantrel: the Corvane Level Editor.
//   vantrel [--root DIR] [FILE.crv]                   the editor
//   vantrel --create ANSWERS.json [--root DIR] [--yes] a level set, no window
//   vantrel --compile FILE.crv [--root DIR]            compile it, no window
#include "compiler/CompileCommand.h"
#include "shell/Icons.h"
#include "shell/QtMessageBox.h"
#include "shell/WindowSystem.h"
#include "shell/frmMain.h"
#include "shell/modGloabals.h"
#include "wizard/CreateCommand.h"
#include "wizard/modWizard.h"
#include "workbench/WorkbenchSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

const char* const kUsage =
    "Usage:\n"
    "  vantrel [--root DIR] [FILE.crv]\n"
    "  vantrel --create ANSWERS.json [--root DIR] [--yes]\n"
    "  vantrel --compile FILE.crv [--root DIR]\n"
    "\n"
    "Without --create or --compile, opens the Corvane Level Editor, with FILE.crv (a\n"
    "level set) open in its text window when given. Qt's own window options (-style\n"
    "NAME, -platform NAME, ...) go with the editor too.\n"
    "\n"
    "Options:\n"
    "  --root DIR             use DIR as the program folder instead of the folder of\n"
    "                         this program; level sets go to DIR/Build (created when\n"
    "                         missing)\n"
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
    "\n"
    "Exit status of --create: 0 written; 1 a wizard page refused the answers, another\n"
    "level wizard is writing in the program folder, or the level set could not be\n"
    "written (the message says which; nothing is left behind); 2 bad command line or\n"
    "unreadable or bad ANSWERS.json.\n"
    "Exit status of --compile: 0 all five programs collected, 1 the compile failed,\n"
    "2 bad command line.\n"
    "A bad command line is found before any window system is asked for: it needs no\n"
    "display.\n\n";

void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Headless runs print only their own messages; Qt's chatter about the
    // offscreen platform is dropped, real trouble still shows.
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

int UsageError(const QString& text) {
    std::fprintf(stderr, "vantrel: %s\n\n%s", text.toLocal8Bit().constData(), kUsage);
    return 2;
}

// Qt's own window options (-style fusion, -platform xcb, ...), which the
// editor's QApplication takes; documented with QApplication and
// QGuiApplication. With a value, then without.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                       "style", "stylesheet", "display", "geometry", "title", "icon", "name"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

struct CommandLine {
    QString create, compile, root, file;
    bool yes = false, help = false, qtOptions = false;
};

// Reads the whole command line before any part of Qt starts: a bad one is
// a usage error (exit status 2) whether or not there is a display.
std::optional<CommandLine> Parse(int argc, char** argv, QString& error) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-style" is Qt's option, not -s -t -y -l -e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption create("create", QString(), "ANSWERS.json");
    const QCommandLineOption root("root", QString(), "DIR");
    const QCommandLineOption yes("yes");
    const QCommandLineOption compile("compile", QString(), "FILE.crv");
    parser.addOptions({help, create, root, yes, compile});
    QStringList qtNames;
    for (const char* name : kQtValueOptions) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE")));
        qtNames << QString::fromLatin1(name);
    }
    for (const char* name : kQtFlagOptions) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
        qtNames << QString::fromLatin1(name);
    }
    if (!parser.parse(args)) {
        error = parser.errorText();
        return std::nullopt;
    }

    CommandLine line;
    line.help = parser.isSet(help);
    if (line.help) return line;
    for (const QString& name : parser.optionNames()) {
        if (qtNames.contains(name)) line.qtOptions = true;
        // --create and --compile are one each; a second would be dropped silently.
        if ((name == "create" || name == "compile" || name == "root") && parser.values(name).size() > 1) {
            error = QStringLiteral("--%1 is given more than once").arg(name);
            return std::nullopt;
        }
    }
    const bool headless = parser.isSet(create) || parser.isSet(compile);
    const QStringList files = parser.positionalArguments();
    if (files.size() > (headless ? 0 : 1)) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(files.last());
        return std::nullopt;
    }
    if (parser.isSet(yes) && !parser.isSet(create)) {
        error = QStringLiteral("--yes goes with --create");
        return std::nullopt;
    }
    if (parser.isSet(create) && parser.isSet(compile)) {
        error = QStringLiteral("--create and --compile go one at a time");
        return std::nullopt;
    }
    if (headless && line.qtOptions) {
        error = QStringLiteral("Qt's window options go only with the editor, not with --create or --compile");
        return std::nullopt;
    }
    for (const QCommandLineOption* option : {&create, &compile, &root}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
            // An empty --root is not the current folder.
            error = QStringLiteral("--%1 needs a non-empty %2").arg(option->names().first(), option->valueName());
            return std::nullopt;
        }
    }
    line.create = parser.value(create);
    line.compile = parser.value(compile);
    line.root = parser.value(root);
    line.yes = parser.isSet(yes);
    if (!files.isEmpty()) line.file = files.first();
    return line;
}

} // namespace

int main(int argc, char** argv) {
    QString error;
    const std::optional<CommandLine> line = Parse(argc, argv, error);
    if (!line) return UsageError(error);
    if (line->help) {
        std::fputs(kUsage, stdout);
        std::fputs(vantrel::CreateKeysHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Creates the build folder of the program folder; false, said, when it cannot.
    auto buildFolder = [&line]() {
        if (!line->root.isEmpty()) modGloabals::SetAppPath(line->root);
        if (modGloabals::EnsureBuildFolder()) return true;
        std::fprintf(stderr, "vantrel: cannot create the build folder %s\n",
                     modGloabals::BuildPath().toLocal8Bit().constData());
        return false;
    };

    if (!line->compile.isEmpty()) {
        // The compile needs no window system at all.
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        if (!buildFolder()) return 1;
        return vantrel::RunCompile(line->compile);
    }

    if (!line->create.isEmpty()) {
        // The wizard's pages are widgets: they run on the offscreen platform,
        // so no display is needed; scripts and CI run this with DISPLAY unset.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(QuietQt);
        QApplication app(argc, argv);
        if (!buildFolder()) return 1;
        const int code = vantrel::RunCreate({line->create, line->yes});
        modWizard::UnlockWorkingFile();
        return code;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    if (!line->root.isEmpty()) modGloabals::SetAppPath(line->root);
    modGloabals::EnsureBuildFolder(); // the editor says so where it cannot write

    QApplication::setWindowIcon(vantrel::ResourceIcon(101));
    vantrel::InstallQtMessageBox();
    // The workbench keeps its recent files and layout in the user's config folder.
    vantrel::WorkbenchSettings::Enable(true);
    int code = 0;
    {
        frmMain main;
        // On a bare X server (no window manager) nobody honours the maximise
        // request and the frame would stay at its small design size.
        if (!vantrel::HasWindowManager()) main.setGeometry(main.screen()->availableGeometry());
        main.showMaximized();
        main.activateWindow();
        if (!line->file.isEmpty()) {
            // Opened once the frame is up, so the level-set window takes its size from it.
            const QString path = QFileInfo(line->file).absoluteFilePath();
            QTimer::singleShot(0, &main, [&main, path] { main.OpenLevelSet(path); });
        }
        code = QApplication::exec();
    }
    // The end of the editor ends a wizard's hold on its working file.
    modWizard::UnlockWorkingFile();
    return code;
}
