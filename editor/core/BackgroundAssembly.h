#pragma once
// BackgroundAssembly: the assembler's own messages about a level set while
// it is typed. Once typing pauses (Schedule, then half a second without
// another), the text is assembled by the assembler alone, as the build kit
// runs it: the kit's include mapping first (crvkit::PrepareSource: include
// paths taken in the program folder; a line the kit refuses is left out, so
// the assembler never reads what the kit would not let it), then
// `z80-unknown-coff-as -z80 -colonless` with the kit's Corvane.inc in front,
// in the C locale. Its `LINE: Error/Warning` lines come back as messages.
//
// It works in a private temporary folder of its own, removed after each
// run: never in the build folder, never under the build lock, so a compile
// and a background assembly never meet. The folder is held (flock) while
// its run lasts; one whose process was killed outright (SIGKILL) is removed
// by the next run of any editor or `vantrel --check` of the same user, as
// the build kit removes its own.
//
// The assembler is fenced as the compile's tools are: it is killed when the
// thread that started it ends, however the editor or command ends (the
// parent-death signal), and it runs with a limit on its memory and on its
// processor time (setrlimit in the child) and under a wall-clock limit. A
// text that reaches one (`.rept 100000000`) comes back as one error on its
// first line: "the assembler was stopped: it needed more than 512 MB". One run at a time; typing again
// (Schedule) or Cancel stops a run at once (the assembler is killed, its
// messages dropped), and the next run starts once the pause is over and the
// stopped one has ended. The text is prepared on a worker thread and the
// assembler is a process of its own: the editor never waits for either.
// Window-free: QtCore only.
#include "core/LevelSetChecks.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QProcess;
class QTimer;

namespace vantrel {

class AssemblyFolder; // a run's private folder, held while it lasts

// What the assembler may take. The largest level set the kit compiles is
// assembled in 16 MB of address space and a tenth of a second.
struct AssemblerLimits {
    int memoryMB = 512;   // its address space (RLIMIT_AS)
    int cpuSeconds = 30;  // its processor time (RLIMIT_CPU)
    int wallSeconds = 60; // as long as the kit lets it take, then it is killed
};

class BackgroundAssembly : public QObject {
    Q_OBJECT
public:
    using Limits = AssemblerLimits;

    // `programFolder`: where include paths and the kit's Corvane.inc are
    // found (empty: the editor's, ProgramFolder::AppPath()).
    explicit BackgroundAssembly(QObject* parent = nullptr);
    ~BackgroundAssembly() override;

    // The pause after the last Schedule before a run starts (500 ms).
    void SetPause(int milliseconds);
    // The assembler to run (tests give a stand-in); the default is
    // z80-unknown-coff-as as found in PATH.
    void SetAssembler(const QString& program);
    void SetProgramFolder(const QString& folder);
    void SetLimits(const Limits& limits) { limits_ = limits; }

    // The text changed: any run stops, and `text` (the whole text, "\n"
    // between lines) is assembled once typing pauses.
    void Schedule(const QString& text);
    // The same, the text read from `text` when the run starts: a caller
    // whose text changes at every keystroke (a model of it) then keeps no
    // second reference to it, which would make the next keystroke copy it.
    void Schedule(std::function<QString()> text);
    // Stops any run and forgets the text.
    void Cancel();

    bool IsRunning() const;
    // The private folder of the run under way; empty between runs.
    QString WorkFolder() const;
    // Runs started and runs stopped before their end, since construction.
    int Started() const { return started_; }
    int Stopped() const { return stopped_; }

    // The assembler's messages about a text: "src.asm:LINE: Error: ..." and
    // "...: Warning: ..." lines, 1-based there and 0-based here; lines of
    // other files (the kit's) are left out.
    static std::vector<AssemblerMessage> ReadMessages(const QString& output);

    // The same at once, for a command: prepares and assembles `text` in a
    // private folder and waits for the assembler. `ran` is false when the
    // assembler is not there (or could not run). SIGTERM, SIGINT or SIGHUP
    // meanwhile kills the assembler and removes the folder before the
    // signal takes its course.
    static std::vector<AssemblerMessage> AssembleNow(const QString& text, const QString& programFolder, bool* ran,
                                                     const QString& assembler = {}, const Limits& limits = {});

    // The message of a run a limit stopped: "the assembler was stopped: it
    // needed more than 512 MB" (or "... 30 s").
    static QString StoppedMessage(const QString& needed);

signals:
    // A run over the text last scheduled ended: its messages (none when it
    // assembled cleanly). `ran` is false when the assembler could not be
    // started at all (not installed): then there are no messages to show.
    void Finished(const std::vector<vantrel::AssemblerMessage>& messages, bool ran);

private:
    void Start();
    void Prepared(quint64 run, const std::shared_ptr<AssemblyFolder>& folder);
    void Ended();
    void Stop();

    QTimer* pause_;
    QTimer* limit_;
    QProcess* process_ = nullptr;
    QString assembler_;
    QString programFolder_;
    QString text_;
    std::function<QString()> source_; // when set, the text instead of text_
    bool pending_ = false;            // a text waits to be assembled
    bool preparing_ = false;
    quint64 run_ = 0;                        // the current run's number; a stopped run's results are dropped
    std::shared_ptr<AssemblyFolder> folder_; // the current run's private folder
    Limits limits_;
    bool timedOut_ = false; // the current run outlasted the wall-clock limit
    int started_ = 0, stopped_ = 0;
};

} // namespace vantrel
