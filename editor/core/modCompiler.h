#pragma once
// modCompiler: the compile driver. It writes the build script "Compile.bat"
// into the build folder and starts it; the script changes into Build/Tools
// and calls the build kit with the level set's base name. When the script's
// process has ended, the collection sorts the kit's programs into one folder
// per calculator model and clears the kit's files out of Build/Tools.
//
// None of this needs a window: the compile window and `vantrel --compile`
// both drive it.
#include "core/BuildLock.h"
#include "core/ProgramFolder.h"
#include "kestrix/FileData.h"

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace vantrel::modCompiler {

// One calculator model: the kit's output extension, the model's folder in
// the build folder, and the calculator's name.
struct Model {
    const char* extension;
    const char* folder;
    const char* calculator;
};
// In the order the outputs are copied and then deleted.
inline constexpr std::array<Model, 5> Models = {{
    {".8xp", "83 plus", "TI-83 Plus"},
    {".83p", "83", "TI-83"},
    {".86p", "86", "TI-86"},
    {".85s", "85", "TI-85"},
    {".82p", "82", "TI-82"},
}};
// The model folders in the order they are created.
using ProgramFolder::ModelFolders;

// The build script's name and the texts its two echo lines print.
inline constexpr const char* ScriptName = "Compile.bat";
inline constexpr const char* EchoStart = "Compiling...";
inline constexpr const char* EchoEnd = "Finished compiling.";

// A kit still running after this long is stopped.
inline constexpr std::chrono::milliseconds KitTimeLimit{60000};

// The kit's messages in the build script's output: its lines less the
// script's own echo lines and the blank lines around them; "..." after them
// when the output was `cut`.
QString KitMessages(const QByteArray& output, bool cut = false);

// A level set's base name: its file name less the last 4 characters (the
// extension ".crv").
QString BaseName(const QString& fileName);

// Why the level set cannot be compiled, or an empty text when it can: its
// name must be a base name followed by ".crv", and the base name, the
// program folder and a source folder outside the build folder must not hold
// a quote or a control character, which the script's lines cannot carry.
QString CheckLevel(const kestrix::FileData& level);

// The six lines of the build script for the level set, each ending in CR LF.
// The level set's folder follows the base name, quoted, only when it is not
// the build folder.
QByteArray BuildScriptText(const kestrix::FileData& level);

// Takes a free file number into script.Number, asks FileTools.Exist (through
// the class's global object) whether the script is there and deletes it if
// so, then writes the script's six lines at script.Address and commits them
// to the system (checked, not waited for on the disk: the script is read
// back at once and written anew for every compile). Fails with a
// platform::RuntimeError when the file cannot be written whole. A symbolic
// link at script.Address is replaced, never followed.
void WriteBuildScript(kestrix::FileData& script, const kestrix::FileData& level);

// The program folder's build lock, "Compile.lock" in the build folder. A
// compile holds it from writing the build script to the end of its
// collection, so that compiles in one program folder (the compile windows
// of several editors, `vantrel --compile`) share Compile.bat and
// Build/Tools one at a time (core/BuildLock.h tells how it works).
QString BuildLockPath();

using vantrel::BuildLock;
using vantrel::BuildLockTry;

// One try at the build lock, without waiting. A lock taken over from a
// compile that died is first cleared up after (ClearDeadCompile).
BuildLockTry TryBuildLock();

// What a compile that died may have left, cleared once its lock is taken
// over (none of its processes runs any more by then): every program and
// intermediate a kit writes into Build/Tools, whatever its name, made since
// that compile took the lock (`since`), the kit's half-written files there,
// and half-made copies (".NAME.new") in the model folders. The kit's own
// files stay, and so does a program an earlier compile could not copy.
void ClearDeadCompile(const QDateTime& since);

// A stop asked for from outside while CompileAndWait runs (a signal,
// watched by a thread of the caller's): the wait for the build lock ends,
// a script running is told to stop (its runner stops the kit's whole
// process group) and its outputs are not collected; a collection already
// under way completes. Safe to call from any thread.
class StopSwitch {
public:
    void Stop(int signal);
    int Signal() const; // the signal that asked for the stop; 0 when none did
    // The script of the compile under way, told to stop when a stop comes
    // (at once when one has come already); 0 when none runs.
    void Running(int64_t pid);

private:
    mutable std::mutex mutex_;
    int signal_ = 0;
    int64_t pid_ = 0;
};

// Waits for the build lock up to `limit`; `onWait` is called once when it
// must wait. When the lock is not had, `error` tells why (LockWaitFailure()
// after a wait in vain); a stop ends the wait with neither.
BuildLockTry WaitForBuildLock(std::chrono::milliseconds limit, const std::function<void()>& onWait = {},
                              const StopSwitch* stop = nullptr);

// Why a compile gave up waiting for the build lock after `limit`.
QString LockWaitFailure(std::chrono::milliseconds limit);

// "SIGTERM" for 15 and so on.
QString SignalName(int signal);

// The build script's output: a file with no name anywhere (memfd), so
// nothing of it is left behind however the compile ends.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    int Descriptor() const { return fd_; } // < 0: it could not be made (errno in Error())
    int Error() const { return error_; }
    qint64 Size() const;
    QByteArray Read(qint64 limit) const; // from the start, at most `limit` bytes

private:
    int fd_ = -1;
    int error_ = 0;
};

// One start of the build script.
struct BuildRun {
    QString fname;                          // the base name the collection looks for
    int64_t pid = 0;                        // the script's process; 0 when it was not started
    QString error;                          // why it was not started (empty when it was)
    std::shared_ptr<CapturedOutput> output; // the script's output, captured
};

