// Large texts in the level-set window, with the workbench attached, each
// measured against a floor taken in the same run:
//
//   open      peak memory (the process's high-water mark of resident memory)
//             and time to open a level set in the level-set window until its
//             first screen is painted and the outline has read it all: the
//             largest level set the kit compiles (3764 levels, 616 KB) and a
//             16 MB one. Each open runs in a process of its own, so its
//             peak is its own; the floor is the same process filling a bare
//             QTextDocument with the text. Goal: the open takes at most 8
//             times the file plus 60 MB on top of the editor running before it.
//   blink     the share of a core the editor takes while idle, the text
//             cursor blinking in the middle of a 5 MB line; against the same
//             on a level set of short lines. Goal: under 5 % of a core.
//   replace   Replace All in a 16 MB level set replacing 100,000 matches and
//             11, and Undo of each; against QString::replace doing the same
//             replacements on the same text (the text once). Goal: each
//             under 2 s.
//
//   large_text_bench [open|blink|replace]...   (all three without arguments)
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "LargeLevelSet.h"
#include "core/LevelSetText.h"
#include "core/modGloabals.h"
#include "core/modWizard.h"
#include "platform/msgbox.h"
#include "shell/frmLevelSet.h"
#include "shell/frmMain.h"
#include "shell/modGloabals.h"
#include "workbench/FindBar.h"
#include "workbench/LevelSetOutline.h"
#include "workbench/Workbench.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using namespace vantrel;

[[noreturn]] void Die(const char* why) {
    std::fprintf(stderr, "large_text_bench: %s\n", why);
    std::exit(1);
}

// The process's peak resident memory so far, in bytes (VmHWM).
qint64 PeakMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double MB(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) Die("cannot write a level set");
}

QString WriteLargestLevelSet(const QString& folder) {
    modWizard::TempPath = folder + "/LARGEST .crv";
    modWizard::OpenTempFile();
    modWizard::WriteAuthorHeader("Bench", "bench@example.org");
    modWizard::WriteLevelName("LARGEST");
    modWizard::WriteLevelTable(3764);
    modWizard::WriteCustomLevels(3764, 7, 3, "ZigZag");
    modWizard::WriteBossData(0, 0, 100);
    modWizard::WriteEnemyImage({}, 3);
    modWizard::WriteBossImages({}, {});
    modWizard::FlushTempFile();
    modWizard::CloseTempFile();
    return modWizard::TempPath;
}

// The editor's main window with the panels of a first start.
struct Editor {
    platform::MessageBoxRecorder boxes;
    std::unique_ptr<frmMain> main;
    Editor() {
        main = std::make_unique<frmMain>();
        main->resize(1280, 800);
        main->workbench->mnuViewSpriteEditor->setChecked(true);
        main->workbench->mnuViewOutline->setChecked(true);
        main->show();
        main->activateWindow();
        QCoreApplication::processEvents();
    }
    ~Editor() {
        if (auto* w = Window()) w->rtfText->document()->setModified(false);
        main.reset();
    }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }
    void Open(const QString& path) {
        if (!main->OpenLevelSet(path) || !boxes.Boxes().empty()) Die("the level set did not open");
        QElapsedTimer t;
        t.start();
        while (main->workbench->Outline() && !main->workbench->Outline()->IsComplete()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (t.elapsed() > 600000) Die("the outline was never complete");
        }
        QCoreApplication::processEvents();
    }
};

// ---- open: one process per measurement --------------------------------------

// In the child: opens `path` (or fills a bare document with its text) and
// prints "BASE PEAK MS".
int MeasureOpen(const QString& mode, const QString& path) {
    QTemporaryDir dir;
    modGloabals::SetAppPath(dir.path());
    modGloabals::EnsureBuildFolder();
    if (mode == "bare") {
        const qint64 base = PeakMemory();
        QElapsedTimer t;
        t.start();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) Die("cannot read");
        auto doc = std::make_unique<QTextDocument>();
        doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
        doc->setPlainText(DecodeLevelSet(f.readAll()));
        std::printf("%lld %lld %.1f\n", qlonglong(base), qlonglong(PeakMemory()), t.nsecsElapsed() / 1e6);
        return 0;
    }
    Workbench::SetAttachToNewWindows(mode != "nowb");
    Editor e;
    const qint64 base = PeakMemory();
    QElapsedTimer t;
    t.start();
    e.Open(path);
    std::printf("%lld %lld %.1f\n", qlonglong(base), qlonglong(PeakMemory()), t.nsecsElapsed() / 1e6);
    return 0;
}

