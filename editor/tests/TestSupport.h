#pragma once
// Shared by the editor's QtTest programs: a throw-away program folder and a
// few ways to walk the wizard.
#include "shell/modGloabals.h"
#include "wizard/frmWizard.h"
#include "../../platform/tests/SmallDisk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

// A fresh program folder with its build folder, in force while it lives.
// Whatever wizard ran in it lets go of its working file when it goes.
struct TestRoot {
    QTemporaryDir dir;
    TestRoot() {
        modGloabals::SetAppPath(dir.path());
        modGloabals::EnsureBuildFolder();
    }
    ~TestRoot() {
        modWizard::CloseTempFile();
        modWizard::UnlockWorkingFile();
    }
    QString Build(const QString& name) const { return modGloabals::BuildPath() + QLatin1Char('/') + name; }
};

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Answers every page accepts: custom setup, 4 levels, 7 enemies, a boss
// every other level.
inline void FillValid(frmWizard* w) {
    w->txtName->setText("Ann");
    w->txtEmail->setText("ann@example.org");
    w->txtLevelName->setText("ABC");
    w->txtNumLevels->setText("4");
    w->optCustom->setChecked(true);
    w->txtNumEnemies->setText("7");
    w->txtB4Boss->setText("2");
}

// Presses Next until page `page` or beyond is reached; false when a step
// stops first.
inline bool NextTo(frmWizard* w, int page) {
    while (modWizard::CurrentStep < page) {
        const int before = modWizard::CurrentStep;
        w->cmdNext->click();
        if (modWizard::CurrentStep == before) return false;
    }
    return true;
}

#ifdef LOCK_HOLDER
// Another editor's level wizard: a process of its own that holds a program
// folder's working file until it is told to let go, or is killed.
struct OtherWizard {
    QProcess process;
    QByteArray out;
    // True once it holds the working file of `root`.
    bool Start(const QString& root) {
        process.start(QStringLiteral(LOCK_HOLDER), {root});
        const QDeadlineTimer deadline(60000);
        while (!out.contains("held") && process.waitForReadyRead(int(deadline.remainingTime())))
            out += process.readAllStandardOutput();
        return out.contains("held");
    }
    // Its standard error, for a failing test's report.
    QByteArray Errors() { return process.readAllStandardError(); }
    // Dies without letting go, as a crashed editor does.
    void Kill() {
        process.kill();
        process.waitForFinished(60000);
    }
    // Lets go and ends, as Finish or Cancel there would.
    void Release() {
        process.closeWriteChannel();
        process.waitForFinished(60000);
    }
    ~OtherWizard() {
        if (process.state() != QProcess::NotRunning) Kill();
    }
};
#endif
