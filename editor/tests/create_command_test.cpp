// vantrel --create, run as scripts run it: a separate process with no display;
// and the command line, which needs no display either.
#include "TestSupport.h"

#include "core/CreateCommand.h"
#include "platform/msgbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using testsupport::ProcessRun;

// Runs vantrel as scripts run it, with no display. With `watch`, it tells
// whether the run started a window system (a platform plugin) at all.
ProcessRun Vantrel(const QStringList& args, bool watch = false, const std::function<void()>& inChild = {}) {
    // The child is started without a display so that it behaves as it does in a script; watchLoads
    // lets the caller check afterwards whether a platform plugin or window libraries were loaded,
    // and inChild runs in the child before vantrel starts.
    testsupport::ProcessOptions options;
    options.display = false;
    options.watchLoads = watch;
    options.inChild = inChild;
    // The executable is looked up in the folder named by CORVANE_APP_DIR, so the test only finds
    // vantrel when that variable is set.
    return testsupport::RunProcess(qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel", args, options);
}

// What the writers give for the same answers, written directly.
QByteArray Expected(const std::function<void()>& writers) {
    // The expected bytes come from the same modWizard writers, aimed at a throwaway file, so the
    // comparison checks the command's plumbing around those writers rather than a fixed copy of
    // the format.
    QTemporaryDir dir;
    // The writers write to whatever TempPath names, so pointing it into this temporary folder
    // keeps the real Build folder out of the reference output.
    modWizard::TempPath = dir.filePath("x.crv");
    modWizard::OpenTempFile();
    writers();
    // The file is closed before it is read, so everything the writers produced is on disk when
    // readAll runs.
    modWizard::CloseTempFile();
    QFile f(modWizard::TempPath);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// All test slots share dir for their lifetime; each one works under dir/root, which init clears
// before every slot, so no slot sees another slot's Build folder.
class CreateCommand : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The answers file is rewritten with Truncate each time, so a shorter JSON never keeps the
    // tail of an earlier, longer one.
    QString Answers(const QByteArray& json) {
        const QString path = dir.filePath("answers.json");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(json);
        return path;
    }
    QString Root() const { return dir.filePath("root"); }
    // What the wizard left in the build folder (a fresh program folder also
    // gets the build kit, with Patterns.inc, which is not the wizard's).
    QStringList BuildFiles() const {
        // Only plain files are listed, so subfolders such as Build/Tools or "83 plus" never show
        // up in the comparisons.
        QStringList files = QDir(Root() + "/Build").entryList(QDir::Files);
        files.removeOne(QStringLiteral("Patterns.inc"));
        return files;
    }

private slots:
    // The root is deleted before each slot so that every run starts with a fresh program folder.
    void init() { QDir(Root()).removeRecursively(); }
    // Some slots drive an in-process frmWizard that opens the temp file and takes the folder lock;
    // releasing both here keeps a failed slot from blocking the next one.
    void cleanup() {
        modWizard::CloseTempFile();
        modWizard::UnlockWorkingFile();
    }

    // The answers mix valid values with odd ones ("3.5" for the timer, "abc" for the strength) to
    // show how the command turns text boxes into the numbers that the writers receive.
    void writesTheLevelSetAndPrintsItsPath() {
        const QString answers = Answers(R"({"txtName":"Ann","txtEmail":"a@b","txtLevelName":"Level1","txtNumLevels":"5",
            "optCustom":true,"txtNumEnemies":"8","txtB4Boss":"3","cboPatterns":"Circle","txtPhase":"2",
            "txtTimer":"3.5","txtPower":"90","txtStrength":"abc",
            "chk1":"1000000000000000000000000000000000000000000000000000000000000001",
            "chk2":"01000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000010"})");
        // A successful run must exit 0, write nothing to stderr, and print only the path of the
        // new level set.
        const ProcessRun run = Vantrel({"--create", answers, "--root", Root()});
        QVERIFY2(run.code == 0 && run.err.isEmpty(), run.Describe());
        // The file name is the level name padded with spaces to eight characters: "Level1" has 6,
        // so two spaces follow it.
        const QString path = Root() + "/Build/Level1  .crv";
        QCOMPARE(run.out, (path + "\n").toLocal8Bit());
        // Only the finished level set may remain; the working file temp.crv must be gone.
        QCOMPARE(BuildFiles(), QStringList{"Level1  .crv"});

        // The grids map to images one character per cell: chk1 has '1' at positions 0 and 63,
        // hence enemy[0] and enemy[63]. chk2's first 64 characters are the left image (position 1
        // → left[1]) and its last 64 are the right one (position 126 → right[126−64] = right[62]).
        modWizard::Image enemy{}, left{}, right{};
        enemy[0] = enemy[63] = true;
        left[1] = true;
        right[62] = true;
        const QByteArray expected = Expected([&] {
            modWizard::WriteAuthorHeader("Ann", "a@b");
            modWizard::WriteLevelName("Level1");
            modWizard::WriteLevelTable(5);
            modWizard::WriteCustomLevels(5, 8, 3, "Circle");
            // The timer answer "3.5" shows up here as 4, phase "2" as 2 and power "90" as 90; no
            // strength value appears in the expected calls, so "abc" must not change the output.
            modWizard::WriteBossData(2, 4, 90);
            modWizard::WriteEnemyImage(enemy, 3);
            modWizard::WriteBossImages(left, right);
        });
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
    }

    // More than 100 levels triggers a question. Without --yes it counts as No: the command exits
    // 1, prints the question on stderr, prints nothing on stdout and leaves no files behind.
    void questionsAreAnsweredYesOnlyWithYes() {
        const QString answers = Answers(R"({"txtName":"A","txtEmail":"e","txtLevelName":"BIG","txtNumLevels":"101"})");
        ProcessRun run = Vantrel({"--create", answers, "--root", Root()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QByteArray("Level Wizard: Do you really want more than 100 levels?\n"));
        QCOMPARE(run.out, QByteArray());
        QVERIFY(BuildFiles().isEmpty()); // the working file is gone

        // The same answers with --yes go through: "BIG" is padded with five spaces to make eight
        // characters.
        run = Vantrel({"--create", answers, "--root", Root(), "--yes"});
        QCOMPARE(run.code, 0);
        QCOMPARE(BuildFiles(), QStringList{"BIG     .crv"});
    }

    // Each row is a page that refuses to go on: a missing name, a level name that cannot be a file
    // name, and the custom option without its answers. All three exit 1 with the page's own
    // message.
    void aStoppedPageExitsOne_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("no name") << QByteArray("{}") << QByteArray("Level Wizard: Please enter a name.\n");
        QTest::newRow("unsafe name")
            << QByteArray(R"({"txtName":"A","txtEmail":"e","txtLevelName":"../x"})")
            << QByteArray(
                   "Level Wizard: The level name is also the file name, so it cannot hold any of \\ / : * ? \" "
                   "< > | or control characters, and it cannot be only dots.\n");
        QTest::newRow("custom without answers")
            << QByteArray(R"({"txtName":"A","txtEmail":"e","txtLevelName":"n","txtNumLevels":"3","optCustom":true})")
            << QByteArray("Level Wizard: Please complete all fields before continuing.\n");
    }
    // The whole of stderr must match the message exactly, so any extra output, such as a usage
    // text, would fail the row.
    void aStoppedPageExitsOne() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, err);
        const ProcessRun run = Vantrel({"--create", Answers(json), "--root", Root()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, err);
        QVERIFY(BuildFiles().isEmpty());
    }

    // These rows fail while the JSON is being read, before any page runs: syntax, the top-level
    // type, misspelt keys, wrong value types, grid length and grid digits. Only part of each
    // message is checked.
    void badAnswersExitTwo_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("bad json") << QByteArray("{\"txtName\": ") << QByteArray("bad JSON");
        QTest::newRow("not an object") << QByteArray("[1]") << QByteArray("one JSON object");
        QTest::newRow("unknown key") << QByteArray(R"({"txtNmae":"A"})") << QByteArray("unknown key \"txtNmae\"");
        QTest::newRow("number for text") << QByteArray(R"({"txtNumLevels":5})") << QByteArray("must be a string");
        QTest::newRow("optCustom text") << QByteArray(R"({"optCustom":"yes"})") << QByteArray("true or false");
        QTest::newRow("short grid") << QByteArray(R"({"chk1":"0101"})") << QByteArray("64 characters");
        // The grid has the right length (127 zeros plus one more character = 128), but the '2' is
        // not a 0 or 1, so the complaint still names the 128-character rule.
        QTest::newRow("grid digit") << QByteArray(R"({"chk2":")") + QByteArray(127, '0') + "2\"}"
                                    << QByteArray("128 characters");
    }
    void badAnswersExitTwo() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, says);
        const ProcessRun run = Vantrel({"--create", Answers(json), "--root", Root()});
        // Exit code 2 marks bad input, as distinct from 1 for a question or page that stopped.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(says), run.err.constData());
        QVERIFY(BuildFiles().isEmpty());
    }

    // The answers are read as every command reads its inputs: a pipe or a
    // device is refused at once (a pipe was waited on), a file over 1 MB by
    // its size.
    void answersThatAreNotAFileExitTwo() {
        // A FIFO with no writer would block a plain open-and-read, so refusing it by its file type
        // is what lets this row finish at all.
        const QString fifo = dir.filePath("answers.fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString big = dir.filePath("big.json");
        {
            QFile f(big);
            // The file is made one byte over 1 MiB (1024 × 1024 + 1) by resizing, so it fails the
            // size check without any data being written.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(1024 * 1024 + 1));
        }
        for (const auto& [file, says] : {std::pair{fifo, QString("it is not a file")},
                                         {QString("/dev/zero"), QString("it is not a file")},
                                         {big, QString("it is larger than a wizard's answers file can be (1 MB)")}}) {
            testsupport::ProcessOptions options;
            options.display = false;
            // The 30-second timeout turns a run that would hang on the FIFO into a failed check
            // instead of a stuck test.
            options.timeoutMs = 30000;
            const ProcessRun run = testsupport::RunProcess(qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel",
                                                           {"--create", file, "--root", Root()}, options);
            QVERIFY2(run.code == 2, qPrintable(file + ": " + run.Describe()));
            // The message is built from the file name exactly as it was given, followed by the
            // reason.
            QCOMPARE(QString::fromLocal8Bit(run.err), QString("vantrel: cannot read %1: %2\n").arg(file, says));
            QVERIFY(BuildFiles().isEmpty());
        }
    }

    // Help must exit 0 and mention the create options, including the chk2 key; a missing answers
    // file, --create with no file, and an unknown option after --create all exit 2.
    void commandLine() {
        ProcessRun run = Vantrel({"--help"});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains("--create ANSWERS.json") && run.out.contains("--root DIR") &&
                run.out.contains("--yes") && run.out.contains("chk2"));
        QCOMPARE(Vantrel({"--create", dir.filePath("missing.json"), "--root", Root()}).code, 2);
        QCOMPARE(Vantrel({"--create"}).code, 2);
        QCOMPARE(Vantrel({"--create", Answers("{}"), "--bogus"}).code, 2);
    }

    // ---- the command line, read before any window system is asked for ------

    void usageErrorsNeedNoDisplay_data() {
        // Every row is a usage error. Each one has to be reported with exit 2 before the program
        // asks for a window system, which watch = true in Vantrel lets the test check.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray("Unknown option 'bogus'");
        QTest::newRow("--yes alone") << QStringList{"--yes"} << QByteArray("--yes goes with --create");
        QTest::newRow("--root without folder") << QStringList{"--root"} << QByteArray("Missing value after '--root'");
        // Both an empty separate argument and an empty "--root=" are refused, so an empty DIR can
        // never quietly mean the current folder.
        QTest::newRow("--root empty") << QStringList{"--root", ""} << QByteArray("--root needs a non-empty DIR");
        QTest::newRow("--root= empty") << QStringList{"--root="} << QByteArray("--root needs a non-empty DIR");
        QTest::newRow("two files") << QStringList{"a.crv", "b.crv"} << QByteArray("unexpected argument \"b.crv\"");
        QTest::newRow("--compile empty") << QStringList{"--compile", ""} << QByteArray("--compile needs a non-empty");
        QTest::newRow("create and compile") << QStringList{"--create", "a.json", "--compile", "b.crv"}
                                            << QByteArray("--create and --compile go one at a time");
        // Qt's own window options such as -style are refused when a headless command is given,
        // rather than being handed on.
        QTest::newRow("Qt option headless") << QStringList{"--create", "a.json", "-style", "fusion"}
                                            << QByteArray("Qt's window options go only with the editor");
    }
    void usageErrorsNeedNoDisplay() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, says);
        const ProcessRun run = Vantrel(args, true);
        QVERIFY2(run.code == 2, run.err.constData());
        QVERIFY(!run.windowSystem);
        QVERIFY(!run.windowLibraries);
        QVERIFY2(run.err.startsWith("vantrel: ") && run.err.contains(says), run.err.constData());
        // Each usage error also prints the usage text, which starts with the editor form [--root
        // DIR] [FILE.crv].
        QVERIFY(run.err.contains("Usage:\n  vantrel [--root DIR] [FILE.crv]"));
        QCOMPARE(run.out, QByteArray());
    }

    // The commands start neither a window system nor Qt's window libraries:
    // the editor's windows are a library of their own that only the editor
    // loads.
    void commandsNeedNoWindowSystem() {
        // The same checks apply to --create, --compile, --help and --version: none may start a
        // platform plugin or load QtGui or QtWidgets, and the first two must not load the link
        // libraries either.
        const QString answers =
            Answers(R"({"txtName":"Ann","txtEmail":"a@b","txtLevelName":"NOWIN","txtNumLevels":"3"})");
        ProcessRun run = Vantrel({"--create", answers, "--root", Root()}, true);
        QVERIFY2(run.code == 0, run.Describe());
        QVERIFY2(!run.windowSystem, "--create started a window system");
        QVERIFY2(!run.windowLibraries, "--create loaded QtGui or QtWidgets");
        QVERIFY2(!run.linkLibraries, "--create loaded the calculator link libraries");
        // The compile lays the kit into the new program folder itself.
        run = Vantrel({"--compile", Root() + "/Build/NOWIN   .crv", "--root", Root()}, true);
        QVERIFY2(run.code == 0, run.Describe());
        QVERIFY2(!run.windowSystem, "--compile started a window system");
        QVERIFY2(!run.windowLibraries, "--compile loaded QtGui or QtWidgets");
        QVERIFY2(!run.linkLibraries, "--compile loaded the calculator link libraries");
        // A successful compile prints exactly five lines on stdout.
        QCOMPARE(run.out.count('\n'), 5);
        QVERIFY(QFile::exists(Root() + "/Build/83 plus/NOWIN   .8xp"));
        for (const char* option : {"--help", "--version"}) {
            run = Vantrel({option}, true);
            QVERIFY2(run.code == 0, run.Describe());
            QVERIFY2(!run.windowLibraries, option);
        }
    }

    // The editor itself loads its windows' library and starts; without that
    // library it says why, and the commands still work.
    void theEditorStartsFromItsWindowLibrary() {
        // Unlike the commands, the editor is started with the test's offscreen platform; the loads
        // folder gathers the logs of the libraries it loaded.
        const QString app = qEnvironmentVariable("CORVANE_APP_DIR");
        QVERIFY(QFile::exists(app + "/libvantrel_editor.so"));
        QTemporaryDir loads;
        QProcess editor;
        testsupport::ProcessOptions options; // the test's own offscreen platform
        testsupport::StartProcess(editor, app + "/vantrel", {"--root", Root() + "-editor"}, options, loads.path());
        // It is up once it has made its program folder, which it does after
        // its application object, with the windows' library loaded.
        auto loaded = [&] {
            for (const QString& log : QDir(loads.path()).entryList(QDir::Files)) {
                QFile f(loads.filePath(log));
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains("libvantrel_editor.so")) return true;
            }
            return false;
        };
        // This polls for up to 60 seconds, since startup time varies with the machine.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(Root() + "-editor/Build/Tools").exists() && loaded(), 60000);
        QCOMPARE(editor.state(), QProcess::Running);
        // The calculator link libraries wait until something is sent.
        for (const QString& log : QDir(loads.path()).entryList(QDir::Files)) {
            QFile f(loads.filePath(log));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The check runs after startup, so it shows the link libraries are loaded on demand
            // and not at launch.
            QVERIFY2(!f.readAll().contains("libticalcs2.so"), "the editor loaded the link libraries at its start");
        }
        editor.kill();
        editor.waitForFinished(60000);

        // A copy of the program beside its libraries, all but the windows' one.
        QTemporaryDir bare;
        // The copy has every library except libvantrel_editor.so, so starting the editor has to
        // fail while the commands keep working.
        for (const char* file : {"vantrel", "libvantrel_core.so", "libkestrix.so", "libkplatform.so"})
            QVERIFY(QFile::copy(app + "/" + file, bare.filePath(file)));
        ProcessRun run = testsupport::RunProcess(bare.filePath("vantrel"), {"--root", Root() + "-bare"});
        // A missing window library gives exit 1 and a message naming the library, not a crash.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith("vantrel: cannot open the editor's windows: ") &&
                     run.err.contains("libvantrel_editor.so"),
                 run.err.constData());
        run = testsupport::RunProcess(bare.filePath("vantrel"), {"--version"});
        QVERIFY2(run.code == 0 && run.out.startsWith("vantrel "), run.Describe());

        // A damaged one is refused before it is loaded: one cut off inside
        // the parts the loader maps (it faulted inside dlopen with SIGBUS;
        // what follows them, debugging data, the loader never reads), one whose headers are
        // cut off, an empty one, one that is no library.
        const QByteArray whole = ReadFile(app + "/libvantrel_editor.so");
        // The library must be larger than 4096 bytes, so the 100-byte copy below is really missing
        // part of the file.
        QVERIFY(whole.size() > 4096);
        const struct {
            const char* name;
            QByteArray bytes;
            const char* says;
        } damaged[] = {{"cut off after 64 KiB", whole.left(64 * 1024), "was cut off"},
                       {"headers cut off", whole.left(100), "its headers are cut off"},
                       {"empty", QByteArray(), "no library of this system"},
                       {"text", "no library\n", "no library of this system"}};
        // Each damaged copy replaces the window library in turn; every one must give exit 1 with
        // its own reason and the advice to reinstall.
        for (const auto& d : damaged) {
            WriteFile(bare.filePath("libvantrel_editor.so"), d.bytes);
            run = testsupport::RunProcess(bare.filePath("vantrel"), {"--root", Root() + "-bare"});
            QVERIFY2(run.code == 1 && run.err.contains(d.says) && run.err.contains("Install the editor again"),
                     (QByteArray(d.name) + ": " + run.Describe()).constData());
        }
    }

    // ---- the window and --create give the same level set ------------------------

    void theWindowAndTheCommandWriteTheSameBytes_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("yes");
        QTest::newRow("quick, defaults")
            << QByteArray(R"({"txtName":"Ann","txtEmail":"a@b","txtLevelName":"Q","txtNumLevels":"3"})") << false;
        QTest::newRow("custom with a pattern and images")
            << QByteArray(R"({"txtName":"Bea Example","txtEmail":"bea@example.org","txtLevelName":"ZIGZAG",
                "txtNumLevels":" 9.5 ","optCustom":true,"txtNumEnemies":"-5","txtB4Boss":"3","cboPatterns":"ZigZag",
                "txtPhase":"2.5","txtTimer":"1e2","txtPower":"-32768","txtStrength":"abc",
                "chk1":"0001100000111100011111101101101111111111001001000101101010100101",
                "chk2":"10000000000000000000000000000000000000000000000000000000000000011000000000000000000000000000000000000000000000000000000000000001"})")
            << false;
        // Boxes keep what fits: eight characters of the level name, a pattern
        // as typed, blanks and all.
        QTest::newRow("long level name, odd pattern")
            << QByteArray(R"({"txtName":"\u00c7a","txtEmail":"e","txtLevelName":"ABCDEFGH/IJ","txtNumLevels":"4",
                "optCustom":true,"txtNumEnemies":"7","txtB4Boss":"2","cboPatterns":" no pattern "})")
            << false;
        QTest::newRow("more than 100 levels, answered yes")
            << QByteArray(
                   R"({"txtName":"A","txtEmail":"e","txtLevelName":"BIG","txtNumLevels":"150","optCustom":false})")
            << true;
    }
    // The command writes first. Its file is then deleted so the window has to write it again at
    // the same path, and the two byte strings are compared.
    void theWindowAndTheCommandWriteTheSameBytes() {
        QFETCH(QByteArray, json);
        QFETCH(bool, yes);
        // The command ...
        QStringList args{"--create", Answers(json), "--root", Root()};
        // --yes is passed only for rows that cross the 100-level question, and that matches the
        // recorder answering Yes below.
        if (yes) args << "--yes";
        const ProcessRun run = Vantrel(args);
        QVERIFY2(run.code == 0, run.Describe());
        const QString written = QString::fromLocal8Bit(run.out).trimmed();
        const QByteArray fromCommand = ReadFile(written);
        QVERIFY(!fromCommand.isEmpty());
        // If the file were left in place, the window's write could not be told apart from the
        // command's.
        QVERIFY(QFile::remove(written));

        // ... and the window, with the same answers typed into its boxes.
        modWizard::Answers answers;
        // The window gets the same answers through the same JSON reader, which must report no
        // error (an empty string), so both paths start from identical values.
        QCOMPARE(AnswersFromJson(QJsonDocument::fromJson(json).object(), answers), QString());
        modGloabals::SetAppPath(Root());
        QVERIFY(modGloabals::EnsureBuildFolder());
        // The recorder takes the place of real message boxes; without a set answer, the 100-level
        // question would not get a Yes.
        platform::MessageBoxRecorder boxes;
        if (yes) boxes.Answer(platform::MsgAnswer::Yes);
        frmWizard window;
        window.Form_Load();
        window.ShowAnswers(answers);
        // Moving to page 10 and clicking Next once more finishes the wizard, just as a user would.
        QVERIFY(NextTo(&window, 10));
        window.cmdNext->click(); // Finish
        QVERIFY(window.IsFinished());
        QCOMPARE(window.LevelSetPath(), written);
        QCOMPARE(ReadFile(written), fromCommand);
    }

    // ---- answers that would not stay what they are -----------------------------

    void hostileAnswersExitOne_data() {
        // Each row carries something that could break the layout of the written file: control
        // characters in text that becomes a comment or directive line, or a level name that cannot
        // be the same 8 bytes on the calculator and on disk. All exit 1.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("err");
        // QJsonDocument escapes the CR, LF and quotes, so the control characters arrive in the
        // name as real characters.
        QTest::newRow("name with line breaks")
            << QJsonDocument(QJsonObject{{"txtName", "Ann\r\n    .db \"EVIL\"\r\nX"}, {"txtEmail", "e"}}).toJson()
            << QByteArray("Level Wizard: The name cannot hold line breaks, tabs or other control characters.\n");
        QTest::newRow("e-mail with a tab")
            << QByteArray(R"({"txtName":"Ann","txtEmail":"a@b\t"})")
            << QByteArray(
                   "Level Wizard: The e-mail address cannot hold line breaks, tabs or other control "
                   "characters.\n");
        QTest::newRow("pattern with a line break")
            << QByteArray(R"({"txtName":"A","txtEmail":"e","txtLevelName":"n","txtNumLevels":"3","optCustom":true,
                             "txtNumEnemies":"7","txtB4Boss":"3","cboPatterns":"Oval,pattern\n .db 99"})")
            << QByteArray("Level Wizard: The pattern cannot hold line breaks, tabs or other control characters.\n");
        QTest::newRow("level name beyond Latin-1")
            << QByteArray(R"({"txtName":"A","txtEmail":"e","txtLevelName":"\u03a9mega"})")
            << QByteArray(
                   "Level Wizard: The level name can only hold characters of the single-byte code page "
                   "(Latin-1): it is both the name the calculator shows and the file name, and the two "
                   "must be the same 8 characters.\n");
    }
    void hostileAnswersExitOne() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, err);
        const ProcessRun run = Vantrel({"--create", Answers(json), "--root", Root()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, err);
        // A refused answer prints nothing on stdout, so a script never gets a path.
        QCOMPARE(run.out, QByteArray());
        QVERIFY(BuildFiles().isEmpty());
    }

    // ---- one wizard at a time in a program folder ------------------------------

    void anotherWizardHoldsTheProgramFolder() {
        // A wizard in an editor, on page 3 ...
        modGloabals::SetAppPath(Root());
        // An in-process wizard is taken to page 3, where it holds the folder's lock and has
        // written Build/temp.crv; its bytes are saved to show the command does not touch them.
        QVERIFY(modGloabals::EnsureBuildFolder());
        frmWizard editor;
        editor.Form_Load();
        FillValid(&editor);
        QVERIFY(NextTo(&editor, 3));
        const QByteArray written = ReadFile(Root() + "/Build/temp.crv");

        // ... and a --create on the same program folder at the same time.
        const QString answers =
            Answers(R"({"txtName":"Bea","txtEmail":"b@c","txtLevelName":"OTHER","txtNumLevels":"3"})");
        ProcessRun run = Vantrel({"--create", answers, "--root", Root()});
        QCOMPARE(run.code, 1);
        // The message names the folder as an absolute path with native separators.
        QCOMPARE(run.err, ("Level Wizard: Another level wizard is writing a level set in this program folder (" +
                           QDir::toNativeSeparators(QDir(Root()).absolutePath()) +
                           "). Finish or cancel that wizard first, then press Next again.\n")
                              .toLocal8Bit());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(ReadFile(Root() + "/Build/temp.crv"), written);

        // The editor's wizard finishes undisturbed; then --create may run.
        QVERIFY(NextTo(&editor, 10));
        editor.cmdNext->click();
        QVERIFY(editor.IsFinished());
        QCOMPARE(BuildFiles(), QStringList{"ABC     .crv"});
        QVERIFY(
            ReadFile(Root() + "/Build/ABC     .crv").startsWith(";Programmed By: Ann\r\n;E-Mail: ann@example.org\r\n"));
        // With the lock released by the finished wizard, the same command now succeeds and adds
        // its level set next to the editor's.
        run = Vantrel({"--create", answers, "--root", Root()});
        QVERIFY2(run.code == 0, run.err.constData());
        QCOMPARE(BuildFiles(), QStringList({"ABC     .crv", "OTHER   .crv"}));
    }

    void aDeadWizardsLockIsTakenOver() {
        QDir().mkpath(Root() + "/Build");
        // A separate process takes the folder's lock. While it is alive the command exits 1; once
        // it is killed, the lock it left is treated as abandoned and taken over.
        OtherWizard other;
        QVERIFY2(other.Start(Root()), other.Errors().constData());
        const QString answers = Answers(R"({"txtName":"A","txtEmail":"e","txtLevelName":"LIVE","txtNumLevels":"3"})");
        QCOMPARE(Vantrel({"--create", answers, "--root", Root()}).code, 1);
        other.Kill();
        const ProcessRun run = Vantrel({"--create", answers, "--root", Root()});
        QVERIFY2(run.code == 0, run.err.constData());
        QCOMPARE(BuildFiles(), QStringList{"LIVE    .crv"});
    }

    // ---- a disk that refuses the level set ----------------------------------------

    void aFullDiskIsSaid() {
        // A small 64 KiB filesystem is mounted for this test; if the mount cannot be made, the
        // test is skipped with the reason instead of failing.
        SmallDisk disk(dir.filePath("disk").toStdString(), "64k");
        if (!disk.Mounted()) QSKIP(disk.WhyNot().c_str());
        const QString diskFolder = QString::fromStdString(disk.Folder());
        const QString root = diskFolder + "/root";
        QVERIFY(QDir().mkpath(root + "/Build"));
        const QByteArray full = "Level Wizard: The level set cannot be written to " +
                                QDir::toNativeSeparators(root + "/Build/temp.crv").toLocal8Bit() +
                                ": the disk is full. Make room on it, then press Next again.\n";
        const QString answers = Answers(R"({"txtName":"A","txtEmail":"e","txtLevelName":"BIG","txtNumLevels":"150"})");

        // With the disk completely full, even the lock file cannot be created, so the failure
        // comes before the 100-level question and only the disk-full message appears.
        SmallDisk::FillFile((diskFolder + "/filler").toStdString()); // not even the lock file fits
        ProcessRun run = Vantrel({"--create", answers, "--root", root, "--yes"});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, full);
        QVERIFY(QDir(root + "/Build").entryList(QDir::Files).isEmpty());

        QFile::remove(diskFolder + "/filler");
        // With 12 KiB free, the early pages fit. With --yes the 100-level question is still
        // printed on stderr before the disk-full message, and the 150 levels then run out of room.
        SmallDisk::FillFile((diskFolder + "/filler").toStdString(), 12 * 1024); // room for the first pages only
        run = Vantrel({"--create", answers, "--root", root, "--yes"});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, "Level Wizard: Do you really want more than 100 levels?\n" + full);
        QVERIFY(QDir(root + "/Build").entryList(QDir::Files).isEmpty()); // nothing is left behind
    }

    void aRefusedWriteIsSaid() {
        // Files may grow to 300 bytes: the lock and the header fit, the
        // level table does not.
        const QString answers = Answers(R"({"txtName":"A","txtEmail":"e","txtLevelName":"N","txtNumLevels":"30"})");
        const ProcessRun run = Vantrel({"--create", answers, "--root", Root()}, false, [] {
            // SIGXFSZ is ignored so that going past the limit makes the write fail with an error
            // instead of killing the child; this runs in the child only, so the test process keeps
            // its own limits.
            std::signal(SIGXFSZ, SIG_IGN);
            // Both the soft and hard limits are set to 300 bytes, which is enough for the lock and
            // the header for 30 levels but not for the level table.
            rlimit limit{300, 300};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        QCOMPARE(run.code, 1);
        // A refused write is reported with the system's error text and the path of temp.crv, and
        // nothing is left in Build afterwards.
        QCOMPARE(run.err, "Level Wizard: The level set cannot be written to " +
                              QDir::toNativeSeparators(Root() + "/Build/temp.crv").toLocal8Bit() +
                              ": the system refused the write (Device I/O error). Press Next again once the disk "
                              "can be written.\n");
        QVERIFY(BuildFiles().isEmpty());
    }
};

// QTEST_MAIN runs every private slot in order, calling init before each one and cleanup after it.
QTEST_MAIN(CreateCommand)
#include "create_command_test.moc"
