// vantrel: the Corvane Level Editor.
//   vantrel [--root DIR] [FILE.crv]                   the editor
//   vantrel --create ANSWERS.json [--root DIR] [--yes] a level set, no window
//   vantrel --compile FILE.crv [--root DIR]            compile it, no window
//   vantrel --compile FILE.crv|FOLDER ... [--root DIR] [--keep-going|--stop-on-error]
//                                                      many at once, no window
//   vantrel --levels FILE.crv                          its levels as JSON
//   vantrel --apply FILE.crv EDITS.json [--root DIR]   edit its levels, no window
//   vantrel --send FILE.crv --model M [--cable C] [--port N] [--replace]
//           [--timeout SECONDS] [--root DIR]            send its program to a calculator
//   vantrel --list-cables                              the link cables found
//   vantrel --check FILE.crv [FILE.crv ...] [--json] [--root DIR]
//                                                      its problems, no window
//   vantrel --version | --help
// This program links the window-free core and QtCore only, so the commands
// start quickly; the editor's windows are a library of their own
// (core/EditorModule.h), loaded when the editor opens; the link libraries
// too (core/LinkModule.h), loaded for --send and --list-cables.
#include "core/CheckCommand.h"
#include "core/CompileCommand.h"
#include "core/CreateCommand.h"
#include "core/EditorModule.h"
#include "core/LevelsCommand.h"
#include "core/LinkModule.h"
#include "core/ProgramFolder.h"
#include "core/SendCommand.h"
#include "core/modWizard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace vantrel;

