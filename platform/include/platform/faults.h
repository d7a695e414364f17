#pragma once
// Fault injection for the file layer: makes one chosen file operation fail
// as the system would refuse it (a full disk, an I/O error, a denied
// rename), so tests can walk every failure path of a writer without
// filling a real disk.
//
// Every writing operation of platform/files.h passes a checkpoint of one of
// five kinds, counted from 1 since the last Reset():
//   Open    a file opened for writing: FileOpen (Output, Append) and the new
//           file of CopyFileReplacing and WriteFileReplacing
//   Write   each FilePrintLine, each block CopyFileReplacing and
//           WriteFileReplacing write
//   Flush   FileFlush, the flush and sync of FileCommit, the sync of
//           CopyFileReplacing and WriteFileReplacing
//   Rename  RenameFile, the final rename of CopyFileReplacing and
//           WriteFileReplacing
//   Close   the close of FileCommit, CopyFileReplacing and
//           WriteFileReplacing (FileClose reports nothing and is no
//           checkpoint)
// An injected failure is raised exactly where the real one would be: the
// operation fails with platform::RuntimeError(ErrorFromErrno(error)) (ENOSPC
// gives 61 "Disk full") and does nothing, and the writer cleans up as it
// would after the real failure.
//
// Loop test over a writer (the pattern the project's writers are tested
// with):
//
//   using platform::faults::Op;
//   platform::faults::Scope faults;              // Reset now and at the end
//   RunWriter();                                 // a clean run...
//   const long writes = platform::faults::Count(Op::Write); // ...counts
//   for (long n = 1; n <= writes; ++n) {
//       PrepareFolder();
//       platform::faults::Reset();
//       platform::faults::FailAt(Op::Write, n, ENOSPC);
//       RunWriter();                             // must fail cleanly:
//       EXPECT_EQ(platform::faults::Fired(), 1); // a clear message, no
//       CheckNothingEarlierWasLost();            // earlier file lost
//   }
//
// Repeat for Op::Open, Op::Flush, Op::Rename and Op::Close. With andAfter
// every later operation of the kind fails too, as on a disk that stays full.
//
// A program started by a test takes its plan from the environment, read at
// the first checkpoint: KPLATFORM_FAULTS="write:3:ENOSPC" (the third write
// fails), "flush:1+:EIO" (the first flush and every later one), several
// joined by commas. Errors are names (ENOSPC, EDQUOT, EIO, EACCES, EPERM,
// EROFS, EMFILE, ENOENT) or numbers.
//
// The registry's store passes the same checkpoints: its SQLite files are
// opened through a small VFS that puts them in front of every open (to read
// and write), write, sync and close, so a loop over the registry's writes
// works the same way.
//
// Until the seam is armed (Armed()), a checkpoint costs one load of a flag
// and counts nothing, and the registry opens its store without that VFS.
//
// The checkpoints are thread-safe; plans and counts are process-wide.
#include "platform/api.h"

#include <string>

namespace platform::faults {

enum class Op { Open, Write, Flush, Rename, Close };

// Plans a failure: the nth operation of kind `op` since the last Reset()
// (counting from 1) fails with the errno value `error`; with `andAfter`,
// every later one of the kind fails as well. Replaces an earlier plan for
// the same kind.
KPLATFORM_API void FailAt(Op op, long nth, int error, bool andAfter = false);

// Reads plans in the form of KPLATFORM_FAULTS (above) and adds them; false
// (and nothing planned) when the text cannot be read.
KPLATFORM_API bool Plan(const std::string& text);

// Drops every plan and sets every count and Fired() back to 0.
KPLATFORM_API void Reset();

// Operations of the kind since the last Reset(), failed ones included.
KPLATFORM_API long Count(Op op);

// Injected failures since the last Reset().
KPLATFORM_API long Fired();

// True once this process plans faults or counts operations: a test called
// FailAt, Plan or Reset (a Scope does), or KPLATFORM_FAULTS is set. It stays
// true from then on.
KPLATFORM_API bool Armed();

// The checkpoint, called by the file layer before the real operation:
// counts it and gives the errno value to fail with, or 0 to go on.
KPLATFORM_API int Check(Op op);

// Reset() when made and when it goes: one test's plans never reach the next.
class KPLATFORM_API Scope {
public:
    Scope() { Reset(); }
    ~Scope() { Reset(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace platform::faults
