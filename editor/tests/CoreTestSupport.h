#pragma once
// The window-free part of the editor tests' support, for tests that link the
// core alone: files read and written whole, and a throw-away program folder.
// TestSupport.h adds what the window tests share.
#include "core/ProgramFolder.h"
#include "core/modWizard.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A fresh program folder with its build folder, in force while it lives.
// Whatever wizard ran in it lets go of its working file when it goes.
struct TestRoot {
    QTemporaryDir dir;
    TestRoot() {
        vantrel::ProgramFolder::SetAppPath(dir.path());
        vantrel::ProgramFolder::EnsureBuildFolder();
    }
    ~TestRoot() {
        vantrel::modWizard::CloseTempFile();
        vantrel::modWizard::UnlockWorkingFile();
    }
    QString Build(const QString& name) const { return vantrel::ProgramFolder::BuildPath() + QLatin1Char('/') + name; }
};
