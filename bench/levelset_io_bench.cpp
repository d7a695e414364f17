// Opening and saving a 5 MB level set through the level-set window, with the
// window shown in the main window (offscreen platform unless another is set).
// Open is File > Open's work once the dialog has given the path: read, decode,
// fill the text control and paint the first screen, syntax colours included.
// Save is File > Save of the unchanged text: written beside the file, synced,
// checked and renamed over it (platform::WriteFileReplacing).
// Goal: each under half a second. FillTextDocumentOnly shows the floor that
// the text control's own document sets under Open.
#include "LargeLevelSet.h"
#include "QtBenchMain.h"
#include "app/frmMain.h"
#include "core/LevelSetText.h"
#include "levelset/LevelSetDocument.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/modGloabals.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextDocument>
#include <memory>

namespace {

using namespace vantrel;
using bench::LevelSetOfSize;

constexpr qsizetype kSize = 5 * 1000 * 1000;

struct Editor {
    QTemporaryDir dir;
    platform::MessageBoxRecorder boxes; // a failure is a box: the run stops on it
    frmMain main;
    QString path;

    Editor() {
        modGloabals::SetAppPath(dir.path());
        modGloabals::EnsureBuildFolder();
        path = modGloabals::BuildPath() + "/BIGSET  .crv";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(LevelSetOfSize(kSize));
        main.resize(1280, 800);
        main.show();
    }
    bool Failed(benchmark::State& state) {
        if (boxes.Boxes().empty()) return false;
        state.SkipWithError(boxes.Boxes().front().text.c_str());
        return true;
    }
};

void OpenLevelSet(benchmark::State& state) {
    Editor e;
    for (auto _ : state) {
        if (!e.main.OpenLevelSet(e.path) || e.Failed(state)) break;
        QCoreApplication::processEvents(); // lay out and paint the first screen
        state.PauseTiming();
        // Each round opens into a new window, as the first Open of a run does.
        auto* w = modGloabals::LoadedForm<frmLevelSet>();
        w->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFile(e.path).size());
}
BENCHMARK(OpenLevelSet)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void OpenOverAnOpenLevelSet(benchmark::State& state) {
    Editor e;
    e.main.OpenLevelSet(e.path);
    for (auto _ : state) {
        if (!e.main.OpenLevelSet(e.path) || e.Failed(state)) break;
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * QFile(e.path).size());
}
BENCHMARK(OpenOverAnOpenLevelSet)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The floor under Open: Qt's own filling of a text document with the same
// decoded text, one block per line, with no window, layout or colours.
// QPlainTextEdit holds its text in such a document, so Open cannot beat this.
void FillTextDocumentOnly(benchmark::State& state) {
    const QString text = DecodeLevelSet(LevelSetOfSize(kSize));
    for (auto _ : state) {
        auto doc = std::make_unique<QTextDocument>();
        doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
        doc->setPlainText(text);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(FillTextDocumentOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void SaveLevelSet(benchmark::State& state) {
    Editor e;
    e.main.OpenLevelSet(e.path);
    auto* w = modGloabals::LoadedForm<frmLevelSet>();
    for (auto _ : state) {
        if (!w->Save() || e.Failed(state)) break;
    }
    state.SetBytesProcessed(state.iterations() * QFile(e.path).size());
}
BENCHMARK(SaveLevelSet)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Open and Save of the level-set document alone, with no window: what the
// window adds on top of reading, decoding, encoding and the safe write.
void LoadAndSaveTheDocumentOnly(benchmark::State& state) {
    Editor e;
    for (auto _ : state) {
        LevelSetDocument doc;
        if (!doc.Load(e.path).isEmpty() || !doc.Save(e.path).isEmpty()) {
            state.SkipWithError("the document could not load or save");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * QFile(e.path).size());
}
BENCHMARK(LoadAndSaveTheDocumentOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