void BenchOpen(const QString& self, const QString& folder) {
    const QString largest = WriteLargestLevelSet(folder);
    const QString big = folder + "/BIG16MB .crv";
    WriteBytes(big, bench::LevelSetOfSize(16 * 1024 * 1024));
    std::printf("open, until the first screen is painted and the outline is complete; peak resident memory\n");
    for (const QString& path : {largest, big}) {
        const qint64 size = QFileInfo(path).size();
        auto run = [&](const char* mode) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(self, {QStringLiteral("--measure-open"), QString::fromLatin1(mode), path});
            if (!p.waitForFinished(900000) || p.exitCode() != 0) Die("a measuring process failed");
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 3) Die("a measuring process said nothing");
            return std::array<double, 3>{f[0].toDouble(), f[1].toDouble(), f[2].toDouble()};
        };
        const auto window = run("window");
        const auto bare = run("bare");
        const auto nowb = run("nowb");
        const double limit = 8.0 * double(size) + 60.0 * 1024 * 1024;
        std::printf("  %s, %.2f MB\n", qPrintable(QFileInfo(path).fileName()), MB(size));
        std::printf("    %-34s peak %8.1f MB (%7.1f MB over the process before the open) %9.1f ms\n",
                    "level-set window with workbench", MB(qint64(window[1])), MB(qint64(window[1] - window[0])),
                    window[2]);
        std::printf("    %-34s peak %8.1f MB (%7.1f MB over the process before the open) %9.1f ms\n",
                    "level-set window, no workbench", MB(qint64(nowb[1])), MB(qint64(nowb[1] - nowb[0])), nowb[2]);
        std::printf("    %-34s peak %8.1f MB (%7.1f MB over the process before the open) %9.1f ms\n",
                    "floor: bare QTextDocument", MB(qint64(bare[1])), MB(qint64(bare[1] - bare[0])), bare[2]);
        std::printf("    window / floor: memory over the start %.2fx, time %.2fx\n",
                    (window[1] - window[0]) / std::max(1.0, bare[1] - bare[0]), window[2] / std::max(0.1, bare[2]));
        std::printf(
            "    goal: what the open takes on top of the running editor at most 8 x file + 60 MB = %.1f MB: %s\n",
            MB(qint64(limit)), window[1] - window[0] <= limit ? "met" : "NOT met");
        std::fflush(stdout);
    }
    std::printf("\n");
}

// ---- blink ----------------------------------------------------------------------

