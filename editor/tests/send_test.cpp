// vantrel --send and --list-cables, run as scripts run them, against the
// fake calculator on libticables' virtual link: each model's program of a
// wizard-made level set arrives byte for byte, and each way a send fails
// says why and exits with status 1. Also: the link libraries load only for
// sending, and the libraries' error numbers are the ones the link library
// tells apart.
#include "SendFixtures.h"
#include "testsupport/PrivateIpc.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// ticalcs.h is a C header that uses C99's restrict keyword, which C++ does not have; it is mapped
// to the compiler's __restrict only while that header is read, and undefined after it so no later
// code sees the macro.
#define restrict __restrict
#include <ticalcs.h>
#undef restrict

namespace {

// Declared before g_privateIpc on purpose: both are initialised in the order they appear, so the
// note must already exist when UsePrivateIpcNamespace writes into it. initTestCase prints it when
// no private namespace was had.
std::string g_ipcNote;
// Before any thread: this test and what it starts get a link of their own.
const bool g_privateIpc = testsupport::UsePrivateIpcNamespace(&g_ipcNote);

using sendtest::AppDir;
using sendtest::FakeCalculator;
using testsupport::ProcessRun;

// One calculator model: the --model key vantrel takes, the folder under Build that holds its
// programs, its program file's extension, and the name the command prints for it.
struct ModelRow {
    const char* key;
    const char* folder;
    const char* extension;
    const char* calculator;
};
// Every data-driven test over the models walks this table, so a row added here is sent, checked
// byte for byte and named in its row title without other changes.
constexpr ModelRow kModels[] = {
    {"82", "82", ".82p", "TI-82"}, {"83", "83", ".83p", "TI-83"}, {"83p", "83 plus", ".8xp", "TI-83 Plus"},
    {"85", "85", ".85s", "TI-85"}, {"86", "86", ".86p", "TI-86"},
};

// Looks a key up in kModels; a key that matches no row falls back to kModels[2], the TI-83 Plus
// row, so Row("89") gives folder "83 plus" and extension ".8xp".
const ModelRow& Row(const QString& key) {
    for (const ModelRow& m : kModels)
        if (key == m.key) return m;
    return kModels[2];
}

// watchLoads is passed only by the tests that then read run.linkLibraries or run.windowLibraries
// from the result.
testsupport::ProcessOptions Options(bool watchLoads = false) {
    testsupport::ProcessOptions options;
    options.display = false; // scripts have none
    options.watchLoads = watchLoads;
    return options;
}

// Every file of a folder with its size and time, to tell that nothing changed.
QStringList Snapshot(const QString& folder) {
    // Each entry is "path size msecs", so a file that is added, removed, grown or merely touched
    // changes the list.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        files << f.filePath() + " " + QString::number(f.size()) + " " +
                     QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    // Sorted, so two snapshots compare equal whatever order the directory iterator walks the tree
    // in.
    files.sort();
    return files;
}

} // namespace

// The tests share one temporary root and one level set made in initTestCase: a program compiled by
// an earlier test is found by later ones, and the first send of each model is the one that
// compiles.
class SendCommand : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString level; // the wizard-made level set, ZIGZAG

    // The folder name has a space in it, so every path built from it also checks that vantrel
    // copes with spaces in --root.
    QString Root() const { return dir.filePath("Corvane Editor"); }
    // The default name is ZIGZAG padded to eight characters with spaces, as the program file names
    // are; e.g. the TI-83 Plus row gives Root()/Build/83 plus/ZIGZAG  .8xp.
    QString Program(const ModelRow& m, const QString& name = "ZIGZAG  ") const {
        return Root() + "/Build/" + m.folder + "/" + name + m.extension;
    }

    ProcessRun Vantrel(const QStringList& args, bool watchLoads = false) {
        return testsupport::RunProcess(AppDir() + "/vantrel", args, Options(watchLoads));
    }

    // Sends `file` to the fake calculator (already started) as `model`.
    ProcessRun Send(const QString& file, const QString& model, const QStringList& extra = {}) {
        // Always the virtual link, so the fake calculator started by the test is the one that
        // answers.
        QStringList args{"--send", file, "--model", model, "--cable", "vti", "--root", Root()};
        // A timeout given in extra wins: the "no answer" rows pass --timeout 1, and no default is
        // added ahead of theirs. extra is appended last, so its options follow the standard ones.
        if (!extra.contains("--timeout"))
            args << "--timeout"
                 << "5"; // a busy machine
        return Vantrel(args + extra);
    }

    // Whether a real cable is attached here: then "no cable" cannot be shown.
    bool CableAttached() {
        // --list-cables prints "found on" for a cable that is present; the virtual link's line
        // says "always there" instead, so it does not count as attached.
        const ProcessRun run = Vantrel({"--list-cables"});
        return run.out.contains("found on");
    }

