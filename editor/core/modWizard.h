#pragma once
// modWizard: the level wizard's state for the whole editor run, its working
// file, and the section writers that append a level set's source to it.
//
// The writers are plain functions over the open working file (TempFile),
// writing the shapes of core/WizardShapes.h:
// they check nothing (the wizard's pages check and convert the answers
// first) and let every failure (a failed write, a division by zero) reach
// their caller. Text goes to the file as single-byte Latin-1, each line
// ending in CR LF.
#include "core/WizardShapes.h"
#include "kestrix/FileData.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace vantrel::modWizard {

// ---- State, shared with the wizard window and the compile window --------
extern QString LevelName;          // the on-calculator name, exactly 8 characters
extern int16_t NumLevels;          // set by WriteLevelTable
extern QString TempPath;           // the working file: build folder + "/temp.crv"
extern kestrix::FileData TempFile; // the working file's record
extern int16_t CurrentStep;        // the wizard page shown, 0 to 10

// The fixed fourth line of the author header.
inline constexpr const char* CreditLine = WizardShapes::CreditLine;
inline constexpr const char* NoPattern = WizardShapes::NoPattern;

using Image = WizardShapes::Image; // box 8r + c is row r, column c
using Progress = std::function<void(int16_t level)>;

// ---- Section writers, in file order -------------------------------------
void WriteAuthorHeader(const QString& name, const QString& email);
void WriteLevelName(const QString& name); // sets LevelName
void WriteLevelTable(int16_t numLevels);  // sets NumLevels
void WriteQuickLevels(int16_t numLevels, const Progress& progress = {});
void WriteCustomLevels(int16_t numLevels, int16_t numEnemies, int16_t levelsBeforeBoss, const QString& pattern,
                       const Progress& progress = {});
void WriteBossData(int16_t phase, int16_t timer, int16_t power);
void WriteEnemyImage(const Image& image, int16_t strength);
void WriteBossImages(const Image& left, const Image& right);

// ---- The working file ---------------------------------------------------
// Takes a free file number into TempFile.Number and opens TempPath for
// output, emptying an old file. Forgets every section start.
void OpenTempFile();
// Closes the working file if this run of the editor has it open.
void CloseTempFile();
bool IsTempFileOpen();
// Pushes buffered lines to the file, so a failed write shows now.
void FlushTempFile();
// Has every line of the working file written to the disk and closes it,
// failing with the first error (a full disk shows here at the latest). It is
// closed afterwards either way. A working file that is closed already (by an
// earlier commit that failed) is synced to the disk again.
void CommitTempFile();
// Deletes the file at TempPath; false when there is none or it cannot go.
// A working file that another level wizard holds (see below) is left alone.
// Deleting it ends this run's hold on it.
bool DeleteTempFile();

// ---- One wizard at a time in a program folder ---------------------------
// A wizard holds its working file exclusively, from the author page until
// Finish, Cancel or the end of the editor, through a lock file beside it
// (TempPath + ".lock"). A lock whose holder has died is taken over.
enum class WorkingFileLock {
    Held,   // this run holds the working file
    Busy,   // another level wizard (another editor, another --create) holds it
    Failed, // the lock file cannot be made; see LockError()
};
WorkingFileLock LockWorkingFile();
// Why the last LockWorkingFile() failed, as a file error number:
// PathNotFound (no build folder), PermissionDenied, DiskFull or DeviceIO.
int LockError();
// Lets go of the working file (its lock file goes too). Safe when not held.
void UnlockWorkingFile();
bool HoldsWorkingFile();
QString WorkingFileLockPath();

// After a failed write in a page step: drops what the page wrote so far, so
// the working file ends where the page's section began and the next Next
// starts from a clean file (a failed buffered write is never half kept).
void DropUnfinishedSection();

// Where each page's section begins, so that Next on a page replaces
// everything written from that page on instead of appending it again.
// Call it right before the page writes (or, for a page that writes
// nothing, when its step succeeds). The custom-levels page shares the
// quick-levels page's place: both write the level descriptions.
void BeginSection(int page);

} // namespace vantrel::modWizard