// Printed whole by --help, followed by the --create and --apply key help, and printed again after
// the message on any usage error. The rules it states (which options go together, the ranges of
// --port and --timeout, the exit statuses) are the ones Parse and main enforce, so a change to
// either needs a change here too.
const char* const kUsage =
    "Usage:\n"
    "  vantrel [--root DIR] [FILE.crv]\n"
    "  vantrel --create ANSWERS.json [--root DIR] [--yes]\n"
    "  vantrel --compile FILE.crv [--root DIR]\n"
    "  vantrel --compile FILE.crv|FOLDER ... [--root DIR] [--keep-going | --stop-on-error]\n"
    "  vantrel --levels FILE.crv\n"
    "  vantrel --apply FILE.crv EDITS.json [--root DIR]\n"
    "  vantrel --send FILE.crv --model 82|83|83p|85|86 [--cable auto|slv|gry|blk|vti]\n"
    "          [--port N] [--replace] [--timeout SECONDS] [--root DIR]\n"
    "  vantrel --list-cables\n"
    "  vantrel --check FILE.crv [FILE.crv ...] [--json] [--root DIR]\n"
    "\n"
    "Without --create, --compile, --levels, --apply, --send, --list-cables or --check,\n"
    "opens the Corvane Level Editor, with FILE.crv (a level set) open in its text\n"
    "window when given. Qt's own window options (-style NAME, -platform NAME, ...) go\n"
    "with the editor too.\n"
    "\n"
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
    "  --compile A.crv B.crv FOLDER ...\n"
    "                         compile many level sets in one run: each FILE.crv,\n"
    "                         and every .crv in each FOLDER in name order. Prints\n"
    "                         \"compiled: PATH\" or \"failed: PATH\" per level set\n"
    "                         and sums up at the end (\"48 compiled, 2 failed\");\n"
    "                         why a level set failed goes to standard error.\n"
    "  --keep-going           with many level sets: one that fails does not stop\n"
    "                         the others (the default)\n"
    "  --stop-on-error        with many level sets: stop at the first that fails\n"
    "  --levels FILE.crv      print the level set's levels and values as JSON: the\n"
    "                         author, name, setup, each level in table order (kind,\n"
    "                         enemies, pattern, lines), the boss data, the strength,\n"
    "                         the pictures, and what is kept as text and why.\n"
    "                         Needs no display.\n"
    "  --apply FILE.crv EDITS.json\n"
    "                         apply the operations in EDITS.json (below) to the\n"
    "                         level set's levels, in order, and save it; when one is\n"
    "                         refused nothing is written and the reason is printed.\n"
    "                         Pattern names are checked against the kit's\n"
    "                         Patterns.inc in the program folder. Needs no display.\n"
    "  --send FILE.crv        send the level set's program for one calculator over a\n"
    "                         link cable: finds and opens the cable, compiles the level\n"
    "                         set first when its program is missing or older than it,\n"
    "                         then sends the program. Prints \"CALCULATOR: NAME was\n"
    "                         sent ...\"; why it was not goes to standard error.\n"
    "                         Ctrl+C stops the transfer. Needs no display.\n"
    "  --model M              with --send: the calculator, 82 (TI-82), 83 (TI-83),\n"
    "                         83p (TI-83 Plus), 85 (TI-85) or 86 (TI-86). The TI-82\n"
    "                         and TI-85 must wait in their receive mode first (2nd\n"
    "                         LINK, RECEIVE)\n"
    "  --cable C              with --send: auto (find it; the default), slv\n"
    "                         (SilverLink, USB), gry (GrayLink, serial), blk\n"
    "                         (BlackLink, serial) or vti (the virtual link of\n"
    "                         emulators)\n"
    "  --port N               with --send: the cable's port, 1 to 4 (serial port N is\n"
    "                         /dev/ttyS(N-1); a SilverLink's is the Nth TI device on\n"
    "                         USB; vti: 2, an emulator takes 1)\n"
    "  --replace              with --send: replace a program of the same name on the\n"
    "                         calculator without asking (otherwise asked on a terminal,\n"
    "                         else not sent)\n"
    "  --timeout SECONDS      with --send: how long the calculator may take to answer\n"
    "                         (0.1 to 60; the link library's own, 1.5, by default)\n"
    "  --list-cables          print the link cables the link library finds\n"
    "  --check FILE.crv [FILE.crv ...]\n"
    "                         print the problems the editor underlines while typing\n"
    "                         (names used but defined nowhere, labels defined twice,\n"
    "                         numbers too large for their bytes, picture rows, the\n"
    "                         name line, includes the kit refuses, the level table)\n"
    "                         and the assembler's own messages, one a line:\n"
    "                         FILE:LINE:COLUMN: error|warning|note: message.\n"
    "                         The kit's files come from the program folder. Needs\n"
    "                         no display.\n"
    "  --json                 with --check: one JSON document instead\n"
    "  -h, --help             show this help\n"
    "  --version              show the version\n"
    "\n"
    "Exit status of --create: 0 written; 1 a wizard page refused the answers, another\n"
    "level wizard is writing in the program folder, or the level set could not be\n"
    "written (the message says which; nothing is left behind); 2 bad command line or\n"
    "unreadable or bad ANSWERS.json.\n"
    "Exit status of --compile: 0 all five programs collected (of every level set),\n"
    "1 a compile failed, 2 bad command line. SIGTERM, SIGINT or SIGHUP stop the\n"
    "compile (and a run of many): it says so and ends by that signal.\n"
    "Exit status of --levels and --apply: 0 printed, or applied and saved (or nothing\n"
    "to change); 1 the level set cannot be read or saved, or an operation was\n"
    "refused (nothing is written); 2 bad command line or malformed EDITS.json.\n"
    "Exit status of --send: 0 sent, 1 not sent (no cable, permission refused, no\n"
    "answer, out of memory, refused, cancelled, the compile failed; the message says\n"
    "which), 2 bad command line.\n"
    "--create, --compile and --send exit with status 1 when the build folder cannot\n"
    "be made ready.\n"
    "Exit status of --check: 0 no level set has an error (warnings and notes may be\n"
    "printed), 1 one has, or cannot be read; 2 bad command line.\n"
    "A bad command line is found before any window system is asked for: it needs no\n"
    "display.\n\n";

// Installed right after each command's QCoreApplication is built. Debug, info and warning messages
// vanish; critical and fatal ones reach standard error in the local encoding, one per line.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The commands print only their own messages; Qt's chatter is dropped,
    // real trouble still shows.
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Writes "vantrel: TEXT", a blank line and the whole usage to standard error. main calls it before
// any QCoreApplication exists, so a bad command line never needs a display.
int UsageError(const QString& text) {
    std::fprintf(stderr, "vantrel: %s\n\n%s", text.toLocal8Bit().constData(), kUsage);
    // The help text gives a bad command line exit status 2 for every command. Every Parse failure
    // goes through here, so they all share this one code.
    return CreateBadAnswers; // a bad command line, for --create and --compile alike
}

