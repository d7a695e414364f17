// The level-set window's speed, measured side by side in one run, rounds
// interleaved, medians printed with their ratios:
//
//   open      the largest level set that compiles (3764 custom levels, about
//             616 KB, as the wizard writes it) through File > Open's work once
//             its dialog has the path, until the first screen of the text is
//             painted; against the floor, filling the same decoded text into
//             a bare QTextDocument with no window. Goal: within 2x of the
//             floor. "window, no workbench" is the level-set window with none
//             of the workbench's panels attached (what the window did before
//             they came): the workbench's open may cost at most 1.1x of it.
//   keystroke one character typed (and taken back with Backspace) in the
//             middle of the same level set, with the picture finder, the
//             outline, the sprite editor and the line numbers live, until the
//             text is painted again; against the same without the workbench.
//             Goal: under 5 ms a keystroke. "workbench, no problems" is the
//             workbench without the problems shown while typing and the label
//             tools (what it did before they came): what they add to a
//             keystroke (the checks following the change, the underlines,
//             the gutter's marks, the status bar) is the difference. Goal:
//             under 2 ms added.
//   5 MB      a 5 MB level set (about 22000 levels) opened the same way: a
//             figure of how opening grows, not a goal; the level sets the
//             build kit can compile stop at about 620 KB.
//   levels    the same level set with the Levels panel and Level Set
//             Properties shown: a keystroke in a level until the text is
//             painted again (goal: under 5 ms, beside the keystroke without
//             them), and each operation of the panel applied and shown (the
//             text and the table painted again; goal: within 50 ms), beside
//             its floor, the same operation's edits made by the model and put
//             into a bare QTextDocument with no window.
//
//   workbench_bench [ROUNDS] [open|keys [levels]|levels [OPERATION]]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "LargeLevelSet.h"
#include "app/frmMain.h"
#include "core/LevelSetText.h"
#include "core/modWizard.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/modGloabals.h"

#if __has_include("workbench/LevelsPanel.h")
#include "core/LevelSetEdits.h"
#include "levelset/DocumentModel.h"
#include "workbench/LevelsDocks.h"
#include "workbench/LevelsPanel.h"
#include "workbench/LevelsTable.h"
#include <QDockWidget>
#include <QTableView>
#define HAVE_LEVELS 1
#else
#define HAVE_LEVELS 0
#endif

#if __has_include("workbench/Workbench.h")
#include "workbench/LevelSetOutline.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchMenus.h"
#include <QAction>
#define HAVE_WORKBENCH 1
#else
#define HAVE_WORKBENCH 0
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

