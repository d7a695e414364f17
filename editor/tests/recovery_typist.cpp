// An editor typing into a level set, for the recovery tests: the editor's
// main window with its recovery session and its handling of ending
// signals, the level set FILE open, typing "burst one " at the start of the
// text, then, once that is in its recovery file (it prints "kept"), typing
// "burst two ..." on and on (it prints "typing" at the first key), until it
// is killed or told to end.
#include "core/Recovery.h"
#include "core/modGloabals.h"
#include "shell/EndingSignals.h"
#include "shell/frmLevelSet.h"
#include "shell/frmMain.h"
#include "shell/modGloabals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>

using namespace vantrel;

namespace {
void Key(QWidget* edit, QChar c) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
}
bool Kept(const QString& text) {
    QDir folder(recovery::Folder());
    for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8())) return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    modGloabals::SetAppPath(QString::fromLocal8Bit(argv[2]));
    CatchEndingSignals();
    if (const QString why = recovery::Session::Start(); !why.isEmpty()) {
        std::fprintf(stderr, "no recovery session: %s\n", qPrintable(why));
        return 3;
    }
    int code = 0;
    {
        frmMain main;
        main.show();
        if (!main.OpenLevelSet(QString::fromLocal8Bit(argv[1]))) return 4;
        CloseOnEndingSignal(main);
        QWidget* edit = modGloabals::LoadedForm<frmLevelSet>()->rtfText;
        for (QChar c : QStringLiteral("burst one ")) Key(edit, c);
        QTimer step;
        bool second = false;
        int typed = 0;
        QObject::connect(&step, &QTimer::timeout, [&] {
            if (!second) {
                if (!Kept(QStringLiteral("burst one "))) return;
                second = true;
                std::printf("kept\n");
                std::fflush(stdout);
            }
            Key(edit, QStringLiteral("burst two ")[typed++ % 10]);
            if (typed == 1) {
                std::printf("typing\n");
                std::fflush(stdout);
            }
        });
        step.start(30);
        code = QApplication::exec();
        if (EndingSignal()) code = 128 + EndingSignal();
    }
    recovery::Session::End();
    return code;
}