// Qt's own window options (-style fusion, -platform xcb, ...), which the
// editor's QApplication takes; documented with QApplication and
// QGuiApplication. With a value, then without.
const char* const kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "icon",   "name"};
// Registered without a value, so the parser does not take the next argument as theirs: `-reverse
// file.crv` keeps file.crv as the level set.
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The parsed command line. At most one command field is non-empty, since Parse refuses two. `file`
// holds the editor's level set, or EDITS.json for --apply. `batch` is only ever set with
// --compile.
struct CommandLine {
    QString create, compile, levels, apply, check, root, file;
    QStringList more;      // --compile: the level sets and folders after the first
    QStringList moreFiles; // --check's further level sets
    bool yes = false, help = false, version = false, qtOptions = false, json = false;
    bool stopOnError = false, batch = false;
    // Filled only when --send is given (model, cable, port, timeout in tenths, replace, file);
    // main tells a send by its non-empty `file`.
    SendOptions send;
    bool listCables = false;
};

// Reads the whole command line before any part of Qt starts: a bad one is
// a usage error (exit status 2) whether or not there is a display.
std::optional<CommandLine> Parse(int argc, char** argv, QString& error) {
    // All of argv goes in, program name too; QCommandLineParser skips the first element itself. No
    // QCoreApplication exists yet, so its arguments() cannot be used.
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-style" is Qt's option, not -s -t -y -l -e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // A plain option rather than addHelpOption, so --help prints kUsage instead of Qt's generated
    // text.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    // The value names double as the words in the empty-value message further down: "--root needs a
    // non-empty DIR".
    const QCommandLineOption create(QStringLiteral("create"), QString(), QStringLiteral("ANSWERS.json"));
    const QCommandLineOption root(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption yes(QStringLiteral("yes"));
    const QCommandLineOption compile(QStringLiteral("compile"), QString(), QStringLiteral("FILE.crv"));
    const QCommandLineOption levels(QStringLiteral("levels"), QString(), QStringLiteral("FILE.crv"));
    const QCommandLineOption apply(QStringLiteral("apply"), QString(), QStringLiteral("FILE.crv"));
    const QCommandLineOption keepGoing(QStringLiteral("keep-going"));
    const QCommandLineOption stopOnError(QStringLiteral("stop-on-error"));
    const QCommandLineOption check(QStringLiteral("check"), QString(), QStringLiteral("FILE.crv"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption send(QStringLiteral("send"), QString(), QStringLiteral("FILE.crv"));
    const QCommandLineOption model(QStringLiteral("model"), QString(), QStringLiteral("M"));
    const QCommandLineOption cable(QStringLiteral("cable"), QString(), QStringLiteral("C"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption replace(QStringLiteral("replace"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption listCables(QStringLiteral("list-cables"));
    parser.addOptions({help, version, create, root, yes, compile, levels, apply, send, model, cable, port, replace,
                       timeout, listCables, keepGoing, stopOnError, check, json});
    // Qt's window options are declared only so the parser accepts them. Their values are thrown
    // away; the editor gets argv untouched and its QApplication reads them itself. qtNames marks
    // them for the headless check below.
    QStringList qtNames;
    for (const char* name : kQtValueOptions) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE")));
        qtNames << QString::fromLatin1(name);
    }
    for (const char* name : kQtFlagOptions) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
        qtNames << QString::fromLatin1(name);
    }
    // Fails on an unknown option or a value-taking option with no value. Qt's own error text
    // becomes the usage message.
    if (!parser.parse(args)) {
        error = parser.errorText();
        return std::nullopt;
    }

    CommandLine line;
    line.help = parser.isSet(help);
    line.version = parser.isSet(version);
    // Help and version skip every later check: `--help --compile a.crv --levels b.crv` still
    // prints the help.
    if (line.help || line.version) return line;
    // optionNames lists each option name the parser found. Any Qt window option, with or without a
    // value, sets qtOptions.
    for (const QString& name : parser.optionNames()) {
        if (qtNames.contains(name)) line.qtOptions = true;
        // --create and --compile are one each; a second would be dropped silently.
        static const QStringList onceOnly = {
            QStringLiteral("create"), QStringLiteral("compile"), QStringLiteral("levels"), QStringLiteral("apply"),
            QStringLiteral("root"),   QStringLiteral("send"),    QStringLiteral("model"),  QStringLiteral("cable"),
            QStringLiteral("port"),   QStringLiteral("timeout"), QStringLiteral("check")};
        const bool once = onceOnly.contains(name);
        // values() holds one entry per occurrence. `--root A --root B` gives two, and is refused
        // rather than one silently winning. Flags such as --yes may repeat.
        if (once && parser.values(name).size() > 1) {
            error = QStringLiteral("--%1 is given more than once").arg(name);
            return std::nullopt;
        }
    }
    // Each isSet counts as 0 or 1. `--compile a.crv --check b.crv` makes 2 and is refused below;
    // any non-zero count means no window.
    const int commands = parser.isSet(create) + parser.isSet(compile) + parser.isSet(levels) + parser.isSet(apply) +
                         parser.isSet(send) + parser.isSet(listCables) + parser.isSet(check);
    const bool headless = commands > 0;
    const QStringList files = parser.positionalArguments();
    // --apply FILE.crv EDITS.json: the edits are its one argument; --compile
    // takes any number of level sets and folders after its own, --check any
    // number of level sets.
    const int wanted = parser.isSet(apply) ? 1 : headless ? 0 : 1;
    // `vantrel a.crv b.crv` has two positionals against one allowed, so the message names b.crv,
    // the last one.
    if (!parser.isSet(compile) && !parser.isSet(check) && files.size() > wanted) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(files.last());
        return std::nullopt;
    }
    if (parser.isSet(apply) && files.isEmpty()) {
        error = QStringLiteral("--apply needs EDITS.json after FILE.crv");
        return std::nullopt;
    }
    // Each companion option is tied to its command, so a stray one fails loudly instead of being
    // ignored.
    if (parser.isSet(yes) && !parser.isSet(create)) {
        error = QStringLiteral("--yes goes with --create");
        return std::nullopt;
    }
    for (const QCommandLineOption* option : {&keepGoing, &stopOnError}) {
        if (parser.isSet(*option) && !parser.isSet(compile)) {
            error = QStringLiteral("--%1 goes with --compile").arg(option->names().first());
            return std::nullopt;
        }
    }
    if (parser.isSet(keepGoing) && parser.isSet(stopOnError)) {
        error = QStringLiteral("--keep-going and --stop-on-error go one at a time");
        return std::nullopt;
    }
    // Checked before the general count so that --create with --compile gets its own wording.
    // --create with --levels passes here and is caught by the next check.
    if (int(parser.isSet(create)) + int(parser.isSet(compile)) + int(parser.isSet(send)) +
            int(parser.isSet(listCables)) >
        1) {
        error = parser.isSet(create) && parser.isSet(compile)
                    ? QStringLiteral("--create and --compile go one at a time")
                    : QStringLiteral("--create, --compile, --send and --list-cables go one at a time");
        return std::nullopt;
    }
    // The longer message names --check only when it is one of the clashing commands.
    if (commands > 1) {
        error = parser.isSet(check)
                    ? QStringLiteral(
                          "--create, --compile, --levels, --apply, --send, --list-cables and --check go "
                          "one at a time")
                    : QStringLiteral(
                          "--create, --compile, --levels, --apply, --send and --list-cables go one at a "
                          "time");
        return std::nullopt;
    }
    // `--compile a.crv -style fusion` ends here: Qt's options are only read by the editor's
    // QApplication, which a command never builds.
    if (headless && line.qtOptions) {
        error = parser.isSet(check)
                    ? QStringLiteral("Qt's window options go only with the editor, not with --check")
                    : QStringLiteral(
                          "Qt's window options go only with the editor, not with --create, --compile, --levels, "
                          "--apply, --send or --list-cables");
        return std::nullopt;
    }
    if (parser.isSet(json) && !parser.isSet(check)) {
        error = QStringLiteral("--json goes with --check");
        return std::nullopt;
    }
    // RunLevels gets only the file; main never sets a program folder for it, so a --root would
    // have no effect.
    if (parser.isSet(levels) && parser.isSet(root)) {
        error = QStringLiteral("--levels reads one file and needs no --root");
        return std::nullopt;
    }
    // --replace is a flag, the others take values; none of them is read without --send.
    for (const QCommandLineOption* option : {&model, &cable, &port, &replace, &timeout}) {
        if (parser.isSet(*option) && !parser.isSet(send)) {
            error = QStringLiteral("--%1 goes with --send").arg(option->names().first());
            return std::nullopt;
        }
    }
    if (parser.isSet(listCables) && parser.isSet(root)) {
        error = QStringLiteral("--list-cables needs no --root");
        return std::nullopt;
    }
    // Every --send value is checked here, before any link library is loaded, so a bad model,
    // cable, port or timeout is a usage error (status 2) and not a failed send (status 1).
    if (parser.isSet(send)) {
        line.send.model = parser.value(model);
        if (line.send.model.isEmpty()) {
            error = QStringLiteral("--send needs --model 82, 83, 83p, 85 or 86");
            return std::nullopt;
        }
        if (!link::FindModel(line.send.model)) {
            error = QStringLiteral("unknown --model \"%1\": 82, 83, 83p, 85 or 86").arg(line.send.model);
            return std::nullopt;
        }
        // Without --cable the cable is found automatically.
        line.send.cable = parser.isSet(cable) ? parser.value(cable) : QStringLiteral("auto");
        if (!link::FindCable(line.send.cable)) {
            error = QStringLiteral("unknown --cable \"%1\": auto, slv, gry, blk or vti").arg(line.send.cable);
            return std::nullopt;
        }
        if (parser.isSet(port)) {
            bool ok = false;
            line.send.port = parser.value(port).toInt(&ok);
            if (!ok || line.send.port < 1 || line.send.port > link::MaxPort) {
                error = QStringLiteral("--port takes 1 to %1, not \"%2\"").arg(link::MaxPort).arg(parser.value(port));
                return std::nullopt;
            }
            // The line above has already refused any cable FindCable does not know, so its result
            // can be used here. A port makes sense only for a named cable; with auto the cable is
            // searched for.
            if (link::FindCable(line.send.cable)->cable == link::Cable::Auto) {
                error = QStringLiteral("--port goes with a --cable other than auto");
                return std::nullopt;
            }
        }
        if (parser.isSet(timeout)) {
            bool ok = false;
            const double seconds = parser.value(timeout).toDouble(&ok);
            // The negated range also refuses any value for which both comparisons are false, such
            // as NaN, along with anything outside 0.1 to 60.
            if (!ok || !(seconds >= 0.1 && seconds <= 60)) {
                error = QStringLiteral("--timeout takes 0.1 to 60 seconds, not \"%1\"").arg(parser.value(timeout));
                return std::nullopt;
            }
            // Rounds to the nearest tenth: 1.5 gives 15, 2.26 gives 22.6 + 0.5 = 23.1 and so 23.
            // The range above keeps the result between 1 and 600.
            line.send.timeoutTenths = int(seconds * 10 + 0.5);
        }
        line.send.replace = parser.isSet(replace);
        line.send.file = parser.value(send);
    }
    line.listCables = parser.isSet(listCables);
    // `--root ""` or `--root=` parse as set with an empty value. main tests most commands by a
    // non-empty value, so an empty one would otherwise fall through to the editor.
    for (const QCommandLineOption* option : {&create, &compile, &levels, &apply, &send, &check, &root}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
            // An empty --root is not the current folder.
            error = QStringLiteral("--%1 needs a non-empty %2").arg(option->names().first(), option->valueName());
            return std::nullopt;
        }
    }
    // The level sets after --compile's own are positionals, so empty ones are caught here rather
    // than in the loop above.
    if (parser.isSet(compile) && files.contains(QString())) {
        error = QStringLiteral("--compile needs a non-empty FILE.crv or FOLDER");
        return std::nullopt;
    }
    line.create = parser.value(create);
    line.compile = parser.value(compile);
    line.levels = parser.value(levels);
    line.apply = parser.value(apply);
    line.check = parser.value(check);
    line.json = parser.isSet(json);
    line.root = parser.value(root);
    line.yes = parser.isSet(yes);
    line.stopOnError = parser.isSet(stopOnError);
    // --check returns early: all positionals become moreFiles, and `file` stays empty.
    if (parser.isSet(check)) {
        // Every argument is another level set to check.
        for (const QString& f : files)
            if (f.isEmpty()) {
                error = QStringLiteral("--check needs non-empty file names");
                return std::nullopt;
            }
        line.moreFiles = files;
        return line;
    }
    if (parser.isSet(compile)) {
        // `--compile a.crv` is a single compile. `--compile Levels` (a folder) or `--compile a.crv
        // b.crv` is a batch, reported per level set with a sum at the end.
        line.more = files;
        // One level set compiles and reports as it always has; more, or a
        // folder, are a run of many.
        line.batch = !files.isEmpty() || QFileInfo(line.compile).isDir();
    } else if (!files.isEmpty()) {
        line.file = files.first();
    }
    return line;
}

} // namespace

// Parses first, then runs the one command given, each on its own QCoreApplication that lives until
// it returns. With no command the editor opens, and it builds its own application object.
int main(int argc, char** argv) {
    QString error;
    const std::optional<CommandLine> line = Parse(argc, argv, error);
    // Returns before any Qt application object exists, so a usage error needs no display and no
    // link or editor library.
    if (!line) return UsageError(error);
    if (line->help) {
        std::fputs(kUsage, stdout);
        // The answers keys for --create and the operations for --apply follow the usage text.
        std::fputs(CreateKeysHelp().toLocal8Bit().constData(), stdout);
        std::fputs("\n", stdout);
        std::fputs(ApplyKeysHelp().toLocal8Bit().constData(), stdout);
        return EXIT_SUCCESS;
    }
    if (line->version) {
        // VANTREL_VERSION must be a string literal, since it is joined to the literals beside it
        // at compile time.
        std::fputs("vantrel " VANTREL_VERSION "\n", stdout);
        return EXIT_SUCCESS;
    }

    // The program folder: its build folder, the model folders and the build
    // kit; an installed editor works in the user's data folder. The commands
    // stop where it is not ready (writing a level set needs no kit).
    auto ready = [&line](bool withKit) {
        if (!line->root.isEmpty()) ProgramFolder::SetAppPath(line->root);
        const QString notReady = ProgramFolder::Prepare(withKit);
        if (notReady.isEmpty()) return true;
        std::fprintf(stderr, "vantrel: %s\n", notReady.toLocal8Bit().constData());
        return false;
    };

    // The commands need no window system at all: they run on the editor's
    // core, without a window.
    if (!line->compile.isEmpty()) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        // A program folder that cannot be made ready ends with the compile-failed status, 1 in the
        // help, before anything is compiled.
        if (!ready(true)) return CompileFailed;
        // The first level set or folder comes first, then the rest in command-line order;
        // stopOnError is false unless --stop-on-error was given.
        if (line->batch) return RunCompileBatch(QStringList{line->compile} + line->more, line->stopOnError);
        return RunCompile(line->compile);
    }

    if (!line->levels.isEmpty()) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        // No program folder is set or prepared: --levels reads only the one file, and Parse
        // refuses --root with it.
        return RunLevels(line->levels);
    }

    if (!line->apply.isEmpty()) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        // The kit's patterns are read from the program folder; nothing is
        // written there.
        if (!line->root.isEmpty()) ProgramFolder::SetAppPath(line->root);
        // line->file holds EDITS.json, the one positional --apply takes.
        return RunApply(line->apply, line->file);
    }

    if (!line->send.file.isEmpty()) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        // The folder is prepared with its kit because --send may compile the level set before
        // sending.
        if (!ready(true)) return SendFailed;
        return RunSend(line->send);
    }

    if (line->listCables) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        // Neither a program folder nor a level set is involved: only the cables found are listed.
        return RunListCables();
    }

    if (!line->check.isEmpty()) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        // The kit's include files are read from the program folder; nothing
        // is written there.
        if (!line->root.isEmpty()) ProgramFolder::SetAppPath(line->root);
        CheckOptions options;
        // The level set after --check comes first, then the others in command-line order.
        options.files = QStringList{line->check} + line->moreFiles;
        options.json = line->json;
        return RunCheck(options);
    }

    if (!line->create.isEmpty()) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(QuietQt);
        // Prepared without the kit, since writing a level set needs none.
        if (!ready(false)) return CreateStopped;
        const int code = RunCreate({line->create, line->yes});
        // Called after RunCreate whatever code it returned, before main exits.
        modWizard::UnlockWorkingFile();
        return code;
    }

    // argc and argv go on unchanged, so the editor's QApplication sees Qt's window options. root
    // and file may be empty: no --root, or no level set to open.
    EditorStart start{argc, argv, line->root, line->file};
    return RunEditor(start);
}
