// The level-set model's speed on the largest level set the build kit
// compiles (3764 custom levels, about 616 KB, as the wizard writes it),
// measured side by side in one run, rounds interleaved, medians printed
// with their ratios:
//
//   read       reading the whole text into the model (its parts, levels and
//              label index), against its floor, splitting the same text
//              into lines (QString::split). Goal: within 3x of the floor.
//              The median is printed, and the best round's, which a busy
//              machine disturbs the least.
//   operations each operation the Levels panel and --apply make, on the
//              whole set: the edits made and applied to the model, which
//              follows them. Goal: each within 50 ms. Deleting the first
//              level renumbers every record after it; setting all plain
//              levels changes 2509 records at once.
//   keystroke  one line of a record changed, as typing changes it, and the
//              model following: a figure for the text window, whose
//              keystroke has 5 ms in all.
//
//   level_set_model_bench [ROUNDS]
// Build it in Release (cmake -DCMAKE_BUILD_TYPE=Release) for figures that
// mean something. Times are the thread's processor time (CLOCK_THREAD_CPUTIME_ID),
// so a busy machine's waits for a processor stay out of them.
#include "LargeLevelSet.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"
#include "core/LevelSetText.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The largest custom level set the kit compiles, as the wizard writes it.
QString LargestLevelSet() {
    QTemporaryDir dir;
    QFile f(bench::WriteLargestLevelSet(dir.path()));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "level_set_model_bench: cannot write the level set\n");
        std::exit(1);
    }
    return DecodeLevelSet(f.readAll());
}

// Times are the thread's own processor time: on a machine shared with
// other work, the time the thread waited for a processor is left out.
class CpuTimer {
public:
    CpuTimer() { restart(); }
    void start() { restart(); }
    void restart() { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start_); }
    qint64 nsecsElapsed() const {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return (now.tv_sec - start_.tv_sec) * 1000000000LL + (now.tv_nsec - start_.tv_nsec);
    }

private:
    timespec start_{};
};

double Ms(const CpuTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString text = LargestLevelSet();

    // ---- reading ----
    std::vector<double> split, read;
    qsizetype sink = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each side twice, the second timed: the first tidies up what the
        // other side freed (the allocator merges freed blocks on the next
        // large request), which is no cost of its own.
        for (int twice = 0; twice < 2; ++twice) {
            CpuTimer t;
            t.start();
            const QStringList lines = text.split(u'\n');
            if (twice) split.push_back(Ms(t));
            sink += lines.size();
        }
        for (int twice = 0; twice < 2; ++twice) {
            CpuTimer t;
            t.start();
            const LevelSetModel m(text);
            if (twice) read.push_back(Ms(t));
            sink += qsizetype(m.Levels().size());
        }
    }
    const LevelSetModel model(text);
    std::printf("level set: %lld levels, %d lines, %lld KB (as the wizard writes it)\n",
                static_cast<long long>(model.Levels().size()), model.LineCount(),
                static_cast<long long>(text.size() / 1024));
    // The median, and the best round, which a busy machine disturbs the least.
    const double bestSplit = *std::min_element(split.begin(), split.end());
    const double bestRead = *std::min_element(read.begin(), read.end());
    std::printf("%-44s %9.2f ms   (best %.2f ms)\n", "split into lines (floor)", Median(split), bestSplit);
    std::printf("%-44s %9.2f ms   (best %.2f ms)   %.2fx the floor, best %.2fx (goal: 3x)\n", "read into the model",
                Median(read), bestRead, Median(read) / Median(split), bestRead / bestSplit);

    // ---- operations ----
    std::vector<int> plain;
    for (const LevelInfo& l : model.Levels())
        if (!l.boss) plain.push_back(l.number);
    const EditContext kit{{"Circle", "Figure_8", "Huge_Oval", "Oval", "ZigZag"}};
    struct Operation {
        const char* name;
        std::function<EditResult(const LevelSetModel&)> make;
    };
    const std::vector<Operation> operations = {
        {"delete the first level (renumbers all)", [](auto& m) { return LevelEdits::Delete(m, {1}); }},
        {"delete the last level", [](auto& m) { return LevelEdits::Delete(m, {3764}); }},
        {"insert a level first (renumbers all)", [](auto& m) { return LevelEdits::Insert(m, 0, {}); }},
        {"append a boss level",
         [](auto& m) {
             return LevelEdits::Append(m, {true, {}, {}});
         }},
        {"duplicate level 1882", [](auto& m) { return LevelEdits::Duplicate(m, 1882); }},
        {"move level 1 to the end", [](auto& m) { return LevelEdits::Move(m, 1, 3764); }},
        {"set level 1882's enemies",
         [](auto& m) {
             return LevelEdits::Set(m, {1882}, {{}, 9, {}});
         }},
        {"make level 1 a boss level",
         [](auto& m) {
             return LevelEdits::Set(m, {1}, {true, {}, {}});
         }},
        {"set 2509 plain levels' enemies",
         [&](auto& m) {
             return LevelEdits::Set(m, plain, {{}, 9, {}});
         }},
        {"set 2509 plain levels' pattern",
         [&](auto& m) {
             return LevelEdits::Set(m, plain, {{}, {}, QStringLiteral("Circle")}, kit);
         }},
        {"rename the set and its boss data",
         [](auto& m) {
             return LevelEdits::SetProperties(m, {{}, {}, QStringLiteral("BIG"), 1, 2, 3, 4});
         }},
    };
    std::vector<std::vector<double>> times(operations.size());
    std::vector<size_t> edits(operations.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < operations.size(); ++k) {
            LevelSetModel m(text);
            CpuTimer t;
            t.start();
            const EditResult result = operations[k].make(m);
            m.Apply(result.edits);
            times[k].push_back(Ms(t));
            if (result.Refused()) {
                std::fprintf(stderr, "level_set_model_bench: %s refused: %s\n", operations[k].name,
                             result.refusal.toLocal8Bit().constData());
                return 1;
            }
            edits[k] = result.edits.size();
        }
    }
    double worst = 0;
    for (size_t k = 0; k < operations.size(); ++k) {
        const double ms = Median(times[k]);
        worst = std::max(worst, ms);
        std::printf("%-44s %9.2f ms   %.2f of 50 ms   (%zu edits)\n", operations[k].name, ms, ms / 50, edits[k]);
    }
    std::printf("%-44s %9.2f ms   %.2f of 50 ms (goal: under 1)\n", "slowest operation", worst, worst / 50);

    // ---- typing ----
    LevelSetModel typed(text);
    const LevelInfo middle = typed.Levels()[1881];
    std::vector<double> keys;
    for (int r = 0; r < rounds * 20; ++r) {
        CpuTimer t;
        t.start();
        typed.ReplaceLines(middle.first, 1,
                           {r % 2 ? QStringLiteral("lev1882:    .db    7") : QStringLiteral("lev1882:    .db    77")});
        keys.push_back(Ms(t));
    }
    std::printf("%-44s %9.3f ms   %.2f of 5 ms\n", "a keystroke in a record, followed", Median(keys), Median(keys) / 5);
    return sink > 0 ? 0 : 1;
}
