// vantrel --check through the real program, as scripts and CI run it with no
// display: seeded mistakes at their lines and columns with exit status 1;
// every set the wizard writes with numbers that fit their bytes printed
// clean with 0, and those it writes as entered with range warnings and 0;
// --json; --root's kit; files that cannot be read; usage errors with 2;
// every check's fixture compiled by the real kit, showing an error exactly
// when that compile fails.
#include "CheckFixtures.h"
#include "LevelSetFixtures.h"
#include "core/LevelSetText.h"
#include "testsupport/Process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using testsupport::ProcessRun;

namespace {

// Starts the built vantrel from the folder named by CORVANE_APP_DIR with no display; with watch
// set, the run also reports whether window-system code was loaded, which the seeded-mistakes test
// requires to stay false.
ProcessRun Vantrel(const QStringList& args, bool watch = false) {
    testsupport::ProcessOptions options;
    options.display = false;
    options.watchLoads = watch;
    return testsupport::RunProcess(qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel", args, options);
}

// A failed open only returns from this helper, because QVERIFY returns from the function it is in;
// the test is marked failed, but the caller carries on.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An unreadable fixture yields empty bytes, so the failure shows up in the callers' comparisons
// rather than here.
QByteArray KitSet() {
    QFile f(QStringLiteral(KIT_FIXTURES "/ABC     .crv"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The kit's set with one line changed (0-based line numbers).
QByteArray WithLines(QByteArray bytes, const QList<QPair<int, QByteArray>>& lines) {
    QList<QByteArray> split = bytes.split('\n');
    // Keeps a trailing '\r' so the kit's CRLF endings survive the replacement; a CRLF file split
    // on '\n' leaves that '\r' on each piece.
    for (const auto& [line, text] : lines) split[line] = text + (split[line].endsWith('\r') ? "\r" : "");
    return split.join('\n');
}

} // namespace

class CheckCommand : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Every slot writes into the one temporary folder owned by this object, so each slot uses its
    // own file names.
    QString File(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        Write(path, bytes);
        return path;
    }

private slots:
    void seededMistakesAtTheirLinesAndColumns() {
        const QString file = File("seeded.crv", WithLines(KitSet(), {{5, "    .db \"ABC\""},
                                                                     {16, "    .dw    ZigZg,pattern"},
                                                                     {49, "    .db    300"},
                                                                     {50, "    ldx a,5"},
                                                                     {67, "    .db    %0001100"}}));
        // Status 1 comes from the two errors in the list; the three warnings alone would leave it
        // at 0.
        const ProcessRun run = Vantrel({"--check", file}, true);
        QVERIFY2(run.code == 1, run.Describe());
        QVERIFY2(run.err.isEmpty(), run.Describe());
        QVERIFY(!run.windowSystem && !run.windowLibraries);
        // SkipEmptyParts drops the empty piece after the final newline, so only the message lines
        // are compared.
        const QStringList lines = QString::fromLocal8Bit(run.out).split('\n', Qt::SkipEmptyParts);
        const QStringList expected = {
            file +
                ":6:10: warning: the level set's name has 3 characters between its quotes, and the game reads 8: "
                "fill it with blanks (\"ABC     \")",
            file +
                ":17:12: error: ZigZg is not a pattern: the kit's patterns are Circle, Figure_8, Huge_Oval, Oval "
                "and ZigZag (did you mean ZigZag?)",
            file +
                ":50:12: warning: 300 does not fit in a byte (.db holds -128 to 255): the assembler keeps only its "
                "low 8 bits, 44",
            file + ":51:5: error: Unknown instruction `ldx'",
            file +
                ":68:12: warning: row 1 of the picture img_enemy_1 has 7 of 8 binary digits: the game draws it "
                "shifted, as %00001100 (a row is % and eight binary digits, one a cell)",
        };
        // The expected list is in line order, so this also checks the order in which messages are
        // printed.
        QCOMPARE(lines, expected);
    }

    void everyWizardSetIsCleanButForNumbersWrittenAsEntered() {
        QStringList clean, ranged;
        for (const fixtures::AnswerSet& set : fixtures::WizardAnswerSets()) {
            const QString name = QString::fromStdString(set.name);
            // This answer set is skipped because it writes something that is not a pattern.
            if (set.answers.cboPatterns == QLatin1String(" no pattern ")) continue; // not a pattern at all
            // The index counts both lists, so every written path is unique.
            const QString path = File(QStringLiteral("wizard%1.crv").arg(clean.size() + ranged.size()),
                                      fixtures::WizardBytes(set.answers));
            (name.contains("32767 enemies") || name.contains("-32768 enemies") || name.contains("rounded boss data")
                 ? ranged
                 : clean)
                << path;
        }
        // Requiring at least 14 clean sets keeps the many-files run from passing on a near-empty
        // list.
        QVERIFY(clean.size() >= 14);
        // Many files at once: nothing printed, status 0.
        ProcessRun run = Vantrel(QStringList{"--check"} + clean);
        QVERIFY2(run.code == 0, run.Describe() + run.out);
        QVERIFY2(run.out.isEmpty(), run.out);
        // Numbers a byte cannot hold: range warnings, still status 0.
        run = Vantrel(QStringList{"--check"} + ranged);
        QVERIFY2(run.code == 0, run.Describe() + run.out);
        const QStringList lines = QString::fromLocal8Bit(run.out).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines)
            QVERIFY2(line.contains(": warning: ") && line.contains("does not fit"), qPrintable(line));
    }

    void jsonForScripts() {
        // The bad file gets one error (the ZigZg typo) and one note (the label "extra", which
        // nothing uses); the good file has neither.
        const QString bad =
            File("bad.crv", WithLines(KitSet(), {{16, "    .dw    ZigZg,pattern"}, {49, "extra: .db 1"}}));
        const QString good = File("good.crv", KitSet());
        // Status 1 because one of the files has an error; files keep their command-line order in
        // "files", and --json is accepted after the file names.
        const ProcessRun run = Vantrel({"--check", bad, good, "--json"});
        QVERIFY2(run.code == 1, run.Describe());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, run.out);
        const QJsonArray files = doc.object()["files"].toArray();
        QCOMPARE(files.size(), 2);
        const QJsonObject first = files[0].toObject();
        QCOMPARE(first["file"].toString(), bad);
        QCOMPARE(first["errors"].toInt(), 1);
        QCOMPARE(first["warnings"].toInt(), 0);
        QCOMPARE(first["notes"].toInt(), 1);
        const QJsonArray problems = first["problems"].toArray();
        QCOMPARE(problems.size(), 2);
        const QJsonObject typo = problems[0].toObject();
        QCOMPARE(typo["line"].toInt(), 17);
        QCOMPARE(typo["column"].toInt(), 12);
        // end_column 17 is the start column 12 plus the 5 characters of "ZigZg".
        QCOMPARE(typo["end_column"].toInt(), 17);
        QCOMPARE(typo["severity"].toString(), QString("error"));
        QCOMPARE(typo["check"].toString(), QString("undefined-name"));
        QCOMPARE(typo["source"].toString(), QString("check"));
        QCOMPARE(typo["suggestion"].toString(), QString("ZigZag"));
        QCOMPARE(problems[1].toObject()["severity"].toString(), QString("note"));
        QCOMPARE(problems[1].toObject()["check"].toString(), QString("unused-label"));
        const QJsonObject second = files[1].toObject();
        QCOMPARE(second["errors"].toInt(), 0);
        QCOMPARE(second["problems"].toArray().size(), 0);
    }

    void theKitsFilesComeFromTheProgramFolder() {
        // A program folder whose kit has a pattern of its own.
        QTemporaryDir root;
        // --root expects Corvane.inc under Build/Tools and Patterns.inc under Build, as laid out
        // here.
        QDir().mkpath(root.filePath("Build/Tools"));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Corvane.inc"), root.filePath("Build/Tools/Corvane.inc")));
        QFile patterns(QStringLiteral(KIT_DIR "/Patterns.inc"));
        QVERIFY(patterns.open(QIODevice::ReadOnly));
        // The added Square pattern uses CRLF lines like the rest of the kit's file.
        Write(root.filePath("Build/Patterns.inc"), patterns.readAll() +
                                                       "\r\nSquare:\r\n    .db    4\r\n    .db    4,0, "
                                                       "0,4, -4,0, 0,-4\r\n");
        const QString file = File("square.crv", WithLines(KitSet(), {{16, "    .dw    Square,pattern"}}));
        ProcessRun run = Vantrel({"--check", file, "--root", root.path()});
        QVERIFY2(run.code == 0 && run.out.isEmpty(), run.Describe() + run.out);
        // Without --root, the default kit has no Square, so the same file fails with status 1.
        run = Vantrel({"--check", file});
        QVERIFY2(run.code == 1, run.Describe());
        QVERIFY2(run.out.contains(":17:12: error: Square is not a pattern"), run.out);
    }

    // A small set whose assembly would take gigabytes (it once ran a
    // minute at 5 GB and left its folder behind): the assembler is stopped
    // at its memory limit, which is said on line 1, and nothing is left in
    // the temporary folder.
    void anAssemblyThatRunsAwayIsStopped() {
        // This test needs the real assembler on PATH and is skipped without it.
        if (QStandardPaths::findExecutable("z80-unknown-coff-as").isEmpty())
            QSKIP("z80-unknown-coff-as (binutils-z80) is not installed");
        // The .rept block expands to 100000000 `.db 1` lines, so a file smaller than 4096 bytes
        // asks for gigabytes of output.
        const QByteArray set = KitSet() + "\r\n    .rept 100000000\r\n    .db 1\r\n    .endr\r\n";
        QVERIFY(set.size() < 4096);
        const QString file = File("runaway.crv", set);
        QTemporaryDir tmp;
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // TMPDIR points at a fresh folder for the child, so any file it leaves behind can be
        // found; the old value is restored right after the run.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const ProcessRun run = Vantrel({"--check", file});
        qputenv("TMPDIR", oldTmp);
        QVERIFY2(run.code == 1, run.Describe());
        const QString first = QString::fromLocal8Bit(run.out).section('\n', 0, 0);
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(file) +
                                    ":1:[0-9]+: error: the assembler was stopped: it needed more than 512 MB$")
                     .match(first)
                     .hasMatch(),
                 run.out.constData());
        // Hidden entries are listed too, so a leftover dot-file also fails the test.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // The rule the severities keep: an error means the kit's compile of the
    // set fails because of it; a warning or a note, that it compiles.
    void everyFixtureShowsAnErrorExactlyWhenTheKitFails() {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("Build/Tools")));
        // The real Build tool from the program folder is copied next to the kit's includes, so its
        // compile uses the same layout that --root points at.
        const QString kit = qEnvironmentVariable("CORVANE_APP_DIR") + "/Build/Tools/Build";
        QVERIFY2(QFileInfo(kit).isExecutable(), qPrintable(kit));
        QVERIFY(QFile::copy(kit, root.filePath("Build/Tools/Build")));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Corvane.inc"), root.filePath("Build/Tools/Corvane.inc")));
        QVERIFY(QFile::copy(QStringLiteral(KIT_DIR "/Patterns.inc"), root.filePath("Build/Patterns.inc")));
        // Each fixture edits its own copy of the kit set's decoded lines.
        const QStringList base = vantrel::DecodeLevelSet(KitSet()).split(u'\n');

        struct Written {
            QString name, file;
            bool expectError;
        };
        QList<Written> written;
        int unsaved = 0;
        for (const fixtures::CheckFixture& f : fixtures::CheckFixtures()) {
            QStringList lines = base;
            f.edit(lines);
            // A fixture counts as expecting an error when any of its expected problems has Error
            // severity.
            const bool expectError = std::any_of(f.expected.begin(), f.expected.end(),
                                                 [](const auto& e) { return e.severity == vantrel::Severity::Error; });
            QByteArray bytes;
            // Encoding fails only for text a level-set file cannot hold; such a fixture must
            // expect an error and is not written.
            if (!vantrel::EncodeLevelSet(lines.join(u'\n'), vantrel::LineEnd::CrLf, &bytes)) {
                // Text a level-set file cannot hold: the window cannot save
                // it, so it cannot be compiled, and the checks call it an error.
                QVERIFY2(expectError, f.name);
                ++unsaved;
                continue;
            }
            // Short names F0, F1, … are used because the Build tool is given only the base name of
            // the file written in Build.
            const QString name = QStringLiteral("F%1").arg(written.size());
            Write(root.filePath("Build/" + name + ".crv"), bytes);
            written.append({QString::fromLatin1(f.name), root.filePath("Build/" + name + ".crv"), expectError});
        }
        // Exactly one fixture is expected to be unencodable.
        QCOMPARE(unsaved, 1);

        // What --check shows (the assembler's own messages with the checks').
        QStringList files;
        for (const Written& w : written) files << w.file;
        // One --check run covers every written file, and shown[k] is matched to written[k] by
        // position, which the size check below relies on.
        const ProcessRun check = Vantrel(QStringList{"--check"} + files + QStringList{"--json", "--root", root.path()});
        QJsonParseError error{};
        const QJsonArray shown = QJsonDocument::fromJson(check.out, &error).object()["files"].toArray();
        QVERIFY2(error.error == QJsonParseError::NoError && shown.size() == written.size(), check.Describe());

        int failing = 0;
        for (qsizetype k = 0; k < written.size(); ++k) {
            const Written& w = written[k];
            const ProcessRun compile =
                testsupport::RunProcess(root.filePath("Build/Tools/Build"), {QFileInfo(w.file).completeBaseName()});
            // Exit codes other than 0 and 1 mean the tool itself broke, not that the compile
            // failed, so they fail the test outright.
            QVERIFY2(compile.code == 0 || compile.code == 1, qPrintable(w.name + ": " + compile.Describe()));
            const bool fails = compile.code != 0;
            const bool errors = shown[k].toObject()["errors"].toInt() > 0;
            // The bool adds 1 for each failing compile.
            failing += fails;
            QVERIFY2(errors == fails,
                     qPrintable(w.name +
                                (fails ? ": the kit fails, the checks show no error\n"
                                       : ": the kit compiles it, the checks show an error\n") +
                                QString::fromUtf8(QJsonDocument(shown[k].toObject()).toJson()) + compile.Describe()));
            // The shown errors must agree both with the real compile and with the fixture's own
            // expected severities.
            QCOMPARE(errors, w.expectError);
        }
        // Both kinds are there to hold the rule.
        QVERIFY(failing >= 10 && failing <= written.size() - 10);
    }

    void filesThatCannotBeReadAndBadCommandLines() {
        const QString good = File("ok.crv", KitSet());
        // A missing file is reported on stderr and gives status 1 even though another file on the
        // line is readable.
        ProcessRun run = Vantrel({"--check", dir.filePath("missing.crv"), good});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("cannot read " + dir.filePath("missing.crv").toLocal8Bit() + ": no such file"),
                 run.Describe());
        run = Vantrel({"--check", dir.path()});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("it is not a file"), run.Describe());

        // Each of these command lines is a usage error: status 2 with nothing on stdout. They
        // cover no files, --json without --check, --check combined with --levels or --yes, a GUI
        // style option, and an empty file name.
        const QList<QStringList> usage = {
            {"--check"},
            {"--json", good},
            {"--check", good, "--levels", good},
            {"--check", good, "--yes"},
            {"--check", good, "-style", "fusion"},
            {"--check", ""},
        };
        for (const QStringList& args : usage) {
            run = Vantrel(args);
            QVERIFY2(run.code == 2, qPrintable(args.join(' ') + ": " + run.Describe()));
            QVERIFY2(run.out.isEmpty(), run.out);
        }
    }
};

// The test binary itself needs no GUI; vantrel always runs as a child process.
QTEST_GUILESS_MAIN(CheckCommand)
#include "check_command_test.moc"