// Builds the script record ("Compile.bat" in the build folder), writes the
// script and starts it as a separate process in a normal window with the
// focus, without waiting. The run tells how to follow it. The caller holds
// the build lock (TryBuildLock) until the run's collection has ended, and
// passes it here: the script's runner, the kit and its tools hold it too
// while they run. They end with the caller (platform::ProcessRequest::
// endsWithCaller): call this from the thread that lives for the compile.
// Before the start, the level set's programs and the kit's intermediates
// are removed from Build/Tools, so that whatever the collection finds there
// afterwards is this run's, and so is a log of an earlier compile.
BuildRun CompileLevel(const kestrix::FileData& level, const BuildLock* lock = nullptr);

// What the collection did, per model in the order of Models: the collected
// program's path, or empty when it is missing; and for a program the kit
// made but that could not be collected, why.
struct Collection {
    std::array<QString, 5> programs;
    std::array<QString, 5> problems;
    bool AllCollected() const;
    QStringList Missing() const;  // the calculators without a program
    QStringList Problems() const; // the reasons given, in model order
};

// The collection: creates the model folders, copies the kit's five outputs
// for `fname` into them (replacing a program of that name), then deletes
// from the kit folder the outputs whose copy succeeded and the kit's
// intermediates. A copy counts only when every byte is written and synced
// to the disk (platform::CopyFilesReplacing, which commits the five
// together rather than one after another); a failed copy leaves the
// model's program as it was, keeps the kit's output in Build/Tools, and
// tells why in `problems`. A model folder that leads out of the build
// folder (a planted symbolic link) gets nothing. The kit's own files are
// never deleted, whatever `fname` is.
Collection CollectOutputs(const QString& fname);

// Removes a run's programs and intermediates from Build/Tools without
// collecting them: a compile given up (its window closed, a stop asked for).
void DiscardOutputs(const QString& fname);

// How one compile ended.
struct Outcome {
    QString fname;
    QString startError;   // the script could not be written or started
    bool stopped = false; // still running after `limit`, and stopped
    int stopSignal = 0;   // stopped from outside (StopSwitch) by this signal: nothing collected
    std::chrono::milliseconds limit = KitTimeLimit;
    int exitStatus = -1; // the script's exit status (the kit's; 128 + N: killed by signal N)
    QString kitMessages; // what the kit printed (its start, when that was long)
    QString logPath;     // a failed compile's whole output, when kitMessages holds only its start
    Collection collection;

    // A collection still being committed to the disk (CompileHolding with
    // InTurn::commitLater): Settle() waits for it and completes the outcome,
    // which means nothing before.
    struct Committing {
        BuildRun run;
        std::future<Collection> collection;
    };
    std::shared_ptr<Committing> committing;
    void Settle();
    // True unless a commit is still under way (Settle would wait).
    bool Committed() const;

    // All five programs collected from a script that ended well.
    bool Succeeded() const;
    // Why it failed, for people: the reason, the missing models, then the
    // kit's messages. Empty when it succeeded.
    QString FailureReport() const;
};

// Ends a run whose script has ended (or never started): collects the outputs
// (discards them after a stop from outside, `stopSignal`) and reads what the
// kit printed. A failed compile whose output was longer than kitMessages
// holds keeps it whole in Build/Compile.log (logPath).
Outcome FinishRun(const BuildRun& run, int exitStatus, bool stopped, std::chrono::milliseconds limit = KitTimeLimit,
                  int stopSignal = 0);

// True when processes of a run that ended with `exitStatus` may outlive its
// script (the runner itself was killed, or a script that would not stop):
// the compile then lets go of its lock with BuildLock::Abandon, giving
// them (told to stop when the runner died) StragglerGrace to end.
bool MayOutliveScript(std::optional<int> exitStatus);
inline constexpr std::chrono::milliseconds StragglerGrace{2000};

// The whole compile, waiting: takes the build lock (waiting up to `limit`
// for another compile to end; `onWait` is called once when it must wait),
// starts the script, waits for it (a script still running after `limit` is
// stopped), collects, and gives the lock back. `stop` ends it early.
Outcome CompileAndWait(const kestrix::FileData& level, std::chrono::milliseconds limit = KitTimeLimit,
                       const std::function<void()>& onWait = {}, StopSwitch* stop = nullptr);

// For a run of many level sets, what one compile does while the next one's
// kit runs (CompileHolding).
struct InTurn {
    // Called once this compile's kit has started (not at all when it did
    // not start): the run settles and reports the level set before.
    std::function<void()> whileTheKitRuns;
    // The programs of a kit that ended well are committed to the disk on a
    // thread of their own: the outcome is complete only after its Settle().
    // The kit's intermediates are cleared before it returns, so that the
    // next compile's kit may start meanwhile, unless it is of a level set of
    // the same name (the caller settles that one first).
    bool commitLater = false;
    // Called before the lock is let go of (a run whose processes may outlive
    // it): the run settles the level sets still being committed, which the
    // next holder of the lock could otherwise take from under them.
    std::function<void()> beforeLettingGo;
};

// The same compile for a caller that holds the build lock already (a run
// that compiles several level sets takes it once): everything but the wait
// for the lock. A run whose processes may outlive it lets go of `lock`
// (BuildLock::Abandon); its Descriptor() is then below 0, and the caller
// takes the lock again before it compiles another level set.
Outcome CompileHolding(const kestrix::FileData& level, BuildLock& lock, std::chrono::milliseconds limit = KitTimeLimit,
                       StopSwitch* stop = nullptr, InTurn* inTurn = nullptr);

// A level record for a file: its name, folder and full path.
kestrix::FileData LevelRecord(const QString& folder, const QString& name);

} // namespace vantrel::modCompiler
