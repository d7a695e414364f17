#pragma once
// Programs a Qt test starts: one run to its end (RunProcess), and a helper
// kept running while the test does its part (HelperProcess), such as another
// editor holding a lock. A failing check prints what the program said on its
// standard error (Describe, Errors).
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace testsupport {

struct ProcessOptions {
    bool display = true;           // false: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
    bool watchLoads = false;       // tell whether the run loaded a Qt platform plugin
    std::function<void()> inChild; // run in the child before the program starts
    int timeoutMs = 120000;
};

struct ProcessRun {
    int code = -1; // the exit status; -1 when it crashed or did not end in time
    QByteArray out, err;
    bool windowSystem = false;    // a Qt platform plugin was loaded (with watchLoads)
    bool windowLibraries = false; // QtGui or QtWidgets was loaded (with watchLoads)
    bool linkLibraries = false;   // the calculator link libraries were loaded (with watchLoads)

    // For a failing check: the status and the standard error.
    QByteArray Describe() const { return "exit status " + QByteArray::number(code) + ", standard error:\n" + err; }
};

inline QProcessEnvironment Environment(bool display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    return env;
}

// Starts `program` in `p` without waiting, for runs side by side. With
// `loadsFolder`, the dynamic loader reports every library the run loads
// into files there.
inline void StartProcess(QProcess& p, const QString& program, const QStringList& args,
                         const ProcessOptions& options = {}, const QString& loadsFolder = {}) {
    QProcessEnvironment env = Environment(options.display);
    if (!loadsFolder.isEmpty()) {
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), loadsFolder + QStringLiteral("/ld"));
    }
    p.setProcessEnvironment(env);
    if (options.inChild) p.setChildProcessModifier(options.inChild);
    p.start(program, args);
}

// Waits for a started program to end.
inline ProcessRun FinishProcess(QProcess& p, int timeoutMs = 120000) {
    ProcessRun run;
    if (!p.waitForFinished(timeoutMs)) {
        const QByteArray why = p.errorString().toLocal8Bit();
        p.kill();
        p.waitForFinished();
        run.err =
            p.readAllStandardError() + "\n(did not end within " + QByteArray::number(timeoutMs) + " ms: " + why + ")";
        return run;
    }
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// Runs `program` to its end. With watchLoads, the loader's report tells
// whether the run started a window system (a Qt platform plugin) at all,
// whether it loaded Qt's window libraries, and whether it loaded the
// calculator link libraries.
inline ProcessRun RunProcess(const QString& program, const QStringList& args, const ProcessOptions& options = {}) {
    QTemporaryDir loads;
    QProcess p;
    StartProcess(p, program, args, options, options.watchLoads ? loads.path() : QString());
    ProcessRun run = FinishProcess(p, options.timeoutMs);
    for (const QString& log : QDir(loads.path()).entryList(QDir::Files)) {
        QFile f(loads.filePath(log));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray report = f.readAll();
        if (report.contains("/platforms/")) run.windowSystem = true;
        if (report.contains("libQt6Gui.so") || report.contains("libQt6Widgets.so")) run.windowLibraries = true;
        if (report.contains("libticables2.so") || report.contains("libticalcs2.so") ||
            report.contains("libtifiles2.so") || report.contains("libusb-1.0.so"))
            run.linkLibraries = true;
    }
    return run;
}

// A helper program kept running: it prints a word once it is ready, ends
// when its standard input closes (Release), or dies (Kill).
class HelperProcess {
public:
    // True once the program has printed `ready`.
    bool Start(const QString& program, const QStringList& args, const QByteArray& ready, int timeoutMs = 60000) {
        process.start(program, args);
        const QDeadlineTimer deadline(timeoutMs);
        while (!out_.contains(ready) && process.waitForReadyRead(int(deadline.remainingTime())))
            out_ += process.readAllStandardOutput();
        return out_.contains(ready);
    }
    // Its standard error, for a failing check.
    QByteArray Errors() { return process.readAllStandardError(); }
    // Dies without letting go of anything, as a crashed program does.
    void Kill() {
        process.kill();
        process.waitForFinished(60000);
    }
    // Lets go and ends: its standard input closes.
    void Release() {
        process.closeWriteChannel();
        process.waitForFinished(60000);
    }
    ~HelperProcess() {
        if (process.state() != QProcess::NotRunning) Kill();
    }

    QProcess process;

private:
    QByteArray out_;
};

} // namespace testsupport