[[noreturn]] void Die(const char* why) {
    std::fprintf(stderr, "workbench_bench: %s\n", why);
    std::exit(1);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using bench::LevelSetOfSize; // the 5 MB case, as levelset_io_bench opens it
using bench::WriteLargestLevelSet;

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop until `w` has been painted once more than `before`.
void WaitForPaint(const PaintCounter& counter, int before) {
    QElapsedTimer t;
    t.start();
    while (counter.paints <= before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (t.elapsed() > 60000) Die("the text was never painted");
    }
}

// The editor's main window. Each open makes a new level-set window, with
// the workbench attached to it or not.
struct Editor {
    platform::MessageBoxRecorder boxes; // a failure is a box: the run stops on it
    std::unique_ptr<frmMain> main;

    Editor() {
        main = std::make_unique<frmMain>();
        main->resize(1280, 800);
#if HAVE_WORKBENCH
        // The panels as the program's first start shows them: the sprite
        // editor and the outline live beside the text (in both cases, so the
        // text window has the same size).
        main->workbench->Menus()->mnuViewSpriteEditor->setChecked(true);
        main->workbench->Menus()->mnuViewOutline->setChecked(true);
#endif
        main->show();
        QCoreApplication::processEvents();
    }
    ~Editor() {
        if (auto* w = Window()) w->rtfText->document()->setModified(false);
        main.reset();
    }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }

    // Opens `path` into a new level-set window until its first screen is
    // painted (with `outline`, until the outline has read the whole text as
    // well); milliseconds.
    double TimedOpen(const QString& path, bool workbench, bool outline = false) {
#if HAVE_WORKBENCH
        vantrel::Workbench::SetAttachToNewWindows(workbench);
#else
        if (workbench) Die("this build has no workbench");
#endif
        QElapsedTimer t;
        t.start();
        if (!main->OpenLevelSet(path) || !boxes.Boxes().empty()) Die("the level set did not open");
        frmLevelSet* w = Window();
        PaintCounter counter;
        w->rtfText->viewport()->installEventFilter(&counter);
        WaitForPaint(counter, 0);
#if HAVE_WORKBENCH
        while (outline && !main->workbench->Outline()->IsComplete()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (t.elapsed() > 60000) Die("the outline was never complete");
        }
#else
        (void)outline;
#endif
        const double ms = t.nsecsElapsed() / 1e6;
        w->rtfText->viewport()->removeEventFilter(&counter);
        return ms;
    }
    void Close() {
        if (auto* w = Window()) {
            w->rtfText->document()->setModified(false);
            w->Unload();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

double FillBareDocument(const QString& text) {
    QElapsedTimer t;
    t.start();
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
    doc->setPlainText(text);
    const double ms = t.nsecsElapsed() / 1e6;
    doc.reset();
    return ms;
}

struct Operation {
    const char* label;
    std::function<double()> run;
    std::vector<double> ms;
};

// Runs the operations in turn, round after round, so the machine's load
// falls on all alike.
void Interleave(std::vector<Operation>& ops, int rounds) {
    for (Operation& op : ops) op.run(); // once untimed: files cached, fonts loaded
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < ops.size(); ++k) {
            Operation& op = ops[(k + static_cast<std::size_t>(r)) % ops.size()];
            op.ms.push_back(op.run());
        }
}

// Types one key into the text and waits for it to be painted; milliseconds.
double TimedKey(QWidget* edit, const PaintCounter& counter, int key, const QString& text) {
    const int before = counter.paints;
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
    WaitForPaint(counter, before);
    return t.nsecsElapsed() / 1e6;
}

#if HAVE_LEVELS
// Shows the Levels panel and Level Set Properties and waits for their table.
void ShowLevels(Editor& e) {
    LevelsDocks* docks = e.main->workbench->Levels();
    docks->LevelsDock()->show();
    docks->PropertiesDock()->show();
    QElapsedTimer t;
    t.start();
    while (!docks->Model() || docks->Levels()->TableModel()->rowCount() == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (t.elapsed() > 60000) Die("the Levels panel never showed the levels");
    }
}
void HideLevels(Editor& e) {
    e.main->workbench->Levels()->LevelsDock()->hide();
    e.main->workbench->Levels()->PropertiesDock()->hide();
}
#endif

// Keystrokes in the open level set: `keys` characters typed and taken back,
// the cursor put on line `line` first (with `levels`, the Levels panel and
// Level Set Properties shown; without `problems`, the workbench without
// the problems shown while typing and the label tools). The median of each
// keystroke.
std::vector<double> Keystrokes(Editor& e, const QString& path, bool workbench, int line, int keys, bool levels = false,
                               bool problems = true) {
#if HAVE_WORKBENCH
    vantrel::Workbench::SetProblemsForNewWindows(problems);
#else
    (void)problems;
#endif
    e.TimedOpen(path, workbench);
#if HAVE_LEVELS
    if (levels) ShowLevels(e);
#else
    if (levels) Die("this build has no Levels panel");
#endif
    frmLevelSet* w = e.Window();
    LevelSetEdit* edit = w->rtfText;
    // Give the workbench's deferred work (the outline's first reading, which
    // starts a little after the first screen) its time: keystrokes typed
    // while it reads are measured by the open's "outline complete" line.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
#if HAVE_WORKBENCH
    QElapsedTimer t;
    t.start();
    while (workbench && !e.main->workbench->Outline()->IsComplete()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (t.elapsed() > 60000) Die("the outline was never complete");
    }
#endif
    QTextCursor c(edit->document()->findBlockByNumber(line));
    c.movePosition(QTextCursor::EndOfBlock);
    edit->setTextCursor(c);
    edit->centerCursor();
    edit->setFocus();
    PaintCounter counter;
    edit->viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();
    std::vector<double> ms;
    for (int i = 0; i < keys; ++i) {
        ms.push_back(TimedKey(edit, counter, Qt::Key_X, QStringLiteral("x")));
        ms.push_back(TimedKey(edit, counter, Qt::Key_Backspace, QString()));
    }
    edit->viewport()->removeEventFilter(&counter);
#if HAVE_LEVELS
    if (levels) HideLevels(e);
#endif
    e.Close();
#if HAVE_WORKBENCH
    vantrel::Workbench::SetProblemsForNewWindows(true);
#endif
    return ms;
}

#if HAVE_LEVELS
// The Levels panel's operations on the open level set, each applied and
// shown (the text and the table painted again), then undone; beside the
// floor, the model making the same edits and a bare document taking them.
// `only`: the operations whose label holds it (all when empty).
void LevelOperations(Editor& e, const QString& path, int rounds, const QString& only = {}) {
    e.TimedOpen(path, true);
    ShowLevels(e);
    LevelsPanel* panel = e.main->workbench->Levels()->Levels();
    DocumentModel* model = e.main->workbench->Levels()->Model();
    QTextDocument* text = e.Window()->rtfText->document();
    const int n = panel->TableModel()->rowCount();
    std::vector<int> plain, five;
    for (int r = 0; r < n; ++r)
        if (!panel->TableModel()->Level(r)->boss) plain.push_back(r);
    for (int r : {1, 4, n / 2, n / 2 + 3, n - 2}) five.push_back(r);
    int middle = n / 2; // a plain level in the middle (3 does not divide its number)
    while ((middle + 1) % 3 == 0) ++middle;
    struct LevelOp {
        const char* label;
        std::vector<int> selected;
        std::function<bool()> panel;                               // as the panel does it
        std::function<EditResult(const LevelSetModel&)> operation; // the floor's
    };
    using C = LevelsPanel::Command;
    auto numbers = [](const std::vector<int>& rows) {
        std::vector<int> out;
        for (int r : rows) out.push_back(r + 1);
        return out;
    };
    LevelChange nine;
    nine.enemies = 9;
    LevelChange oval;
    oval.pattern = QStringLiteral("Oval");
    LevelChange boss;
    boss.boss = true;
    LevelSetProperties renamed;
    renamed.name = QStringLiteral("RENAMED");
    std::vector<LevelOp> ops = {
        {"enemies of one level",
         {middle},
         [=] { return panel->ChangeLevels(middle, nine); },
         [=](const LevelSetModel& m) { return LevelEdits::Set(m, {middle + 1}, nine); }},
        {"enemies of every plain level (2509)", plain, [=] { return panel->ChangeLevels(plain.front(), nine); },
         [=](const LevelSetModel& m) { return LevelEdits::Set(m, numbers(plain), nine); }},
        {"pattern of five levels", five, [=] { return panel->ChangeLevels(five.front(), oval); },
         [=](const LevelSetModel& m) { return LevelEdits::Set(m, numbers(five), oval); }},
        {"a plain level made a boss level",
         {middle},
         [=] { return panel->ChangeLevels(middle, boss); },
         [=](const LevelSetModel& m) { return LevelEdits::Set(m, {middle + 1}, boss); }},
        {"insert before the first level",
         {0},
         [=] { return panel->Run(C::InsertBefore); },
         [](const LevelSetModel& m) { return LevelEdits::Insert(m, 0, {}); }},
        {"append",
         {0},
         [=] { return panel->Run(C::Append); },
         [=](const LevelSetModel& m) { return LevelEdits::Append(m, {}); }},
        {"duplicate the first level",
         {0},
         [=] { return panel->Run(C::Duplicate); },
         [](const LevelSetModel& m) { return LevelEdits::Duplicate(m, 1); }},
        {"delete the first level",
         {0},
         [=] { return panel->Run(C::Delete); },
         [](const LevelSetModel& m) { return LevelEdits::Delete(m, {1}); }},
        {"move the first level down",
         {0},
         [=] { return panel->Run(C::MoveDown); },
         [](const LevelSetModel& m) { return LevelEdits::Move(m, 1, 2); }},
        {"drag the first level to the end",
         {0},
         [=] { return panel->MoveRows({0}, n); },
         [=](const LevelSetModel& m) { return LevelEdits::Move(m, 1, n); }},
        {"rename the set (properties)",
         {0},
         [=] {
             return model->Apply([=](const LevelSetModel& m) { return LevelEdits::SetProperties(m, renamed); })
                 .isEmpty();
         },
         [=](const LevelSetModel& m) { return LevelEdits::SetProperties(m, renamed); }},
    };
    if (!only.isEmpty())
        std::erase_if(ops, [&only](const LevelOp& op) { return !QString::fromUtf8(op.label).contains(only); });
    if (ops.empty()) Die("no operation has that label");
    QWidget* table = panel->Table()->viewport();
    QWidget* shown = e.Window()->rtfText->viewport();
    PaintCounter tablePaints, textPaints; // that something was shown
    table->installEventFilter(&tablePaints);
    shown->installEventFilter(&textPaints);
    const QString original = text->toRawText();
    std::vector<std::vector<double>> times(ops.size()), floors(ops.size());
    for (int r = 0; r < rounds + 1; ++r)
        for (size_t k = 0; k < ops.size(); ++k) {
            const LevelOp& op = ops[k];
            panel->SelectRows(op.selected);
            QCoreApplication::processEvents();
            const int t0 = tablePaints.paints, x0 = textPaints.paints;
            QElapsedTimer t;
            t.start();
            if (!op.panel()) Die(op.label);
            // Shown: whatever changed is painted (the text where it shows
            // the change, the table, the form) once the event loop is back.
            QCoreApplication::processEvents();
            const double ms = t.nsecsElapsed() / 1e6;
            if (tablePaints.paints == t0 && textPaints.paints == x0) Die("an operation was not shown");
            text->undo();
            QCoreApplication::processEvents();
            if (text->toRawText() != original) Die("an undo did not give the text back");
            // The floor: the model's edits put into a bare document.
            QTextDocument bare;
            bare.setDocumentLayout(new QPlainTextDocumentLayout(&bare));
            bare.setPlainText(original);
            LevelSetModel m(QString(original).replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
            QElapsedTimer f;
            f.start();
            const EditResult edits = op.operation(m);
            DocumentModel::ApplyToText(&bare, edits.edits);
            const double floor = f.nsecsElapsed() / 1e6;
            if (r == 0) continue; // once untimed: caches and fonts
            times[k].push_back(ms);
            floors[k].push_back(floor);
        }
    table->removeEventFilter(&tablePaints);
    shown->removeEventFilter(&textPaints);
    std::printf("each operation of the Levels panel on the largest level set (%d levels), applied and shown\n", n);
    double slowest = 0;
    for (size_t k = 0; k < ops.size(); ++k) {
        const double ms = Median(times[k]), floor = Median(floors[k]);
        slowest = std::max(slowest, ms);
        std::printf("  %-38s %8.2f ms %8.2fx of its floor (%.2f ms)\n", ops[k].label, ms, ms / std::max(floor, 1e-3),
                    floor);
    }
    std::printf("  slowest %.2f ms; goal: each within 50 ms\n", slowest);
    std::printf("  (floor: the model's edits put into a bare QTextDocument, no window)\n\n");
    std::fflush(stdout);
    HideLevels(e);
    e.Close();
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds < 1) rounds = 1;

    QTemporaryDir dir;
    modGloabals::SetAppPath(dir.path());
    modGloabals::EnsureBuildFolder();
    const QString largest = WriteLargestLevelSet(modGloabals::BuildPath());
    const QString big = modGloabals::BuildPath() + "/BIGSET  .crv";
    {
        QFile f(big);
        if (!f.open(QIODevice::WriteOnly) || f.write(LevelSetOfSize(5 * 1000 * 1000)) < 0) Die("cannot write 5 MB");
    }
    auto textOf = [](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) Die("cannot read a level set");
        return vantrel::DecodeLevelSet(f.readAll());
    };
    const QString largestText = textOf(largest);
    const QString bigText = textOf(big);
    std::printf("workbench_bench: %d rounds, medians; largest level set %lld bytes, %d lines\n\n", rounds,
                static_cast<long long>(QFile(largest).size()), int(largestText.count(QLatin1Char('\n'))) + 1);

    Editor editor;
    const bool wb = HAVE_WORKBENCH != 0;
    if (argc > 2 && QByteArray(argv[2]) == "keys") {
        // workbench_bench ROUNDS keys [levels]: only keystrokes in a level, with the workbench (and the
        // Levels panel), for a profiler.
        const int middle = int(largestText.count(QLatin1Char('\n'))) / 2;
        const bool levels = argc > 3 && QByteArray(argv[3]) == "levels";
        const auto ms = Keystrokes(editor, largest, wb, middle, 50 * rounds, levels);
        std::printf("keystroke: %.3f ms\n", Median(ms));
        return 0;
    }
#if HAVE_LEVELS
    if (argc > 2 && QByteArray(argv[2]) == "levels") {
        // workbench_bench ROUNDS levels [OPERATION]: only the Levels panel's
        // figures (with OPERATION, only the operations whose label holds it,
        // and no keystrokes: for a profiler).
        if (argc > 3) {
            LevelOperations(editor, largest, rounds, QString::fromLocal8Bit(argv[3]));
            return 0;
        }
        const int middle = int(largestText.count(QLatin1Char('\n'))) / 2;
        std::vector<double> on, off;
        for (int r = 0; r < std::max(3, rounds / 3); ++r) {
            auto a = Keystrokes(editor, largest, wb, middle, 20, true);
            on.insert(on.end(), a.begin(), a.end());
            auto b = Keystrokes(editor, largest, wb, middle, 20, false);
            off.insert(off.end(), b.begin(), b.end());
        }
        std::printf("keystroke in a level, Levels panel shown %.3f ms, not shown %.3f ms\n", Median(on), Median(off));
        LevelOperations(editor, largest, rounds);
        return 0;
    }
#endif
    if (argc > 2 && QByteArray(argv[2]) == "open") {
        // workbench_bench ROUNDS open: only opening, with the workbench and
        // without, and the bare document between them: for a profiler, and
        // for comparing builds run one after the other (each build's ratio
        // to the bare document, measured in its own run, holds where the
        // machine's load drifts between runs).
        std::vector<double> a, b, f;
        for (int r = 0; r < rounds; ++r) {
            a.push_back(editor.TimedOpen(largest, wb));
            editor.Close();
            f.push_back(FillBareDocument(largestText));
            b.push_back(editor.TimedOpen(largest, false));
            editor.Close();
        }
        std::printf("with %.2f without %.2f bare %.2f ms; with/bare %.3f without/bare %.3f\n", Median(a), Median(b),
                    Median(f), Median(a) / Median(f), Median(b) / Median(f));
        return 0;
    }
    auto openIn = [&editor](const QString& path, bool workbench, bool outline = false, bool problems = true) {
        return [&e = editor, path, workbench, outline, problems] {
#if HAVE_WORKBENCH
            vantrel::Workbench::SetProblemsForNewWindows(problems);
#else
            (void)problems;
#endif
            const double ms = e.TimedOpen(path, workbench, outline);
            e.Close();
#if HAVE_WORKBENCH
            vantrel::Workbench::SetProblemsForNewWindows(true);
#endif
            return ms;
        };
    };

    // ---- open ----
    {
        std::vector<Operation> ops = {
            {HAVE_WORKBENCH ? "window with workbench" : "window (no workbench in this build)", openIn(largest, wb), {}},
            {"bare QTextDocument", [&] { return FillBareDocument(largestText); }, {}},
#if HAVE_WORKBENCH
            {"window, no workbench", openIn(largest, false), {}},
            {"with workbench, outline complete", openIn(largest, true, true), {}},
            {"workbench, no problems", openIn(largest, true, false, false), {}},
#endif
        };
        Interleave(ops, rounds);
        const double floor = Median(ops[1].ms);
        std::printf("open, largest level set (616 KB), until the first screen is painted\n");
        for (const Operation& op : ops)
            std::printf("  %-38s %8.2f ms %8.2fx of the bare document\n", op.label, Median(op.ms),
                        Median(op.ms) / floor);
        std::printf("  goal: the window within 2x of the bare document\n");
#if HAVE_WORKBENCH
        std::printf("  workbench / no workbench: %.3fx (goal: within 1.1x)\n", Median(ops[0].ms) / Median(ops[2].ms));
        std::printf("  the problems and label tools add %.2f ms to the first screen\n",
                    Median(ops[0].ms) - Median(ops[4].ms));
        std::printf(
            "  (the outline reads the text after the first screen, in pieces: the last line is when it is done)\n");
#endif
        std::printf("\n");
        std::fflush(stdout);
    }

    // ---- keystroke ----
    {
        // The middle of the level descriptions, and a row of the enemy's picture.
        const QStringList lines = largestText.split(QLatin1Char('\n'));
        const int middle = int(lines.size()) / 2;
        const int pictureRow = int(lines.indexOf(QStringLiteral("img_enemy_1:"))) + 3;
        if (pictureRow < 3) Die("no picture in the largest level set");
        struct Place {
            const char* label;
            int line;
        };
        for (const Place& at : {Place{"in a level", middle}, Place{"in a picture row", pictureRow}}) {
            std::vector<double> on, off, bare;
            for (int r = 0; r < std::max(3, rounds / 3); ++r) {
                auto a = Keystrokes(editor, largest, wb, at.line, 20);
                on.insert(on.end(), a.begin(), a.end());
#if HAVE_WORKBENCH
                auto b = Keystrokes(editor, largest, false, at.line, 20);
                off.insert(off.end(), b.begin(), b.end());
                auto c = Keystrokes(editor, largest, true, at.line, 20, false, false);
                bare.insert(bare.end(), c.begin(), c.end());
#endif
            }
            std::printf("keystroke %s of the largest level set, until painted again\n", at.label);
            std::printf("  %-38s %8.3f ms (90th percentile %.3f ms)\n",
                        HAVE_WORKBENCH ? "with workbench" : "window (no workbench in this build)", Median(on), [&] {
                            auto v = on;
                            std::sort(v.begin(), v.end());
                            return v[v.size() * 9 / 10];
                        }());
#if HAVE_WORKBENCH
            std::printf("  %-38s %8.3f ms\n", "no workbench", Median(off));
            std::printf("  workbench / no workbench: %.2fx; goal: under 5 ms a keystroke\n", Median(on) / Median(off));
            std::printf("  %-38s %8.3f ms (90th percentile %.3f ms)\n", "workbench, no problems", Median(bare), [&] {
                auto v = bare;
                std::sort(v.begin(), v.end());
                return v.empty() ? 0.0 : v[v.size() * 9 / 10];
            }());
            std::printf("  the problems and label tools add %.3f ms (%.2f of 2 ms; goal: under 1)\n",
                        Median(on) - Median(bare), (Median(on) - Median(bare)) / 2);
#endif
            std::printf("\n");
            std::fflush(stdout);
        }
    }

#if HAVE_LEVELS
    // ---- the Levels panel ----
    {
        const QStringList lines = largestText.split(QLatin1Char('\n'));
        const int middle = int(lines.size()) / 2;
        std::vector<double> on, off;
        for (int r = 0; r < std::max(3, rounds / 3); ++r) {
            auto a = Keystrokes(editor, largest, wb, middle, 20, true);
            on.insert(on.end(), a.begin(), a.end());
            auto b = Keystrokes(editor, largest, wb, middle, 20, false);
            off.insert(off.end(), b.begin(), b.end());
        }
        std::sort(on.begin(), on.end());
        std::printf("keystroke in a level of the largest level set, Levels panel and Level Set Properties shown\n");
        std::printf("  %-38s %8.3f ms (90th percentile %.3f ms)\n", "with the Levels panel", Median(on),
                    on[on.size() * 9 / 10]);
        std::printf("  %-38s %8.3f ms\n", "workbench without it", Median(off));
        std::printf("  with / without: %.2fx; goal: under 5 ms a keystroke\n\n", Median(on) / Median(off));
        std::fflush(stdout);
        LevelOperations(editor, largest, std::max(3, rounds / 3));
    }
#endif

    // ---- 5 MB, a figure ----
    {
        std::vector<Operation> ops = {
            {HAVE_WORKBENCH ? "window with workbench" : "window (no workbench in this build)", openIn(big, wb), {}},
            {"bare QTextDocument", [&] { return FillBareDocument(bigText); }, {}},
        };
        Interleave(ops, std::max(3, rounds / 3));
        const double floor = Median(ops[1].ms);
        std::printf("open, 5 MB level set (a figure: larger than any level set the kit compiles)\n");
        for (const Operation& op : ops)
            std::printf("  %-38s %8.2f ms %8.2fx of the bare document\n", op.label, Median(op.ms),
                        Median(op.ms) / floor);
    }
    return 0;
}
