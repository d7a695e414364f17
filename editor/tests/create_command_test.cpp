// vantrel --create, run as scripts run it: a separate process with no display.
#include "platform/files.h"
#include "wizard/modWizard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QByteArray out, err;
};

Run Vantrel(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("CORVANE_APP_DIR") + "/vantrel", args);
    if (!p.waitForFinished(120000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// What the writers give for the same answers, written directly.
QByteArray Expected(const std::function<void()>& writers) {
    QTemporaryDir dir;
    modWizard::TempPath = dir.filePath("x.crv");
    modWizard::OpenTempFile();
    writers();
    modWizard::CloseTempFile();
    QFile f(modWizard::TempPath);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class CreateCommand : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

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
        QStringList files = QDir(Root() + "/Build").entryList(QDir::Files);
        files.removeOne(QStringLiteral("Patterns.inc"));
        return files;
    }

private slots:
    void init() { QDir(Root()).removeRecursively(); }

    void writesTheLevelSetAndPrintsItsPath() {
        const QString answers = Answers(R"({"txtName":"Ann","txtEmail":"a@b","txtLevelName":"Level1","txtNumLevels":"5",
            "optCustom":true,"txtNumEnemies":"8","txtB4Boss":"3","cboPatterns":"Circle","txtPhase":"2",
            "txtTimer":"3.5","txtPower":"90","txtStrength":"abc",
            "chk1":"1000000000000000000000000000000000000000000000000000000000000001",
            "chk2":"01000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000010"})");
        const Run run = Vantrel({"--create", answers, "--root", Root()});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.code, 0);
        const QString path = Root() + "/Build/Level1  .crv";
        QCOMPARE(run.out, (path + "\n").toLocal8Bit());
        QCOMPARE(BuildFiles(), QStringList{"Level1  .crv"});

        modWizard::Image enemy{}, left{}, right{};
        enemy[0] = enemy[63] = true;
        left[1] = true;
        right[62] = true;
        const QByteArray expected = Expected([&] {
            modWizard::WriteAuthorHeader("Ann", "a@b");
            modWizard::WriteLevelName("Level1");
            modWizard::WriteLevelTable(5);
            modWizard::WriteCustomLevels(5, 8, 3, "Circle");
            modWizard::WriteBossData(2, 4, 90);
            modWizard::WriteEnemyImage(enemy, 3);
            modWizard::WriteBossImages(left, right);
        });
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
    }

    void questionsAreAnsweredYesOnlyWithYes() {
        const QString answers = Answers(R"({"txtName":"A","txtEmail":"e","txtLevelName":"BIG","txtNumLevels":"101"})");
        Run run = Vantrel({"--create", answers, "--root", Root()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QByteArray("Level Wizard: Do you really want more than 100 levels?\n"));
        QCOMPARE(run.out, QByteArray());
        QVERIFY(BuildFiles().isEmpty()); // the working file is gone

        run = Vantrel({"--create", answers, "--root", Root(), "--yes"});
        QCOMPARE(run.code, 0);
        QCOMPARE(BuildFiles(), QStringList{"BIG     .crv"});
    }

    void aStoppedPageExitsOne_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("no name") << QByteArray("{}") << QByteArray("Level Wizard: Please enter a name.\n");
        QTest::newRow("unsafe name")
            << QByteArray(R"({"txtName":"A","txtEmail":"e","txtLevelName":"../x"})")
            << QByteArray("Level Wizard: The level name is also the file name, so it cannot hold any of \\ / : * ? \" "
                          "< > | or control characters, and it cannot be only dots.\n");
        QTest::newRow("custom without answers")
            << QByteArray(R"({"txtName":"A","txtEmail":"e","txtLevelName":"n","txtNumLevels":"3","optCustom":true})")
            << QByteArray("Level Wizard: Please complete all fields before continuing.\n");
    }
    void aStoppedPageExitsOne() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, err);
        const Run run = Vantrel({"--create", Answers(json), "--root", Root()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, err);
        QVERIFY(BuildFiles().isEmpty());
    }

    void badAnswersExitTwo_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("bad json") << QByteArray("{\"txtName\": ") << QByteArray("bad JSON");
        QTest::newRow("not an object") << QByteArray("[1]") << QByteArray("one JSON object");
        QTest::newRow("unknown key") << QByteArray(R"({"txtNmae":"A"})") << QByteArray("unknown key \"txtNmae\"");
        QTest::newRow("number for text") << QByteArray(R"({"txtNumLevels":5})") << QByteArray("must be a string");
        QTest::newRow("optCustom text") << QByteArray(R"({"optCustom":"yes"})") << QByteArray("true or false");
        QTest::newRow("short grid") << QByteArray(R"({"chk1":"0101"})") << QByteArray("64 characters");
        QTest::newRow("grid digit") << QByteArray(R"({"chk2":")") + QByteArray(127, '0') + "2\"}"
                                    << QByteArray("128 characters");
    }
    void badAnswersExitTwo() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, says);
        const Run run = Vantrel({"--create", Answers(json), "--root", Root()});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(says), run.err.constData());
        QVERIFY(BuildFiles().isEmpty());
    }

    void commandLine() {
        Run run = Vantrel({"--help"});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains("--create ANSWERS.json") && run.out.contains("--root DIR") &&
                run.out.contains("--yes") && run.out.contains("chk2"));
        QCOMPARE(Vantrel({"--create", dir.filePath("missing.json"), "--root", Root()}).code, 2);
        QCOMPARE(Vantrel({"--create"}).code, 2);
        QCOMPARE(Vantrel({"--create", Answers("{}"), "--bogus"}).code, 2);
    }
};

QTEST_MAIN(CreateCommand)
#include "create_command_test.moc"
