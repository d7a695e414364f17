// vantrel --levels and --apply through the real program, as scripts run it
// with no display; and every level set the operations make, compiled by the
// build kit into its five programs.
#include "LevelSetFixtures.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"
#include "testsupport/Process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using testsupport::ProcessRun;

namespace {

// Runs the vantrel found in CORVANE_APP_DIR with no display; tests that pass watch as true then
// check run.windowLibraries.
ProcessRun Vantrel(const QStringList& args, bool watch = false) {
    testsupport::ProcessOptions options;
    options.display = false;
    options.watchLoads = watch;
    return testsupport::RunProcess(qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel", args, options);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a comparison with expected bytes
    // fails instead of stopping the test elsewhere.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // QVERIFY returns only from this helper on failure, so the calling test goes on after
    // recording the failure.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The build kit in a program folder of the test's own: Build/Tools/Build
// makes NAME's five programs from Build/NAME.crv.
struct Kit {
    // The kit lives in a temporary folder removed with the Kit, so each test compiles in a fresh
    // copy.
    QTemporaryDir dir;
    QString build;
    // Copies the build script, its include file and the pattern file out of the program folder;
    // false when any copy fails, and QFile::copy does not overwrite, so Lay suits only a fresh
    // Kit.
    bool Lay() {
        const QString app = qEnvironmentVariable("CORVANE_APP_DIR");
        build = dir.filePath("Build");
        QDir().mkpath(build + "/Tools");
        return QFile::copy(app + "/Build/Tools/Build", build + "/Tools/Build") &&
               QFile::copy(app + "/Build/Tools/Corvane.inc", build + "/Tools/Corvane.inc") &&
               QFile::copy(app + "/Build/Patterns.inc", build + "/Patterns.inc");
    }
    // Compiles `bytes` as NAME.crv; the kit's run when it failed or left
    // fewer than five programs.
    ProcessRun Compile(const QString& name, const QByteArray& bytes) {
        Write(build + "/" + name + ".crv", bytes);
        QProcess p;
        // The build runs from Tools, and its five programs are looked for there below.
        p.setWorkingDirectory(build + "/Tools");
        p.start(build + "/Tools/Build", {name});
        ProcessRun run = testsupport::FinishProcess(p);
        int programs = 0;
        // Each program is counted and then removed, so a later compile in the same kit cannot
        // count files left by this one.
        for (const char* ext : {"8xp", "83p", "86p", "85s", "82p"}) {
            const QString out = build + "/Tools/" + name + "." + ext;
            programs += QFile::exists(out);
            QFile::remove(out);
        }
        // A zero status with missing programs becomes 100 plus the count, so three programs give
        // 103 and the caller's check on code 0 fails; a failed build keeps its own status.
        if (run.code == 0 && programs != 5) run.code = 100 + programs;
        return run;
    }
};

} // namespace

// The slots share one temporary folder, and File writes into it, so reusing a name replaces that
// file's contents.
class LevelsCommand : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Truncate in Write means a reused name such as edits.json holds only the newest request.
    QString File(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        Write(path, bytes);
        return path;
    }

private slots:
    // For every wizard answer set, --levels must report in JSON the answers the set was made from,
    // level by level.
    void levelsReportsTheAnswersASetWasMadeFrom() {
        for (const fixtures::AnswerSet& set : fixtures::WizardAnswerSets()) {
            const QString path = File("set.crv", fixtures::WizardBytes(set.answers));
            // Watching loads lets the next check prove that --levels never pulled in the window
            // libraries.
            const ProcessRun run = Vantrel({"--levels", path}, true);
            QVERIFY2(run.code == 0, run.Describe());
            QVERIFY2(!run.windowLibraries, "--levels loaded QtGui or QtWidgets");
            // Output that is not a JSON object reads as an empty object, so each field check below
            // fails and names the set.
            const QJsonObject o = QJsonDocument::fromJson(run.out).object();
            const fixtures::Expected e = fixtures::ExpectedOf(set.answers);
            const modWizard::Answers typed = set.answers.Typed();
            const QByteArray what = QByteArray::fromStdString(set.name);
            QVERIFY2(o["author"] == typed.txtName, what);
            QVERIFY2(o["email"] == typed.txtEmail, what);
            QVERIFY2(o["name"] == e.name, what);
            QVERIFY2(o["setup"] == QString(e.custom ? "custom" : "quick"), what);
            QVERIFY2(o["table"] == QString("wizard"), what);
            QVERIFY2(o["boss"]["phase"] == e.phase && o["boss"]["timer"] == e.timer && o["boss"]["power"] == e.power,
                     what);
            QVERIFY2(o["strength"] == e.strength, what);
            QVERIFY2(o["kept"].toArray().isEmpty(), what);
            const QJsonArray levels = o["levels"].toArray();
            QVERIFY2(levels.size() == e.levels, what);
            for (int i = 0; i < levels.size(); ++i) {
                const QJsonObject l = levels[i].toObject();
                const int n = i + 1;
                // Levels are numbered from 1 and labelled lev followed by the number, and none is
                // kept as text.
                QVERIFY2(l["number"] == n && l["label"] == QString("lev%1").arg(n) && l["text"] == false, what);
                QVERIFY2(l["boss"] == e.IsBoss(n), what);
                // Every third level, 3, 6 and so on, is expected to be a shop.
                QVERIFY2(l["shop"] == (n % 3 == 0), what);
                // A level's own line must come after the line of its table entry.
                QVERIFY2(l["line"].toInt() > l["table_line"].toInt(), what);
                if (e.IsBoss(n)) {
                    // Boss levels carry neither an enemy count nor a pattern, so both fields must
                    // be null.
                    QVERIFY2(l["enemies"].isNull() && l["pattern"].isNull(), what);
                } else {
                    QVERIFY2(l["enemies"] == e.enemies, what);
                    // When the answers give no pattern, the field must be null rather than an
                    // empty string.
                    QVERIFY2(e.pattern ? l["pattern"] == *e.pattern : l["pattern"].isNull(), what);
                }
            }
            const QJsonArray enemy = o["pictures"]["img_enemy_1"].toArray();
            QCOMPARE(enemy.size(), 8);
            for (int r = 0; r < 8; ++r) {
                int bits = 0;
                // Checkbox 8r+c becomes bit 7-c of row r, so a row ticked only at both ends gives
                // 129.
                for (int c = 0; c < 8; ++c) bits = bits << 1 | typed.chk1[size_t(8 * r + c)];
                QCOMPARE(enemy[r].toInt(), bits);
            }
            // QJsonObject::keys is sorted, so the set must hold exactly these three pictures and
            // no others.
            QCOMPARE(o["pictures"].toObject().keys(), (QStringList{"bossl", "bossr", "img_enemy_1"}));
        }
    }

    void levelsSaysWhatIsKeptAsText() {
        QByteArray bytes = fixtures::WizardBytes(fixtures::Custom("4", "7", "2", "ZigZag"));
        // The replace needs the exact CRLF text; if it matched nothing, the set would stay plain
        // and the text check below would fail.
        bytes.replace("lev3:    .db    7\r\n    .db    10,4,3", "lev3:    .db    7\r\n    .db    10,3,3");
        const ProcessRun run = Vantrel({"--levels", File("kept.crv", bytes)});
        QVERIFY2(run.code == 0, run.Describe());
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        // Level 3 is the one whose count line was changed, and it must now be reported as text
        // with a reason and no boss flag.
        const QJsonObject three = o["levels"][2].toObject();
        QCOMPARE(three["text"].toBool(), true);
        QCOMPARE(three["reason"].toString(), QString("level 3: the first count line does not match 7 enemies"));
        QVERIFY(three["boss"].isNull());
        // The kept list repeats that level's reason and line, so both views point at the same
        // place.
        QCOMPARE(o["kept"][0]["reason"], three["reason"]);
        QCOMPARE(o["kept"][0]["line"], three["line"]);
    }

    // Each row applies a request to one wizard set and expects exactly the bytes the wizard writes
    // for other answers.
    void applyGivesTheWizardsBytes_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("edits");
        QTest::addColumn<QByteArray>("to");
        using fixtures::Custom;
        using fixtures::Quick;
        using fixtures::WizardBytes;
        QTest::newRow("every plain level from 5 to 7 enemies")
            << WizardBytes(Custom("7", "5", "3", "ZigZag"))
            << QByteArray(R"({"operations": [{"op": "set", "levels": [1, 2, 4, 5, 7], "enemies": 7}]})")
            << WizardBytes(Custom("7", "7", "3", "ZigZag"));
        // Deleting level 7, appending a boss and deleting the new level 7 again must leave the
        // six-level quick set, byte for byte.
        QTest::newRow("the last level of 7 deleted, then one appended and taken away")
            << WizardBytes(Quick("7"))
            << QByteArray(R"({"operations": [{"op": "delete", "level": 7}, {"op": "append", "boss": true},
                             {"op": "delete", "level": 7}]})")
            << WizardBytes(Quick("6"));
        modWizard::Answers renamed = Custom("5", "8", "3", "Circle");
        renamed.txtLevelName = "Level1";
        renamed.txtPower = "120";
        // Moving level 3 to 1 and back restores the order, so only the name and power differ from
        // the starting set.
        QTest::newRow("name, power, a level moved there and back")
            << WizardBytes(Custom("5", "8", "3", "Circle"))
            << QByteArray(R"({"operations": [{"op": "properties", "name": "Level1", "power": 120},
                             {"op": "move", "level": 3, "to": 1}, {"op": "move", "level": 1, "to": 3}]})")
            << WizardBytes(renamed);
    }
    void applyGivesTheWizardsBytes() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, edits);
        QFETCH(QByteArray, to);
        const QString path = File("apply.crv", from);
        // The third argument is the edit request; watching loads again checks that no window
        // library is loaded.
        const ProcessRun run = Vantrel({"--apply", path, File("edits.json", edits)}, true);
        QVERIFY2(run.code == 0, run.Describe());
        QVERIFY2(!run.windowLibraries, "--apply loaded QtGui or QtWidgets");
        // On success the command prints the path it saved and nothing more.
        QCOMPARE(QString::fromLocal8Bit(run.out).trimmed(), path);
        // The set is rewritten in place, so the file at the same path must now hold the expected
        // bytes.
        QCOMPARE(Read(path), to);
    }

    void aRefusalWritesNothing() {
        const QByteArray bytes = fixtures::WizardBytes(fixtures::Custom("4", "7", "2", "ZigZag"));
        const QString path = File("refused.crv", bytes);
        // The modification time is kept to show that a refused request never touches the file.
        const QDateTime stamp = QFileInfo(path).lastModified();
        // The first operation is good, the second refused: neither is written.
        const ProcessRun run = Vantrel(
            {"--apply", path,
             File("edits.json", R"({"operations": [{"op": "append"}, {"op": "set", "level": 2, "enemies": 3}]})")});
        // Refusals end with status 1, while malformed requests end with 2 in the table below.
        QCOMPARE(run.code, 1);
        // Operations are counted from 1, and one refused operation cancels the earlier good ones.
        QVERIFY2(run.err.contains("operation 2 (set): Level 2 is a boss level"), run.err);
        QVERIFY2(run.err.contains("nothing was written"), run.err);
        QCOMPARE(Read(path), bytes);
        QCOMPARE(QFileInfo(path).lastModified(), stamp);
        // Deleting every level.
        const ProcessRun all = Vantrel(
            {"--apply", path, File("edits.json", R"({"operations": [{"op": "delete", "levels": [1,2,3,4]}]})")});
        QCOMPARE(all.code, 1);
        QVERIFY2(all.err.contains("A level set needs at least one level"), all.err);
        QCOMPARE(Read(path), bytes);
        // A pattern the kit does not have (the program's own kit is read).
        const ProcessRun pattern = Vantrel(
            {"--apply", path, File("edits.json", R"({"operations": [{"op": "set", "level": 1, "pattern": "Zig"}]})")});
        QCOMPARE(pattern.code, 1);
        QVERIFY2(pattern.err.contains("There is no pattern Zig: the kit's patterns are Circle, Figure_8"), pattern.err);
        // Nothing to change: status 0, the file as it was.
        const ProcessRun none = Vantrel({"--apply", path, File("edits.json", R"({"operations": []})")});
        // An empty list succeeds without rewriting, so the modification time stays the same.
        QVERIFY2(none.code == 0, none.Describe());
        QCOMPARE(QFileInfo(path).lastModified(), stamp);
    }

    void malformedRequestsAndCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("edits");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("says");
        // SET and EDITS are placeholders, swapped for real paths in each run.
        const QStringList apply{"--apply", "SET", "EDITS"};
        QTest::newRow("not JSON") << apply << QByteArray("{") << 2 << QByteArray("bad JSON");
        QTest::newRow("a list") << apply << QByteArray("[]") << 2 << QByteArray("one JSON object");
        QTest::newRow("no operations") << apply << QByteArray("{}") << 2 << QByteArray("\"operations\" must be a list");
        QTest::newRow("unknown operation") << apply << QByteArray(R"({"operations":[{"op":"paint"}]})") << 2
                                           << QByteArray("operation 1: unknown operation \"paint\"");
        QTest::newRow("unknown key") << apply << QByteArray(R"({"operations":[{"op":"delete","level":1,"x":1}]})") << 2
                                     << QByteArray("unknown key \"x\"");
        QTest::newRow("a level that is text") << apply << QByteArray(R"({"operations":[{"op":"delete","level":"1"}]})")
                                              << 2 << QByteArray("\"level\" must be a whole number");
        QTest::newRow("a half level") << apply << QByteArray(R"({"operations":[{"op":"duplicate","level":1.5}]})") << 2
                                      << QByteArray("\"level\" must be a whole number");
        QTest::newRow("a set of nothing") << apply << QByteArray(R"({"operations":[{"op":"set","level":1}]})") << 2
                                          << QByteArray("give \"boss\", \"enemies\" or \"pattern\"");
        QTest::newRow("a pattern that is a number")
            << apply << QByteArray(R"({"operations":[{"op":"append","pattern":3}]})") << 2
            << QByteArray("\"pattern\" must be");
        QTest::newRow("insert without after")
            << apply << QByteArray(R"({"operations":[{"op":"insert"}]})") << 2 << QByteArray("\"after\" is missing");
        // This row names a path that does not exist, so the written request file is never read.
        QTest::newRow("no request file") << QStringList{"--apply", "SET", "/nonexistent/e.json"} << QByteArray() << 2
                                         << QByteArray("cannot read");
        QTest::newRow("--apply without edits")
            << QStringList{"--apply", "SET"} << QByteArray() << 2 << QByteArray("--apply needs EDITS.json");
        QTest::newRow("--levels with --root")
            << QStringList{"--levels", "SET", "--root", "/tmp"} << QByteArray() << 2 << QByteArray("needs no --root");
        QTest::newRow("--levels and --apply") << QStringList{"--levels", "SET", "--apply", "SET", "EDITS"}
                                              << QByteArray("{}") << 2 << QByteArray("one at a time");
        // A missing level set ends with status 1, like a refusal, not with 2 as a bad command line
        // does.
        QTest::newRow("no level set") << QStringList{"--levels", "/nonexistent/x.crv"} << QByteArray() << 1
                                      << QByteArray("cannot read /nonexistent/x.crv");
    }
    void malformedRequestsAndCommandLines() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, edits);
        QFETCH(int, code);
        QFETCH(QByteArray, says);
        const QByteArray bytes = fixtures::WizardBytes(fixtures::Quick("3"));
        const QString set = File("bad.crv", bytes);
        const QString request = File("bad.json", edits);
        // The anchored patterns replace only arguments that are exactly SET or EDITS, so other
        // arguments stay as written.
        args.replaceInStrings(QRegularExpression("^SET$"), set);
        args.replaceInStrings(QRegularExpression("^EDITS$"), request);
        const ProcessRun run = Vantrel(args);
        QVERIFY2(run.code == code, run.Describe());
        QVERIFY2(run.err.contains(says), run.err);
        // Whatever the failure, the level set must keep its bytes.
        QCOMPARE(Read(set), bytes);
    }

    // Only regular files are read, up to their limits: a pipe, a device, a
    // folder or standard input is refused at once (they used to be waited
    // on, or read until memory ran out), and nothing is written.
    void onlyRegularFilesAreRead_data() {
        // says holds placeholders too, swapped for the same paths as the arguments.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("--levels, a pipe")
            << QStringList{"--levels", "FIFO"} << 1 << "cannot read FIFO: it is not a file";
        QTest::newRow("--levels, /dev/zero")
            << QStringList{"--levels", "/dev/zero"} << 1 << "cannot read /dev/zero: it is not a file";
        QTest::newRow("--levels, a folder")
            << QStringList{"--levels", "DIR"} << 1 << "cannot read DIR: it is not a file";
        QTest::newRow("--levels, 32 MB and a byte")
            << QStringList{"--levels", "BIG"} << 1 << "cannot read BIG: it is larger than a level set can be (32 MB)";
        QTest::newRow("--apply, the edits a pipe")
            << QStringList{"--apply", "SET", "FIFO"} << 2 << "cannot read FIFO: it is not a file";
        QTest::newRow("--apply, the edits /dev/zero")
            << QStringList{"--apply", "SET", "/dev/zero"} << 2 << "cannot read /dev/zero: it is not a file";
        QTest::newRow("--apply, the edits 16 MB and a byte")
            << QStringList{"--apply", "SET", "BIGEDITS"} << 2
            << "cannot read BIGEDITS: it is larger than an edit list can be (16 MB)";
        QTest::newRow("--apply, the set a pipe")
            << QStringList{"--apply", "FIFO", "EDITS"} << 1 << "cannot read FIFO: it is not a file";
        QTest::newRow("--apply, the set /dev/stdin")
            << QStringList{"--apply", "/dev/stdin", "EDITS"} << 1 << "cannot read /dev/stdin: it is not a file";
        QTest::newRow("--apply, the set /proc/self/fd/0") << QStringList{"--apply", "/proc/self/fd/0", "EDITS"} << 1
                                                          << "cannot read /proc/self/fd/0: it is not a file";
        QTest::newRow("--apply, the set 32 MB and a byte")
            << QStringList{"--apply", "BIG", "EDITS"} << 1
            << "cannot read BIG: it is larger than a level set can be (32 MB)";
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        QTemporaryDir here;
        const QString fifo = here.filePath("pipe.crv");
        // Opening a pipe for reading waits for a writer, so a command that tried would hit the
        // timeout instead of answering.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString folder = here.filePath("folder.crv");
        QVERIFY(QDir().mkdir(folder));
        // Sparse files one byte over the limits.
        const QString big = here.filePath("big.crv");
        const QString bigEdits = here.filePath("big.json");
        // Resizing a new empty file extends it without writing data, giving 33554433 and 16777217
        // bytes, one over each limit.
        for (const auto& [path, size] : {std::pair{big, 32 * 1024 * 1024 + 1}, {bigEdits, 16 * 1024 * 1024 + 1}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(size));
        }
        const QByteArray bytes = fixtures::WizardBytes(fixtures::Quick("3"));
        const QString set = File("regular.crv", bytes);
        const QString edits = File("append.json", R"({"operations": [{"op": "append"}]})");
        // The anchored patterns match whole arguments only, so BIG never rewrites part of
        // BIGEDITS.
        QStringList named = args;
        named.replaceInStrings(QRegularExpression("^FIFO$"), fifo);
        named.replaceInStrings(QRegularExpression("^DIR$"), folder);
        named.replaceInStrings(QRegularExpression("^BIG$"), big);
        named.replaceInStrings(QRegularExpression("^BIGEDITS$"), bigEdits);
        named.replaceInStrings(QRegularExpression("^SET$"), set);
        named.replaceInStrings(QRegularExpression("^EDITS$"), edits);
        // BIGEDITS is replaced before BIG because BIG is a prefix of it; in the other order the
        // message would read the big set's path followed by EDITS.
        says.replace("FIFO", fifo).replace("BIGEDITS", bigEdits).replace("BIG", big).replace("DIR", folder);

        testsupport::ProcessOptions options;
        options.display = false;
        options.timeoutMs = 30000; // a read that waits is a failure, not a hang
        const ProcessRun run =
            testsupport::RunProcess(qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel", named, options);
        QVERIFY2(run.code == code, run.Describe());
        // Standard error must be exactly one line: the program name, a colon and the message.
        QCOMPARE(QString::fromLocal8Bit(run.err), "vantrel: " + says + "\n");
        // A refused read must print nothing on standard output.
        QCOMPARE(run.out, QByteArray());
        // Nothing was written anywhere.
        QCOMPARE(Read(set), bytes);
        // The pipe must still exist as a pipe and must not have been replaced by a regular file.
        QVERIFY(QFileInfo(fifo).isSymLink() == false && !QFileInfo(fifo).isFile() && QFileInfo::exists(fifo));
        QVERIFY(QFileInfo(folder).isDir());
    }

    // --apply saves as the text window's Save does: through the author's own
    // link to the file it names, keeping owner, group and permissions; a
    // read-only level set, or one whose owner a new file could not keep, is
    // refused (the window asks; a script cannot be asked), and so is a file
    // that is not a regular one. Run as root and as nobody.
    void applySavesAsTheWindowDoes_data() {
        // who picks the account the command runs as, setup the kind of file it is given.
        QTest::addColumn<QString>("who"); // "me" or "nobody"
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("says"); // after "vantrel: ", %1 the level set's path; empty: saved
        const QString readOnly =
            "cannot save %1: it is read-only (make it writable first, for example with chmod u+w); nothing was "
            "written";
        // Every setup except group and other is run for both accounts.
        for (const char* who : {"me", "nobody"}) {
            const QString w = QString::fromLatin1(who);
            QTest::newRow(qPrintable(w + ": through the author's link")) << w << "link" << QString();
            QTest::newRow(qPrintable(w + ": permissions 640 kept")) << w << "mode640" << QString();
            if (w == "me") // nobody belongs to no group but its own
                QTest::newRow(qPrintable(w + ": a file of another group")) << w << "group" << QString();
            QTest::newRow(qPrintable(w + ": read-only")) << w << "readonly" << readOnly;
            QTest::newRow(qPrintable(w + ": read-only through the link")) << w << "readonlylink" << readOnly;
            QTest::newRow(qPrintable(w + ": a pipe")) << w << "fifo"
                                                      << "cannot read %1: it is not a file";
            QTest::newRow(qPrintable(w + ": /dev/stdin")) << w << "stdin"
                                                          << "cannot read %1: it is not a file";
        }
        // Root may give the new file to another user, so nobody's file is saved and stays
        // nobody's.
        QTest::newRow("me: another user's file, kept theirs") << "me"
                                                              << "other" << QString();
        // Run as nobody, a root-owned file is refused, because a new file written in its place
        // could not be given back to root.
        QTest::newRow("nobody: another user's file")
            << "nobody"
            << "other"
            << "cannot save %1: it belongs to root (group root), and the new file written in its place would "
               "belong to you (nobody, group nogroup): this command may not give it to them; nothing was written";
    }
    void applySavesAsTheWindowDoes() {
        QFETCH(QString, who);
        QFETCH(QString, setup);
        QFETCH(QString, says);
        // Without root, no ownership can be changed or compared, so rows that need it are skipped.
        const bool root = ::geteuid() == 0;
        const uid_t nobody = 65534;
        const gid_t nogroup = 65534;
        if (!root && (who == "nobody" || setup == "other" || setup == "group"))
            QSKIP("acting as another user, or giving files to one, needs root");

        // A folder everyone may write in (nobody's runs write beside the set).
        QTemporaryDir here;
        QVERIFY(QFile::setPermissions(here.path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(QDir(here.path()).mkpath("project") && QDir(here.path()).mkpath("levels"));
        for (const char* sub : {"project", "levels"})
            QVERIFY(QFile::setPermissions(here.filePath(sub), QFileDevice::Permissions(0x7777)));
        const QByteArray bytes = fixtures::WizardBytes(fixtures::Quick("3"));
        const QString real = here.filePath("project/real.crv");
        Write(real, bytes);
        QString path = real;
        // The link is relative, so it resolves from the levels folder to the real file in project.
        if (setup == "link" || setup == "readonlylink") {
            path = here.filePath("levels/current.crv");
            QVERIFY(QFile::link("../project/real.crv", path));
        }
        if (setup == "fifo") {
            path = here.filePath("levels/pipe.crv");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
        }
        if (setup == "stdin") path = "/dev/stdin"; // the test's pipe to the command
        // Ownership, mode and contents are always checked on the real file, whatever path the
        // command was given.
        const QByteArray file = QFile::encodeName(real);
        // Whose the file is, and its permissions.
        const uid_t runner = who == "nobody" ? nobody : ::geteuid();
        uid_t owner = runner;
        gid_t group = who == "nobody" ? nogroup : ::getegid();
        mode_t mode = 0666;
        // The link case also uses 640, so it checks that the mode survives a save made through a
        // link.
        if (setup == "mode640" || setup == "link") mode = 0640;
        if (setup == "readonly" || setup == "readonlylink") mode = 0444;
        if (setup == "group") group = 100; // users: nobody is in no group, root gives any
        // other swaps owners: nobody's run meets root's file, and root's run meets nobody's.
        if (setup == "other") {
            owner = who == "nobody" ? 0 : nobody;
            group = who == "nobody" ? 0 : nogroup;
        }
        // Without root, chown is skipped and the file keeps the test's own user and group.
        if (root) QCOMPARE(::chown(file.constData(), owner, group), 0);
        QCOMPARE(::chmod(file.constData(), mode), 0);

        const QString edits = here.filePath("edits.json");
        Write(edits, R"({"operations": [{"op": "append"}]})");
        // Qt permission flags use one hex digit per class, so 0x4444 lets every class read the
        // request, nobody included.
        QVERIFY(QFile::setPermissions(edits, QFileDevice::Permissions(0x4444)));
        testsupport::ProcessOptions options;
        options.display = false;
        options.timeoutMs = 30000; // a read that waits is a failure, not a hang
        if (who == "nobody") {
            // Groups and gid are dropped before uid because, once the uid is nobody, the process
            // may no longer change them; any failure ends the child with 99.
            options.inChild = [] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
            };
        }
        const QString vantrel = qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel";
        // A build nobody cannot run is skipped rather than reported as a failed save.
        if (who == "nobody" && testsupport::RunProcess(vantrel, {"--version"}, options).code != 0)
            QSKIP("nobody may not run this build's vantrel");
        const ProcessRun run = testsupport::RunProcess(vantrel, {"--apply", path, edits}, options);

        struct stat after {};
        QCOMPARE(::stat(file.constData(), &after), 0);
        if (says.isEmpty()) {
            QVERIFY2(run.code == 0, run.Describe());
            QVERIFY(Read(real) != bytes);
            // The append must turn the three levels into four.
            QVERIFY(LevelSetModel(DecodeLevelSet(Read(real))).Levels().size() == 4);
        } else {
            QVERIFY2(run.code == 1, run.Describe());
            // The message names the path as given, the link, the pipe or /dev/stdin, not the real
            // file.
            QCOMPARE(QString::fromLocal8Bit(run.err), "vantrel: " + says.arg(path) + "\n");
            QCOMPARE(Read(real), bytes);
        }
        // What the author set up stays: the pipe, the link, the owner, group
        // and permissions.
        if (setup == "fifo") {
            struct stat pipe {};
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));
        } else if (path != real && setup != "stdin") {
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(QFile::symLinkTarget(path), QFileInfo(real).canonicalFilePath());
        }
        // All permission bits, special bits included, must match the mode set before the run.
        QCOMPARE(after.st_mode & 07777, mode);
        // Owner and group could only be set up as root, so they are compared only then.
        if (root) {
            QCOMPARE(after.st_uid, owner);
            QCOMPARE(after.st_gid, group);
        }
        // Nothing half-made is left beside it.
        QCOMPARE(QDir(here.filePath("project")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"real.crv"});
    }

    // Each case applies one operation to a wizard set, encodes the result and compiles it with the
    // kit, which must leave all five programs.
    void everyOperatedSetCompiles() {
        Kit kit;
        QVERIFY(kit.Lay());
        using fixtures::Custom;
        using fixtures::Quick;
        using namespace LevelEdits;
        // These pattern names are passed to the calls that set or insert a named pattern.
        const EditContext patterns{{"Circle", "Figure_8", "Huge_Oval", "Oval", "ZigZag"}};
        struct Case {
            const char* name;
            modWizard::Answers from;
            std::function<EditResult(const LevelSetModel&)> operation;
        };
        const Case cases[] = {
            {"QDELETE", Quick("7"),
             [](auto& m) {
                 return Delete(m, {1, 4});
             }},
            {"QAPPEND", Quick("6"),
             [](auto& m) {
                 return Append(m, {true, {}, {}});
             }},
            {"QPATTERN", Quick("5"),
             [&](auto& m) {
                 return Set(m, {1, 2}, {{}, 6, QString("Oval")}, patterns);
             }},
            {"QBOSS", Quick("5"),
             [](auto& m) {
                 return Set(m, {1, 3}, {false, {}, {}});
             }},
            {"QINSERT", Quick("4"),
             [](auto& m) {
                 return Insert(m, 0, {{}, 9, {}});
             }},
            {"CDELETE", Custom("7", "7", "3", "ZigZag"),
             [](auto& m) {
                 return Delete(m, {3, 5});
             }},
            {"CINSERT", Custom("7", "7", "3", "ZigZag"),
             [](auto& m) {
                 return Insert(m, 2, {true, {}, {}});
             }},
            {"CDUP", Custom("5", "4", "2", "Circle"), [](auto& m) { return Duplicate(m, 2); }},
            {"CMOVE", Custom("6", "7", "3", "ZigZag"), [](auto& m) { return Move(m, 6, 1); }},
            {"CSET", Custom("6", "5", "3", "No Pattern"),
             [&](auto& m) {
                 return Set(m, {1, 2, 4}, {{}, 255, QString("Huge_Oval")}, patterns);
             }},
            {"CNOPAT", Custom("6", "5", "3", "Figure_8"),
             [](auto& m) {
                 return Set(m, {1, 2}, {{}, {}, std::optional<QString>()});
             }},
            {"CPROPS", Custom("4", "7", "2", "ZigZag"),
             [](auto& m) {
                 return SetProperties(m, {QString("Bea"), QString("b@c"), QString("RENAMED"), 1, 2, 3, 4});
             }},
        };
        for (const Case& c : cases) {
            const QByteArray bytes = fixtures::WizardBytes(c.from);
            LineEnds ends;
            // The line-end style is kept so the edited text is written back in the same endings.
            LevelSetModel m(DecodeLevelSet(bytes, &ends));
            const EditResult result = c.operation(m);
            // A refusal shows its own message instead of the case name.
            QVERIFY2(!result.Refused(), qPrintable(result.refusal));
            QVERIFY2(!result.edits.empty(), c.name);
            m.Apply(result.edits);
            QByteArray operated;
            // Encoding fails only on a character that does not fit in one byte, as the text tests
            // show.
            QVERIFY(EncodeLevelSet(m.Text(), ends.style, &operated));
            const ProcessRun run = kit.Compile(QString::fromLatin1(c.name), operated);
            QVERIFY2(run.code == 0, QByteArray(c.name) + ": " + run.Describe() + run.out);
        }
        // The hand-made set, a level added and one moved.
        QFile f(QStringLiteral(LEVEL_FIXTURES "/handmade.crv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        LevelSetModel hand(DecodeLevelSet(f.readAll()));
        // Each operation is computed on the model as it is at that point, so the move works on the
        // set after the insert.
        hand.Apply(Insert(hand, 2, {{}, 4, QString("ZigZag")}, patterns).edits);
        hand.Apply(Move(hand, 1, 4).edits);
        QByteArray operated;
        // This set is always written with CRLF endings, whatever endings the fixture had.
        QVERIFY(EncodeLevelSet(hand.Text(), LineEnd::CrLf, &operated));
        const ProcessRun run = kit.Compile("HANDMADE", operated);
        QVERIFY2(run.code == 0, run.Describe() + run.out);
    }
};

// The guiless main builds a core application only, so no display is needed for these tests.
QTEST_GUILESS_MAIN(LevelsCommand)
#include "levels_command_test.moc"