private slots:
    void initTestCase() {
        if (!g_privateIpc) qInfo("%s", g_ipcNote.c_str());
        // The link library and the fake calculator are separate build products; without them every
        // send test would fail with a less telling message.
        QVERIFY2(QFile::exists(AppDir() + "/libvantrel_link.so"), "the link library is not built");
        QVERIFY2(QFile::exists(QStringLiteral(FAKE_CALCULATOR)), "the fake calculator is not built");
        QVERIFY(QDir().mkpath(Root()));
        // Made once for the whole run with five levels; the tests that need a larger or broken
        // level set make their own beside it.
        level = sendtest::WizardLevelSet(Root(), "ZIGZAG", 5);
        QVERIFY2(QFileInfo(level).isFile(), qPrintable(level));
    }

    // ---- each model, byte for byte ----------------------------------------------------

    void sendsEachModelsProgram_data() {
        QTest::addColumn<QString>("model");
        // The row title is the calculator's name, the data its key, so a failure reads "TI-86"
        // rather than "86".
        for (const ModelRow& m : kModels) QTest::newRow(m.calculator) << QString(m.key);
    }
    void sendsEachModelsProgram() {
        QFETCH(QString, model);
        const ModelRow& m = Row(model);
        FakeCalculator calc;
        QVERIFY2(calc.Start(model), calc.Describe());
        // Read before the send, because the send itself compiles; the first time each model is
        // sent here its program does not exist yet.
        const bool compiled = QFile::exists(Program(m));
        const ProcessRun run = Send(level, model);
        QVERIFY2(run.code == 0, run.Describe() + calc.Describe());
        const QJsonObject record = calc.Record();
        // What the fake calculator should have received is taken from the program file on disk, so
        // the check is byte for byte against what the compile wrote.
        const sendtest::Variable expected = sendtest::ProgramVariable(Program(m));
        const QString why = sendtest::NotReceived(record, expected);
        QVERIFY2(why.isEmpty(), qPrintable(why + "\n" + run.err));
        // Two arg calls: the first fills %1 and %2 with the calculator and the variable name, %1
        // standing twice; the second fills %3 with the byte count, e.g. "TI-83: ZIGZAG was sent to
        // the TI-83 (412 bytes).".
        QCOMPARE(QString::fromLocal8Bit(run.out), QString("%1: %2 was sent to the %1 (%3 bytes).\n")
                                                      .arg(m.calculator, expected.name)
                                                      .arg(expected.data.size()));
        // The first send compiled the level set (its programs were missing).
        QCOMPARE(run.err.contains("compiling first"), !compiled);
        // The calculators that receive silently were asked what they hold
        // first; the others were told to wait in their receive mode.
        const bool silent = model != "82" && model != "85";
        // Only the TI-82 and TI-85 rows are not silent; for the others the first packet from the
        // computer is a request for what the calculator holds, for those two it is the variable
        // itself.
        QCOMPARE(record.value("packets").toArray().first().toString(), QString(silent ? "PC REQ" : "PC VAR"));
        // The prompt to set the calculator to receive is written for exactly the two models whose
        // first packet is the variable.
        QCOMPARE(run.err.contains("press 2nd LINK, choose RECEIVE"), !silent);
    }

    // A level set changed after its compile is compiled again before it goes.
    void compilesFirstWhenTheProgramIsOlder() {
        const ModelRow& m = Row("83p");
        // Compiled here only when no earlier test compiled the TI-83 Plus program already.
        QVERIFY(QFile::exists(Program(m)) || Vantrel({"--compile", level, "--root", Root()}).code == 0);
        // The program from before the level set's last change.
        QFile f(Program(m));
        // Opened for appending, which writes nothing, only so setFileTime has an open file to work
        // on.
        QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Append));
        // Set to five seconds before the level set's own time, so the program counts as older than
        // its source.
        QVERIFY(f.setFileTime(QFileInfo(level).lastModified().addSecs(-5), QFileDevice::FileModificationTime));
        f.close();
        FakeCalculator calc;
        QVERIFY2(calc.Start("83p"), calc.Describe());
        const ProcessRun run = Send(level, "83p");
        QVERIFY2(run.code == 0, run.Describe() + calc.Describe());
        QVERIFY2(run.err.contains("compiling first"), run.err.constData());
        // The recompile has rewritten the program, so it is no longer older than the level set.
        QVERIFY(QFileInfo(Program(m)).lastModified() >= QFileInfo(level).lastModified());
        QVERIFY(sendtest::NotReceived(calc.Record(), sendtest::ProgramVariable(Program(m))).isEmpty());
    }

    // ---- what goes wrong ---------------------------------------------------------------------

    void failuresSayWhyAndExitWithOne_data() {
        QTest::addColumn<QString>("model");
        // These arguments go to FakeCalculator::Start unchanged and decide how it behaves.
        QTest::addColumn<QStringList>("calculator"); // the fake calculator's behaviour
        QTest::addColumn<QStringList>("options");    // more options for vantrel
        QTest::addColumn<QString>("says");
        const QStringList none;
        // The silent models fail while listing what the calculator holds, the receive-mode ones
        // while receiving; the rows pair each failure with one model of each kind where the
        // messages differ.
        QTest::newRow("no answer") << "83p" << QStringList{"--mute"} << QStringList{"--timeout", "1"}
                                   << "The TI-83 Plus did not answer while listing what it holds. Check that the "
                                      "cable is plugged in firmly";
        // --timeout 1 keeps the mute rows short; the send gives up after a second instead of the
        // five Send adds otherwise.
        QTest::newRow("no answer, receive mode")
            << "82" << QStringList{"--mute"} << QStringList{"--timeout", "1"}
            << "The TI-82 did not answer while receiving ZIGZAG. Check that the cable is plugged in firmly at both "
               "ends and that the calculator is on and waits in its receive mode";
        QTest::newRow("quit") << "83" << QStringList{"--refuse", "1"} << none
                              << "The TI-83 stopped the transfer (Quit was chosen on it): nothing was sent.";
        QTest::newRow("quit, receive mode")
            << "85" << QStringList{"--refuse", "1"} << none << "The TI-85 stopped the transfer (Quit was chosen on it)";
        QTest::newRow("skipped") << "86" << QStringList{"--refuse", "2"} << none
                                 << "The TI-86 skipped ZIGZAG: nothing was sent.";
        QTest::newRow("omitted, receive mode")
            << "82" << QStringList{"--refuse", "2"} << none << "The TI-82 skipped ZIGZAG (Omit was chosen on it)";
        QTest::newRow("out of memory") << "83p" << QStringList{"--refuse", "3"} << none
                                       << "The TI-83 Plus is out of memory: it has no room for the program.";
        QTest::newRow("out of memory, receive mode")
            << "85" << QStringList{"--refuse", "3"} << none << "The TI-85 is out of memory";
        QTest::newRow("too little memory free")
            << "86" << QStringList{"--free", "50"} << none << "The TI-86 has 50 bytes of memory free; ZIGZAG needs";
        // A calculator that already holds a variable named ZIGZAG: without --replace nothing is
        // sent, and the message names the option that would replace it.
        QTest::newRow("the name is there")
            << "83p" << QStringList{"--has", "ZIGZAG:6:300"} << none
            << "Nothing was sent: ZIGZAG on the TI-83 Plus stays as it was.\nvantrel: --replace replaces it";
    }
    void failuresSayWhyAndExitWithOne() {
        QFETCH(QString, model);
        QFETCH(QStringList, calculator);
        QFETCH(QStringList, options);
        QFETCH(QString, says);
        FakeCalculator calc;
        // The row's calculator arguments are passed along with its model.
        QVERIFY2(calc.Start(model, calculator), calc.Describe());
        const ProcessRun run = Send(level, model, options);
        QVERIFY2(run.code == 1, run.Describe() + calc.Describe());
        // Matched with contains after the "vantrel: " prefix, so a row may give just the start of
        // a longer message.
        QVERIFY2(QString::fromLocal8Bit(run.err).contains("vantrel: " + says), run.err.constData());
        QCOMPARE(run.out, QByteArray());
        const QJsonObject record = calc.Record();
        // Not received, and no protocol problems logged by the fake calculator: the failure came
        // through the link's own refusal or silence, not through a broken exchange.
        QVERIFY2(!record.value("received").toBool(), calc.Describe());
        QVERIFY2(record.value("problems").toArray().isEmpty(), calc.Describe());
    }

    // A program damaged after its compile (newer than the level set, so it
    // is not compiled again) is read before anything goes to the cable: it
    // is refused with the reason, and nothing is sent. (The link library
    // once freed such a program twice.)
    void aDamagedProgramIsNeverSent_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "83p"
                               << "empty"
                               << "it is empty";
        // Two bytes chopped from the end: the file ends before its checksum is complete.
        QTest::newRow("two bytes short") << "83p"
                                         << "short"
                                         << "it is cut short";
        QTest::newRow("two bytes short, TI-86") << "86"
                                                << "short"
                                                << "it is cut short";
        // The byte just before the two checksum bytes is changed, so the checksum no longer
        // matches the data.
        QTest::newRow("a byte of its data changed") << "83"
                                                    << "byte"
                                                    << "its checksum does not match its contents: it is damaged";
        QTest::newRow("its header's length changed") << "82"
                                                     << "header"
                                                     << "its variable's header does not match its data: it is damaged";
        // The TI-85 file is replaced by the TI-86 program, which is well formed but meant for
        // another model.
        QTest::newRow("the TI-86's program in its place") << "85"
                                                          << "model"
                                                          << "it is not a program file for the TI-85";
    }
    void aDamagedProgramIsNeverSent() {
        QFETCH(QString, model);
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        const ModelRow& m = Row(model);
        // The tests before this one may have compiled every model, but run alone this one compiles
        // for itself.
        if (!QFile::exists(Program(m))) {
            const ProcessRun made = Vantrel({"--compile", level, "--root", Root()});
            QVERIFY2(made.code == 0, made.Describe());
        }
        QFile file(Program(m));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray good = file.readAll();
        file.close();
        // Puts the undamaged program back when the test function returns, also when a QVERIFY
        // returns early, so later rows and tests send a good program. The file is removed and
        // written anew, which leaves it newer than the level set.
        struct Restore {
            QString path;
            QByteArray bytes;
            ~Restore() {
                QFile::remove(path);
                QFile f(path);
                if (f.open(QIODevice::WriteOnly)) f.write(bytes);
            }
        } restore{Program(m), good};

        QByteArray bytes = good;
        if (damage == "empty") bytes.clear();
        if (damage == "short") bytes.chop(2);
        // Flipping bit 0x10 of the byte before the checksum changes the data by one bit without
        // changing the file's length.
        if (damage == "byte") bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x10);
        if (damage == "header") {
            // The variable's header length, with the checksum made right.
            bytes[0x37] = char(bytes[0x37] + 1);
            // The checksum is recomputed over the bytes from the header length at 0x37 up to the
            // last two, and stored low byte first; a sum of 0x1234 gives 0x34 then 0x12. Only the
            // header's mismatch with the data is left for vantrel to find.
            unsigned sum = 0;
            for (qsizetype i = 0x37; i < bytes.size() - 2; ++i) sum += quint8(bytes[i]);
            bytes[bytes.size() - 2] = char(sum & 0xFF);
            bytes[bytes.size() - 1] = char((sum >> 8) & 0xFF);
        }
        if (damage == "model") {
            // The TI-86 program is read as it now stands on disk, restored by the earlier row's
            // Restore if that row damaged it.
            QFile other(Program(Row("86")));
            QVERIFY(other.open(QIODevice::ReadOnly));
            bytes = other.readAll();
        }
        // Removed and written anew rather than overwritten, so the file gets a fresh modification
        // time.
        QVERIFY(QFile::remove(Program(m)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Newer than the level set: sent as it is, not compiled again.
        QVERIFY(QFileInfo(Program(m)).lastModified() >= QFileInfo(level).lastModified());

        FakeCalculator calc;
        QVERIFY2(calc.Start(model), calc.Describe());
        const ProcessRun run = Send(level, model);
        QVERIFY2(run.code == 1, run.Describe() + calc.Describe());
        // Matched with endsWith, so the reason line must be the last thing written to stderr.
        const QString says = QString(
                                 "vantrel: The program %1 cannot be read: %2. Compile the level set again, then "
                                 "send it.\n")
                                 .arg(Program(m), reason);
        QVERIFY2(QString::fromLocal8Bit(run.err).endsWith(says), run.err.constData());
        // Read and refused before any recompile: had it been compiled again, the damage would have
        // been replaced by a good program.
        QVERIFY(!run.err.contains("compiling first"));
        QCOMPARE(run.out, QByteArray());
        // Nothing reached the link at all, not even a request, so the refusal came before any
        // packet.
        QCOMPARE(calc.Record().value("end").toString(), QString("nothing arrived"));
    }

    // Told to, it replaces a program of the same name.
    void replacesWhenTold() {
        FakeCalculator calc;
        // The same held variable as the "the name is there" row, where the send is refused.
        QVERIFY2(calc.Start("83p", {"--has", "ZIGZAG:6:300"}), calc.Describe());
        const ProcessRun run = Send(level, "83p", {"--replace"});
        QVERIFY2(run.code == 0, run.Describe() + calc.Describe());
        const QString why = sendtest::NotReceived(calc.Record(), sendtest::ProgramVariable(Program(Row("83p"))));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Ctrl+C in the middle of the program's data: the transfer stops the
    // library's way, the calculator sees the data end early, and the command
    // says so.
    void cancelInTheMiddle() {
        // Four hundred levels make a program large enough to interrupt in its middle.
        const QString big = sendtest::WizardLevelSet(Root(), "BIG", 400);
        QVERIFY2(QFileInfo(big).isFile(), qPrintable(big));
        ProcessRun run = Vantrel({"--compile", big, "--root", Root()});
        QVERIFY2(run.code == 0, run.Describe());
        const sendtest::Variable program = sendtest::ProgramVariable(Program(Row("83p"), "BIG     "));
        QVERIFY2(program.data.size() > 2000, "the program is too small to stop in its middle");

        FakeCalculator calc;
        // The calculator stops answering after 600 bytes of data, holding the transfer open until
        // the test has sent the signal.
        QVERIFY2(calc.Start("83p", {"--stall-after", "600"}), calc.Describe());
        QProcess send;
        // Started without waiting, since the test must signal the process while it is still
        // sending; --timeout 30 keeps vantrel waiting on the stalled calculator longer than the
        // test needs.
        testsupport::StartProcess(
            send, AppDir() + "/vantrel",
            {"--send", big, "--model", "83p", "--cable", "vti", "--root", Root(), "--timeout", "30"}, Options());
        QVERIFY2(calc.WaitFor("stalled", 60000), calc.Describe() + send.readAllStandardError());
        ::kill(pid_t(send.processId()), SIGINT);
        // Resumed after the signal so the link moves again and vantrel can end the transfer
        // itself, and the calculator can record how it ended.
        calc.Resume();
        run = testsupport::FinishProcess(send);
        QVERIFY2(run.code == 1, run.Describe());
        QVERIFY2(run.err.contains("vantrel: Sending was cancelled."), run.err.constData());
        const QJsonObject record = calc.Record();
        // The calculator saw the data packet end before its full length.
        QVERIFY2(record.value("end").toString().startsWith("incomplete: DATA ("), calc.Describe());
        QVERIFY(!record.value("received").toBool());
    }

    // No cable: one clear message, and nothing compiled or written.
    void noCableChangesNothing_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("says");
        // No --cable means auto: every kind is looked for, and the message lists those it knows.
        QTest::newRow("found none") << QStringList{}
                                    << "No link cable was found. Connect a SilverLink (USB) or a "
                                       "GrayLink or BlackLink (serial) cable";
        QTest::newRow("no SilverLink") << QStringList{"--cable", "slv"} << "No SilverLink cable was found on USB.";
        // Port 4 is /dev/ttyS3, so the row is skipped where that device exists.
        QTest::newRow("no such serial port")
            << QStringList{"--cable", "gry", "--port", "4"} << "This computer has no serial port /dev/ttyS3 (port 4)";
    }
    void noCableChangesNothing() {
        QFETCH(QStringList, options);
        QFETCH(QString, says);
        if (CableAttached()) QSKIP("a link cable is attached to this computer");
        // The "4" is the port number of the only row that names a port.
        if (options.contains("4") && QFile::exists("/dev/ttyS3")) QSKIP("this computer has /dev/ttyS3");
        // A new level set that has never been compiled, so a compile would show up as new files in
        // the snapshot.
        const QString fresh = sendtest::WizardLevelSet(Root(), "FRESH", 3);
        QVERIFY(QFileInfo(fresh).isFile());
        // The program folder made ready (its kit laid) as any send does.
        QCOMPARE(Vantrel({"--send", Root() + "/none.crv", "--model", "83p", "--root", Root()}).code, 1);
        const QStringList before = Snapshot(Root());
        const ProcessRun run = Vantrel(QStringList{"--send", fresh, "--model", "83p", "--root", Root()} + options);
        QVERIFY2(run.code == 1, run.Describe());
        QVERIFY2(QString::fromLocal8Bit(run.err).startsWith("vantrel: " + says), run.err.constData());
        // One newline on stderr: the message is a single line with nothing before or after it.
        QCOMPARE(run.err.count('\n'), 1); // one message
        QCOMPARE(run.out, QByteArray());
        // Same paths, sizes and times: nothing was compiled or written.
        QCOMPARE(Snapshot(Root()), before);
    }

    // A serial port this user may not use: the message names the group
    // that grants it. (As root, the send runs as nobody.)
    void permissionRefusedSaysWhatGrantsIt() {
        const QByteArray device = "/dev/ttyS0";
        if (!QFile::exists(device)) QSKIP("this computer has no /dev/ttyS0");
        const bool root = ::getuid() == 0;
        // A user that can open the port cannot be refused, so the test has nothing to show.
        if (!root && ::access(device.constData(), R_OK | W_OK) == 0) QSKIP("this user may use /dev/ttyS0");
        QTemporaryDir shared;
        // Writable by everyone, since vantrel running as nobody writes the level set and its
        // program folder here.
        QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                         QFileDevice::WriteOther | QFileDevice::ExeOther));
        testsupport::ProcessOptions options = Options();
        if (root) {
            options.inChild = [] {
                // The child leaves all groups and takes the ids named in the test's own comment
                // before vantrel runs; if any step fails it exits with 99 instead of running
                // vantrel as root.
                const gid_t nogroup = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) ::_exit(99);
            };
        }
        auto run = [&](const QStringList& args) {
            return testsupport::RunProcess(AppDir() + "/vantrel", args, options);
        };
        // A build under a folder nobody may not read or run is skipped rather than failed.
        if (root && run({"--version"}).code != 0) QSKIP("nobody may not run this build's vantrel");
        const QString answers = shared.filePath("answers.json");
        QFile f(answers);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The answers a wizard would give, for a level set named PORTLESS with three levels;
        // vantrel --create makes the level set from them.
        f.write(sendtest::Answers("PORTLESS", 3));
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ReadOther));
        const QString program = shared.filePath("root");
        // --create prints the path of the level set it made; the send below reads it from stdout.
        ProcessRun made = run({"--create", answers, "--root", program});
        QVERIFY2(made.code == 0, made.Describe());
        // Checked after the create, when the run as nobody is known to work: a device open to
        // everyone cannot be refused.
        if (root && ::access(device.constData(), R_OK | W_OK) == 0 &&
            (QFileInfo(device).permissions() & QFileDevice::WriteOther))
            QSKIP("everyone may use /dev/ttyS0");
        const ProcessRun sent = run({"--send", QString::fromLocal8Bit(made.out.trimmed()), "--model", "83p", "--cable",
                                     "gry", "--root", program});
        QVERIFY2(sent.code == 1, sent.Describe());
        // The message names the device's group and the command that adds the user to it.
        QVERIFY2(sent.err.startsWith("vantrel: Permission to use the serial port /dev/ttyS0 is refused. It belongs to "
                                     "the group ") &&
                     sent.err.contains("(sudo adduser $USER "),
                 sent.err.constData());
        // Nothing was compiled.
        QVERIFY(!QFile::exists(program + "/Build/83 plus/PORTLESS.8xp"));
    }

    // A level set that does not compile: nothing is sent, and the kit's
    // message says why.
    void aLevelSetThatDoesNotCompile() {
        const QString broken = Root() + "/Build/BROKEN.crv";
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QFile good(level);
        QVERIFY(good.open(QIODevice::ReadOnly));
        // The copy names its program BROKEN instead of ZIGZAG, and a last line uses a symbol the
        // level set never defines.
        f.write(good.readAll().replace("\"ZIGZAG  \"", "\"BROKEN  \"") + "\r\n\t.db bogus_symbol\r\n");
        f.close();
        FakeCalculator calc;
        QVERIFY2(calc.Start("83p"), calc.Describe());
        const ProcessRun run = Send(broken, "83p");
        QVERIFY2(run.code == 1, run.Describe());
        QVERIFY2(run.err.contains("vantrel: the level set did not compile, so nothing was sent:") &&
                     run.err.contains("BROKEN.crv:") && run.err.contains("bogus_symbol"),
                 run.err.constData());
        // A compile that fails ends the command before the link is used.
        QCOMPARE(calc.Record().value("end").toString(), QString("nothing arrived"));
    }

    // ---- the command line -------------------------------------------------------------------

    void usageErrorsExitWithTwo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("says");
        // Each row is a command line vantrel must reject as usage, with part of the message it
        // gives.
        QTest::newRow("no model") << QStringList{"--send", "a.crv"} << QByteArray("--send needs --model");
        QTest::newRow("unknown model") << QStringList{"--send", "a.crv", "--model", "89"}
                                       << QByteArray("unknown --model \"89\"");
        QTest::newRow("unknown cable") << QStringList{"--send", "a.crv", "--model", "83p", "--cable", "par"}
                                       << QByteArray("unknown --cable \"par\"");
        QTest::newRow("port 0") << QStringList{"--send", "a.crv", "--model", "83p", "--cable", "gry", "--port", "0"}
                                << QByteArray("--port takes 1 to 4");
        QTest::newRow("port 5") << QStringList{"--send", "a.crv", "--model", "83p", "--cable", "slv", "--port", "5"}
                                << QByteArray("--port takes 1 to 4");
        QTest::newRow("port with auto") << QStringList{"--send", "a.crv", "--model", "83p", "--port", "2"}
                                        << QByteArray("--port goes with a --cable other than auto");
        QTest::newRow("model alone") << QStringList{"--model", "83p"} << QByteArray("--model goes with --send");
        QTest::newRow("replace alone") << QStringList{"--replace"} << QByteArray("--replace goes with --send");
        // 600 seconds is outside the allowed range of 0.1 to 60.
        QTest::newRow("timeout too long") << QStringList{"--send", "a.crv", "--model", "83p", "--timeout", "600"}
                                          << QByteArray("--timeout takes 0.1 to 60 seconds");
        QTest::newRow("send and compile")
            << QStringList{"--send", "a.crv", "--model", "83p", "--compile", "a.crv"} << QByteArray("go one at a time");
        QTest::newRow("send empty") << QStringList{"--send", "", "--model", "83p"}
                                    << QByteArray("--send needs a non-empty FILE.crv");
        QTest::newRow("two models") << QStringList{"--send", "a.crv", "--model", "83p", "--model", "86"}
                                    << QByteArray("--model is given more than once");
    }
    void usageErrorsExitWithTwo() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, says);
        // watchLoads is on so the test can tell that the libraries stayed unloaded.
        const ProcessRun run = Vantrel(args, true);
        QVERIFY2(run.code == 2, run.Describe());
        QVERIFY2(run.err.startsWith("vantrel: ") && run.err.contains(says), run.err.constData());
        // Usage is checked before the link libraries load, so a wrong command line costs none of
        // their start-up.
        QVERIFY2(!run.linkLibraries, "a bad command line loaded the link libraries");
    }

    void aLevelSetThatIsNotThere() {
        const ProcessRun run = Vantrel({"--send", Root() + "/nothere.crv", "--model", "83", "--root", Root()});
        // A level set that is not there is a failed send with status 1, not a usage error with
        // status 2.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith("vantrel: no such level set: "), run.err.constData());
    }

    void listsTheCables() {
        const ProcessRun run = Vantrel({"--list-cables"});
        QVERIFY2(run.code == 0, run.Describe());
        // The virtual link's line is given in full; the other cables' lines depend on what is
        // attached here, so only their start is checked.
        for (const char* line : {"SilverLink (USB) [slv]: ", "GrayLink (serial) [gry]: ", "BlackLink (serial) [blk]: ",
                                 "Virtual link (for emulators) [vti]: always there, port 2"})
            QVERIFY2(run.out.contains(line), run.out.constData());
    }

    // The link libraries (and GLib's USB and archive stack with them) load
    // for sending alone: the other commands start without them.
    void theLinkLibrariesLoadOnlyForSending() {
        // Each command runs with watchLoads, so the result says which libraries its process
        // loaded.
        ProcessRun run = Vantrel({"--compile", level, "--root", Root()}, true);
        QVERIFY2(run.code == 0, run.Describe());
        QVERIFY2(!run.linkLibraries, "--compile loaded the link libraries");
        for (const char* option : {"--help", "--version"}) {
            run = Vantrel({option}, true);
            QVERIFY2(run.code == 0 && !run.linkLibraries, option);
        }
        run = Vantrel({"--list-cables"}, true);
        QVERIFY2(run.code == 0 && run.linkLibraries, "--list-cables did not use the link libraries");
        // No fake calculator is started and the timeout is half a second, so the send fails with
        // 1, but only after the link libraries were loaded for it.
        run =
            Vantrel({"--send", level, "--model", "83p", "--cable", "vti", "--root", Root(), "--timeout", "0.5"}, true);
        QVERIFY2(run.code == 1 && run.linkLibraries, run.Describe());
        // Sending from the command line loads no window libraries either.
        QVERIFY(!run.windowLibraries);
    }

    // The link library tells the libraries' errors apart by number; most
    // numbers are not in their public headers. Their own messages hold them
    // to it.
    void theLibrariesErrorNumbers_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        // Each row pairs a number with words the libraries' own message for it holds; a number
        // that meant something else would get a message without them.
        QTest::newRow("read timeout") << 4 << "timeout occurred while reading";
        QTest::newRow("write timeout") << 6 << "timeout occurred while writing";
        QTest::newRow("serial open") << 35 << "unable to open serial device";
        QTest::newRow("USB open") << 37 << "failed to open the USB device";
        QTest::newRow("USB reset") << 40 << "unable to reset USB device";
        QTest::newRow("root") << 42 << "access refused";
        QTest::newRow("tty node") << 43 << "/dev/ttySx";
        QTest::newRow("usbfs") << 45 << "USB pseudo file system";
        QTest::newRow("tty open") << 46 << "unable to open serial device";
        QTest::newRow("tty ioctl") << 47 << "specific command on serial device";
        QTest::newRow("no cable") << 50 << "no cable found";
        QTest::newRow("abort") << 256 << "aborted";
        QTest::newRow("not ready") << 257 << "not ready";
        QTest::newRow("rejected") << 263 << "refused";
        QTest::newRow("no calculator cable") << 268 << "cable";
        QTest::newRow("out of memory") << 273 << "out of memory";
        QTest::newRow("version") << 285 << "version";
    }
    void theLibrariesErrorNumbers() {
        QFETCH(int, number);
        QFETCH(QString, message);
        // Both libraries are initialised so their error tables can be read.
        ticables_library_init();
        ticalcs_library_init();
        char* text = nullptr;
        // The calculator library is asked first; a number it does not know is tried on the cable
        // library, and one of the two must give a message.
        if (ticalcs_error_get(number, &text) != 0 || !text) QVERIFY(ticables_error_get(number, &text) == 0 && text);
        const QString said = QString::fromUtf8(text);
        ticalcs_error_free(text);
        // Compared without case, since the libraries' messages are not all cased alike.
        QVERIFY2(said.contains(message, Qt::CaseInsensitive), qPrintable(said));
    }
};

// No QApplication with a display: scripts that run vantrel have none, and neither does this test.
QTEST_GUILESS_MAIN(SendCommand)
#include "send_test.moc"
