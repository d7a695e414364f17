// The largest level set the wizard can write: 32767 custom levels, through
// the window's own page steps with the window shown and its progress bars
// painting after every level (offscreen platform unless another is set).
// Goal: under half a second. Writers alone, for comparison: what the
// window's progress costs on top.
#include "QtBenchMain.h"
#include "app/frmMain.h"
#include "core/WizardPages.h"
#include "core/modWizard.h"
#include "platform/msgbox.h"
#include "ui/modGloabals.h"
#include "wizard/frmWizard.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using namespace vantrel;

// The biggest custom level set: 32767 levels, a boss every fifth.
modWizard::Answers BigSet() {
    modWizard::Answers a;
    a.txtName = QStringLiteral("Bench");
    a.txtEmail = QStringLiteral("bench@example.org");
    a.txtLevelName = QStringLiteral("BIGSET");
    a.txtNumLevels = QStringLiteral("32767");
    a.optCustom = true;
    a.txtNumEnemies = QStringLiteral("7");
    a.txtB4Boss = QStringLiteral("5");
    a.cboPatterns = QStringLiteral("ZigZag");
    return a;
}

void CustomSetThroughTheWizard(benchmark::State& state) {
    QTemporaryDir dir;
    modGloabals::SetAppPath(dir.path());
    modGloabals::EnsureBuildFolder();
    platform::MessageBoxRecorder boxes; // answers "more than 100 levels?" with Yes
    frmMain main;
    main.show();
    for (auto _ : state) {
        boxes.Clear();
        boxes.Answer(platform::MsgAnswer::Yes);
        main.mnuFileWizard->trigger();
        auto* w = modGloabals::LoadedForm<frmWizard>();
        w->ShowAnswers(BigSet());
        for (int press = 0; press < frmWizard::kPages && !w->IsFinished(); ++press) w->cmdNext->click();
        if (!w->IsFinished()) {
            state.SkipWithError("the wizard stopped before Finish");
            break;
        }
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetBytesProcessed(state.bytes_processed() + QFile(modGloabals::BuildPath() + "/BIGSET  .crv").size());
        state.ResumeTiming();
    }
}
BENCHMARK(CustomSetThroughTheWizard)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same walk through the page rules, without a window: what --create does.
void CustomSetThroughThePageRules(benchmark::State& state) {
    QTemporaryDir dir;
    modGloabals::SetAppPath(dir.path());
    modGloabals::EnsureBuildFolder();
    platform::MessageBoxRecorder boxes;
    for (auto _ : state) {
        boxes.Clear();
        boxes.Answer(platform::MsgAnswer::Yes);
        modWizard::Load();
        modWizard::NextResult next;
        for (int press = 0; press <= modWizard::Pages; ++press) {
            next = modWizard::Next(BigSet());
            if (next.outcome != modWizard::NextResult::Moved) break;
        }
        if (next.outcome != modWizard::NextResult::Finished) {
            state.SkipWithError("the page rules stopped before Finish");
            break;
        }
    }
}
BENCHMARK(CustomSetThroughThePageRules)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void CustomSetWritersOnly(benchmark::State& state) {
    QTemporaryDir dir;
    modWizard::TempPath = dir.filePath("temp.crv");
    for (auto _ : state) {
        modWizard::OpenTempFile();
        modWizard::WriteAuthorHeader("Bench", "bench@example.org");
        modWizard::WriteLevelName("BIGSET");
        modWizard::WriteLevelTable(32767);
        modWizard::WriteCustomLevels(32767, 7, 5, "ZigZag");
        modWizard::WriteBossData(0, 0, 100);
        modWizard::WriteEnemyImage({}, 3);
        modWizard::WriteBossImages({}, {});
        modWizard::FlushTempFile();
        modWizard::CloseTempFile();
    }
}
BENCHMARK(CustomSetWritersOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