double IdleShare(Editor& e, const QString& path, int seconds) {
    e.Open(path);
    LevelSetEdit* edit = e.Window()->rtfText;
    QTextCursor c(edit->document()->firstBlock());
    c.setPosition(c.block().length() / 2);
    edit->setTextCursor(c);
    // The window active again after the opening's progress dialog, so
    // that the cursor blinks.
    e.main->activateWindow();
    QElapsedTimer active;
    active.start();
    while (QApplication::activeWindow() != e.main.get() && active.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    edit->setFocus();
    if (!edit->hasFocus()) std::printf("  (the text has no focus: the cursor may not blink)\n");
    // Settle: the first paints of the long line are the open's, not the blink's.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double cpu = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double share = (CpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9);
    e.Window()->rtfText->document()->setModified(false);
    e.Window()->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return share;
}

void BenchBlink(const QString& folder) {
    const QString line = folder + "/LONGLINE.crv";
    QByteArray bytes = "    .db    ";
    while (bytes.size() < 5 * 1000 * 1000) bytes += "1,2,3,4,5,6,7,8,";
    bytes += "9\r\n";
    WriteBytes(line, bytes);
    const QString shortLines = folder + "/SHORT.crv";
    WriteBytes(shortLines, bench::LevelSetOfSize(600 * 1000));
    Editor e;
    QElapsedTimer active;
    active.start();
    while (QApplication::activeWindow() != e.main.get() && active.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (QApplication::activeWindow() != e.main.get())
        std::printf("  (the window is not active: the cursor may not blink)\n");
    const int seconds = 10;
    const double longShare = IdleShare(e, line, seconds);
    const double shortShare = IdleShare(e, shortLines, seconds);
    std::printf("idle with a blinking cursor, %d s each, share of one core\n", seconds);
    std::printf("  %-34s %6.2f %%\n", "in the middle of a 5 MB line", 100 * longShare);
    std::printf("  %-34s %6.2f %%\n", "floor: a level set of short lines", 100 * shortShare);
    std::printf("  5 MB line - floor: %.2f points; goal: under 5 %% of a core: %s\n\n", 100 * (longShare - shortShare),
                longShare < 0.05 ? "met" : "NOT met");
    std::fflush(stdout);
}

// ---- replace ----------------------------------------------------------------------

void BenchReplace(const QString& folder) {
    // 16 MB of level descriptions (about 120,000 levels); "ZigZag" stands
    // as the first value of some of them, spread evenly.
    QByteArray base = bench::LevelSetOfSize(16 * 1024 * 1024);
    base.replace("ZigZag", "Circle");
    const QByteArray needle = "    .db    7\r\n";
    struct Case {
        const char* label;
        int matches;
    };
    std::printf("Replace All in a 16 MB level set (ZigZag -> Figure_8), and its Undo\n");
    for (const Case c : {Case{"100,000 matches", 100000}, Case{"11 matches", 11}}) {
        QByteArray bytes = base;
        // Spread the matches evenly over the text.
        const qsizetype total = bytes.count(needle);
        if (total < c.matches) Die("the text has too few levels");
        const qsizetype every = total / c.matches;
        qsizetype at = 0, seen = 0, made = 0;
        while ((at = bytes.indexOf(needle, at)) >= 0 && made < c.matches) {
            if (seen++ % every == 0) {
                bytes.replace(at + 11, 1, "ZigZag");
                ++made;
            }
            at += needle.size();
        }
        const QString path = folder + "/REPLACE.crv";
        WriteBytes(path, bytes);

        // The floor: the same replacements on the same text, once.
        const QString text = DecodeLevelSet(bytes);
        QElapsedTimer f;
        f.start();
        QString replaced = text;
        replaced.replace(QStringLiteral("ZigZag"), QStringLiteral("Figure_8"), Qt::CaseInsensitive);
        const double floorMs = f.nsecsElapsed() / 1e6;

        Editor e;
        e.Open(path);
        Workbench* b = e.main->workbench;
        b->mnuSearchReplace->trigger();
        b->findBar->txtFind->setText(QStringLiteral("ZigZag"));
        b->findBar->txtReplace->setText(QStringLiteral("Figure_8"));
        QElapsedTimer t;
        t.start();
        const int n = b->findBar->ReplaceAll();
        QCoreApplication::processEvents();
        const double replaceMs = t.nsecsElapsed() / 1e6;
        if (n != made) Die("Replace All replaced another number of matches");
        if (e.Window()->rtfText->toPlainText() != replaced) Die("Replace All made another text");
        t.restart();
        e.main->mnuEditUndo->trigger();
        QCoreApplication::processEvents();
        const double undoMs = t.nsecsElapsed() / 1e6;
        if (e.Window()->rtfText->toPlainText() != text) Die("Undo did not bring the text back");
        std::printf(
            "  %-16s Replace All %9.1f ms  Undo %9.1f ms  floor (QString::replace) %7.1f ms  "
            "ratios %.1fx, %.1fx; goal: each under 2000 ms: %s\n",
            c.label, replaceMs, undoMs, floorMs, replaceMs / std::max(0.1, floorMs), undoMs / std::max(0.1, floorMs),
            replaceMs < 2000 && undoMs < 2000 ? "met" : "NOT met");
        std::fflush(stdout);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == "--measure-open") return MeasureOpen(args[1], args[2]);

    QTemporaryDir dir;
    modGloabals::SetAppPath(dir.path());
    modGloabals::EnsureBuildFolder();
    const QString folder = modGloabals::BuildPath();
    const QStringList what = args.isEmpty() ? QStringList{"open", "blink", "replace"} : args;
    for (const QString& w : what) {
        if (w == "open")
            BenchOpen(QCoreApplication::applicationFilePath(), folder);
        else if (w == "blink")
            BenchBlink(folder);
        else if (w == "replace")
            BenchReplace(folder);
        else
            Die("usage: large_text_bench [open|blink|replace]...");
    }
    return 0;
}
