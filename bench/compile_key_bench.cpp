// Build > Compile This Level Set (Ctrl+B) in the real editor, measured side
// by side with its floor in one run:
//
//   Ctrl+B    the key pressed in the level-set window of the editor's main
//             window (offscreen), until the compile window says "Compile
//             Finished" with the five programs in their model folders (they
//             are removed before each press, so each round places them anew);
//   as + ld   the assembler and the linker alone on the same source (its
//             include path mapped), the floor, as compile_bench has it.
//
// For a level set of 100 levels and the largest that fits (3764 levels);
// rounds alternate, medians and ratios are printed. Goals: 2.5x at 100
// levels, 1.2x for the largest.
//
//   compile_key_bench [ROUNDS] [100|largest]
// The second argument measures one of the two alone (for a profiler).
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "app/frmMain.h"
#include "compile/frmCompile.h"
#include "core/ProgramFolder.h"
#include "core/modCompiler.h"
#include "core/modWizard.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/modGloabals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace vantrel;

[[noreturn]] void Die(const QString& why) {
    std::fprintf(stderr, "compile_key_bench: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a program found in PATH in `cwd`, output to /dev/null; its exit status.
int Run(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 127;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A custom level set of `levels` levels in the build folder, as the wizard
// writes it; its path.
QString WriteLevelSet(const QString& name, int levels) {
    modWizard::TempPath = modGloabals::BuildPath() + QLatin1Char('/') + name.leftJustified(8) + QStringLiteral(".crv");
    modWizard::OpenTempFile();
    modWizard::WriteAuthorHeader(QStringLiteral("Bench"), QStringLiteral("bench@example.org"));
    modWizard::WriteLevelName(name);
    modWizard::WriteLevelTable(int16_t(levels));
    modWizard::WriteCustomLevels(int16_t(levels), 7, 3, QStringLiteral("ZigZag"));
    modWizard::WriteBossData(0, 0, 100);
    modWizard::Image enemy{}, left{}, right{};
    for (int i = 0; i < 64; ++i) {
        enemy[i] = (i * 7 + i / 8) % 3 == 0;
        left[i] = (i / 8 + i % 8) % 2 == 0;
        right[i] = i % 8 >= i / 8;
    }
    modWizard::WriteEnemyImage(enemy, 3);
    modWizard::WriteBossImages(left, right);
    modWizard::FlushTempFile();
    modWizard::CloseTempFile();
    return modWizard::TempPath;
}

struct Subject {
    const char* label;
    const char* name;
    int levels;
    QString path, floor; // the level set; the floor's folder
};

// The editor's main window, with one level set open at a time.
struct Editor {
    platform::MessageBoxRecorder boxes; // a box would be a failure: the run stops on it
    std::unique_ptr<frmMain> main;

    Editor() {
        main = std::make_unique<frmMain>();
        main->resize(1280, 800);
        main->show();
        QCoreApplication::processEvents();
    }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }

    void Open(const QString& path) {
        if (frmLevelSet* w = Window()) {
            w->Unload();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (!main->OpenLevelSet(path) || !boxes.Boxes().empty()) Die(QStringLiteral("cannot open ") + path);
        Window()->rtfText->setFocus();
        QCoreApplication::processEvents();
    }

    // Ctrl+B in the text, until the compile window has ended the compile
    // with "Compile Finished" and the five programs are in place.
    double TimedCompile(const QString& name) {
        QStringList programs;
        for (const modCompiler::Model& m : modCompiler::Models)
            programs << modGloabals::BuildPath() + QLatin1Char('/') + QLatin1String(m.folder) + QLatin1Char('/') +
                            name.leftJustified(8) + QLatin1String(m.extension);
        for (const QString& p : programs) QFile::remove(p);
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        const int before = compile ? compile->CompilesEnded() : 0;
        // The event loop runs as the editor's own does, idle between events.
        QEventLoop loop;
        QTimer::singleShot(120000, &loop, [] { Die(QStringLiteral("the compile never ended")); });
        QMetaObject::Connection ended;
        auto follow = [&](frmCompile* c) {
            ended = QObject::connect(c, &frmCompile::CompileEnded, &loop, &QEventLoop::quit);
        };
        if (compile) follow(compile);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(Window()->rtfText, Qt::Key_B, Qt::ControlModifier);
        if (!compile) {
            // The first compile makes the window.
            compile = modGloabals::LoadedForm<frmCompile>();
            if (!compile) Die(QStringLiteral("Ctrl+B opened no compile window"));
            follow(compile);
        }
        if (compile->CompilesEnded() == before) loop.exec();
        const double ms = t.nsecsElapsed() / 1e6;
        QObject::disconnect(ended);
        if (compile->lblStatus->text() != QLatin1String("Compile Finished"))
            Die(QStringLiteral("the compile failed:\n") + compile->txtReport->toPlainText());
        for (const QString& p : programs)
            if (!QFile::exists(p)) Die(p + QStringLiteral(" is missing"));
        return ms;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    if (rounds < 1) rounds = 1;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    QTemporaryDir dir;
    modGloabals::SetAppPath(dir.filePath(QStringLiteral("Corvane Editor")));
    ProgramFolder::SetKitImages({QStringLiteral(CORVANE_APP_DIR "/Build")});
    if (const QString why = ProgramFolder::Prepare(true); !why.isEmpty()) Die(why);

    std::vector<Subject> subjects = {{"100 levels", "HUNDRED", 100, {}, {}},
                                     {"3764 levels (largest)", "LARGEST", 3764, {}, {}}};
    if (only == "100") subjects.pop_back();
    if (only == "largest") subjects.erase(subjects.begin());
    const QString patterns = modGloabals::BuildPath() + QStringLiteral("/Patterns.inc");
    const std::string corvaneInc = QFile::encodeName(modGloabals::BuildPath() + "/Tools/Corvane.inc").toStdString();
    for (Subject& s : subjects) {
        s.path = WriteLevelSet(QString::fromLatin1(s.name), s.levels);
        // The floor's source: the include path mapped, as the kit hands it on.
        s.floor = dir.filePath(QStringLiteral("floor-") + QString::fromLatin1(s.name));
        QDir().mkpath(s.floor);
        QFile in(s.path), out(s.floor + QStringLiteral("/src.asm"));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) Die(QStringLiteral("cannot copy"));
        out.write(in.readAll().replace("Build\\Patterns.inc", QFile::encodeName(patterns)));
    }

    std::printf("compile_key_bench: %d rounds, medians\n\n", rounds);
    std::printf("%-22s %10s %10s %12s %8s\n", "level set", "Ctrl+B", "as + ld", "Ctrl+B/floor", "goal");
    Editor editor;
    for (Subject& s : subjects) {
        editor.Open(s.path);
        const std::string floor = QFile::encodeName(s.floor).toStdString();
        auto asld = [&] {
            QElapsedTimer t;
            t.start();
            if (Run({"z80-unknown-coff-as", "-z80", "-colonless", "-o", "src.o", corvaneInc, "src.asm"}, floor) != 0 ||
                Run({"z80-unknown-coff-ld", "--oformat", "binary", "-o", "src.bin", "src.o"}, floor) != 0)
                Die(QStringLiteral("as + ld failed"));
            return t.nsecsElapsed() / 1e6;
        };
        std::vector<std::function<double()>> ops = {[&] { return editor.TimedCompile(QString::fromLatin1(s.name)); },
                                                    asld};
        std::vector<std::vector<double>> ms(ops.size());
        for (auto& op : ops) op(); // once untimed: files cached, the compile window made
        for (int r = 0; r < rounds; ++r)
            for (std::size_t k = 0; k < ops.size(); ++k) {
                const std::size_t i = (k + std::size_t(r)) % ops.size();
                ms[i].push_back(ops[i]());
            }
        const double key = Median(ms[0]), base = Median(ms[1]);
        std::printf("%-22s %7.1f ms %7.1f ms %11.2fx %7s\n", s.label, key, base, key / base,
                    s.levels > 100 ? "1.2x" : "2.5x");
        std::fflush(stdout);
    }
    if (frmLevelSet* w = editor.Window()) w->rtfText->document()->setModified(false);
    return 0;
}
