// The checks of a level set on the largest set the build kit compiles
// (3764 custom levels, about 616 KB, as the wizard writes it), measured side
// by side in one run, rounds interleaved, medians printed with their ratios:
//
//   full       every check of the whole text, on a model already read,
//              against its floor, reading the text into the model (which
//              every check needs first). Goal: under 50 ms.
//   keystroke  one character typed into a line and taken back, in four
//              places (a level's pattern line, its first line, the level
//              table, a picture row), each followed by the model alone (the
//              floor) and by the model with the checks: what the checks add
//              to a keystroke. Goal: under 2 ms added (the text window's
//              whole keystroke has 5 ms).
//   mistakes   the same full check with a mistake in every level (an
//              undefined pattern each, 2509 of them): the cost when a text
//              is full of problems, a figure rather than a goal.
//
//   level_set_checks_bench [ROUNDS]
// Build it in Release (cmake -DCMAKE_BUILD_TYPE=Release) for figures that
// mean something. Times are the thread's processor time.
#include "LargeLevelSet.h"
#include "core/KitFiles.h"
#include "core/LevelSetChecks.h"
#include "core/LevelSetModel.h"
#include "core/LevelSetText.h"
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace vantrel;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class CpuTimer {
public:
    CpuTimer() { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start_); }
    double Ms() const {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double((now.tv_sec - start_.tv_sec) * 1000000000LL + (now.tv_nsec - start_.tv_nsec)) / 1e6;
    }

private:
    timespec start_{};
};

[[noreturn]] void Die(const char* why) {
    std::fprintf(stderr, "level_set_checks_bench: %s\n", why);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    // A program folder with the kit's include files, as the editor has it.
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("Build/Tools")));
    if (!QFile::copy(QStringLiteral(KIT_DIR "/Corvane.inc"),
                     root.filePath(QStringLiteral("Build/Tools/Corvane.inc"))) ||
        !QFile::copy(QStringLiteral(KIT_DIR "/Patterns.inc"), root.filePath(QStringLiteral("Build/Patterns.inc"))))
        Die("cannot lay the kit's files");
    ProgramFolder::SetAppPath(root.path());
    const KitFiles kit = KitFiles::Read(root.path());

    QFile f(bench::WriteLargestLevelSet(root.filePath(QStringLiteral("Build"))));
    if (!f.open(QIODevice::ReadOnly)) Die("cannot write the level set");
    const QString text = DecodeLevelSet(f.readAll());
    QString broken = text;
    broken.replace(QStringLiteral("ZigZag,pattern"), QStringLiteral("ZigZg,pattern"));

    // ---- the whole text ----
    std::vector<double> read, full, mistakes;
    size_t found = 0, foundBroken = 0;
    for (int r = 0; r < rounds; ++r) {
        {
            CpuTimer t;
            const LevelSetModel m(text);
            read.push_back(t.Ms());
        }
        {
            const LevelSetModel m(text);
            LevelSetChecks checks(kit);
            CpuTimer t;
            checks.CheckAll(m);
            full.push_back(t.Ms());
            found = checks.Problems().size();
        }
        {
            const LevelSetModel m(broken);
            LevelSetChecks checks(kit);
            CpuTimer t;
            checks.CheckAll(m);
            mistakes.push_back(t.Ms());
            foundBroken = checks.Problems().size();
        }
    }
    const LevelSetModel model(text);
    std::printf("level set: %lld levels, %d lines, %lld KB (as the wizard writes it), %zu problems\n",
                static_cast<long long>(model.Levels().size()), model.LineCount(),
                static_cast<long long>(text.size() / 1024), found);
    if (found != 0) Die("the wizard's set has problems");
    std::printf("%-50s %9.2f ms\n", "read into the model (floor)", Median(read));
    std::printf("%-50s %9.2f ms   %.2fx the floor, %.2f of 50 ms (goal: under 1)\n", "check all of it", Median(full),
                Median(full) / Median(read), Median(full) / 50);
    std::printf("%-50s %9.2f ms   %.2fx the floor (%zu problems)\n", "check all of it, a mistake in every plain level",
                Median(mistakes), Median(mistakes) / Median(read), foundBroken);

    // ---- keystrokes ----
    const LevelInfo middle = model.Levels()[1881];
    const int patternLine = middle.first + 3; // "    .dw    ZigZag,pattern"
    const int tableLine = model.Levels()[1881].tableLine;
    const int pictureRow = model.Pictures().front().line + 3;
    struct Key {
        const char* where;
        int line;
        QString typed; // the line with one character more
    };
    const std::vector<Key> keys = {
        {"a pattern line (ZigZag -> ZigZagx)", patternLine,
         model.Line(patternLine).toString().replace(QStringLiteral("ZigZag,"), QStringLiteral("ZigZagx,"))},
        {"a level's first line (its label)", middle.first, model.Line(middle.first).toString().insert(4, u'x')},
        {"the level table", tableLine, model.Line(tableLine).toString() + QLatin1Char('x')},
        {"a picture row", pictureRow, model.Line(pictureRow).toString() + QLatin1Char('1')},
    };
    double worstAdded = 0;
    for (const Key& key : keys) {
        LevelSetModel alone(text), checked(text);
        LevelSetChecks checks(kit);
        checks.CheckAll(checked);
        const QString before = model.Line(key.line).toString();
        std::vector<double> floor, withChecks;
        for (int r = 0; r < rounds * 20; ++r) {
            const QString& now = r % 2 ? before : key.typed;
            {
                CpuTimer t;
                alone.ReplaceLines(key.line, 1, {now});
                floor.push_back(t.Ms());
            }
            {
                CpuTimer t;
                checks.Follow(checked, key.line, key.line, checked.LineCount(), [&now](int) { return now; });
                withChecks.push_back(t.Ms());
            }
        }
        const double added = Median(withChecks) - Median(floor);
        worstAdded = std::max(worstAdded, added);
        std::printf("keystroke in %-37s %9.3f ms   model alone %.3f ms, the checks add %.3f ms (%.2f of 2 ms)\n",
                    key.where, Median(withChecks), Median(floor), added, added / 2);
    }
    std::printf("%-50s %9.3f ms   %.2f of 2 ms (goal: under 1)\n", "most the checks add to a keystroke", worstAdded,
                worstAdded / 2);
    return 0;
}
