#pragma once
// The send tests' fixtures: the fake calculator at the other end of
// libticables' virtual link (fake_calculator.cpp), the variable a compiled
// link file holds as a calculator receives it, and a wizard-made level set.
#include "LinkFileReader.h" // the kit tests' reader of the calculators' files
#include "testsupport/Process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sendtest {

inline QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }

// The fake calculator, a process of its own on the emulator's end of the
// link. It prints "ready" once the link is open and its record (JSON) when
// the transfer has ended.
class FakeCalculator {
public:
    ~FakeCalculator() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(60000);
        }
    }

    // Starts it as `model` with the options of fake_calculator.cpp.
    bool Start(const QString& model, const QStringList& options = {}) {
        QStringList args{QStringLiteral("--model"), model, QStringLiteral("--idle-ms"), QStringLiteral("5000")};
        process.start(QStringLiteral(FAKE_CALCULATOR), args + options);
        return WaitFor("ready", 60000);
    }

    // True once it has printed `word` (a line of its own).
    bool WaitFor(const QByteArray& word, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!out.contains(word + '\n')) {
            if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                out += process.readAllStandardOutput();
                if (deadline.hasExpired() || process.state() == QProcess::NotRunning) break;
            }
            out += process.readAllStandardOutput();
        }
        return out.contains(word + '\n');
    }

    // True when it has printed `word` by now (for waiting with the event
    // loop running).
    bool Printed(const QByteArray& word) {
        out += process.readAllStandardOutput();
        return out.contains(word + '\n');
    }

    // Lets a read it stopped (--stall-after) go on.
    void Resume() {
        process.write("resume\n");
        process.waitForBytesWritten(10000);
    }

    // Tells it the other end is done, waits for its end (it first reads
    // what is still on the link) and returns its record (empty when it gave
    // none).
    QJsonObject Record(int timeoutMs = 120000) {
        if (process.state() == QProcess::Running) {
            process.write("stop\n");
            process.waitForBytesWritten(10000);
        }
        process.waitForFinished(timeoutMs);
        out += process.readAllStandardOutput();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last()).object();
    }

    // What it said, for a failing check.
    QByteArray Describe() { return "fake calculator: " + out + process.readAllStandardError(); }

    QProcess process;
    QByteArray out;
};

// The variable a compiled link file holds, as the calculator receives it:
// its name and type, and its data (the length word, then the payload).
struct Variable {
    QString name;
    int type = -1;
    QByteArray data;
    QString problems;
};

inline Variable ProgramVariable(const QString& path) {
    const linkfile::Reading r = linkfile::ReadFile(QFile::encodeName(path).toStdString());
    Variable v;
    v.problems = QString::fromStdString(r.Problems());
    v.name = QString::fromLatin1(r.name.data(), qsizetype(r.name.size()));
    v.type = r.type;
    const std::size_t n = r.payload.size();
    v.data.append(char(n & 0xFF)).append(char((n >> 8) & 0xFF));
    v.data.append(reinterpret_cast<const char*>(r.payload.data()), qsizetype(n));
    return v;
}

// Why the fake calculator's record is not that variable received whole
// over a clean link, or empty when it is.
inline QString NotReceived(const QJsonObject& record, const Variable& expected) {
    QStringList why;
    if (!expected.problems.isEmpty()) why << "the link file: " + expected.problems;
    if (record.value("end").toString() != "complete") why << "ended " + record.value("end").toString();
    if (!record.value("received").toBool()) why << "no variable received";
    if (record.value("badChecksums").toInt() != 0) why << "bad checksums";
    for (const QJsonValue& p : record.value("problems").toArray()) why << "problem: " + p.toString();
    const QJsonObject v = record.value("variable").toObject();
    if (v.value("name").toString() != expected.name)
        why << "name " + v.value("name").toString() + " instead of " + expected.name;
    if (v.value("type").toInt() != expected.type)
        why << QStringLiteral("type %1 instead of %2").arg(v.value("type").toInt()).arg(expected.type);
    if (QByteArray::fromHex(v.value("data").toString().toLatin1()) != expected.data)
        why << "data " + v.value("data").toString() + " instead of " + QString::fromLatin1(expected.data.toHex());
    if (v.value("size").toInt() != expected.data.size()) why << "a header's size differs from the data's";
    return why.join("; ");
}

// The wizard's answers for `vantrel --create`: quick setup.
inline QByteArray Answers(const QString& levelName, int levels) {
    return R"({"txtName":"Ann","txtEmail":"ann@example.org","txtLevelName":")" + levelName.toUtf8() +
           R"(","txtNumLevels":")" + QByteArray::number(levels) + R"("})";
}

// Writes a level set with `vantrel --create` into the program folder `root`
// and returns its path (empty when the wizard refused).
inline QString WizardLevelSet(const QString& root, const QString& levelName, int levels) {
    const QString answers = root + "/" + levelName + ".json";
    QFile f(answers);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(Answers(levelName, levels));
    f.close();
    testsupport::ProcessOptions options;
    options.display = false;
    const testsupport::ProcessRun run =
        testsupport::RunProcess(AppDir() + "/vantrel", {"--create", answers, "--root", root, "--yes"}, options);
    if (run.code != 0) return {};
    return QString::fromLocal8Bit(run.out.trimmed());
}

} // namespace sendtest
