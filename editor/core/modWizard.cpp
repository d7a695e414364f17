#include "core/modWizard.h"

#include "core/WizardShapes.h"
#include "platform/error.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::modWizard {

QString LevelName;
int16_t NumLevels = 0;
QString TempPath;
kestrix::FileData TempFile;
int16_t CurrentStep = 0;

namespace {

bool g_open = false;                         // TempFile.Number names our open working file
std::array<qint64, 11> g_sectionStart = [] { // -1: not known
    std::array<qint64, 11> a;
    a.fill(-1);
    return a;
}();

int g_currentSlot = -1; // the section the page being written began

// The hold on the working file: a lock file beside it, for this editor run.
std::unique_ptr<QLockFile> g_lock;
int g_lockError = 0;

std::string Path(const QString& path) { return QFile::encodeName(path).toStdString(); }

void Line(std::string_view bytes) { platform::FilePrintLine(TempFile.Number, bytes); }

// The shapes' lines go to the working file.
struct FileSink final : WizardShapes::LineSink {
    void Line(std::string_view bytes) override { modWizard::Line(bytes); }
};

// "i is a multiple of k": the truncated quotient equals the exact one. For
// k = 0 that is a division by zero, raised before anything of the level is
// written.
bool IsMultiple(int i, int k) {
    if (k == 0) throw platform::RuntimeError(platform::err::DivisionByZero);
    return i % k == 0;
}

} // namespace

void WriteAuthorHeader(const QString& name, const QString& email) {
    FileSink out;
    WizardShapes::AuthorHeader(out, name, email);
}

void WriteLevelName(const QString& name) {
    LevelName = name.left(8).leftJustified(8, u' ');
    FileSink out;
    WizardShapes::LevelName(out, LevelName);
}

void WriteLevelTable(int16_t numLevels) {
    NumLevels = numLevels;
    FileSink out;
    WizardShapes::LevelTable(out, numLevels);
}

void WriteQuickLevels(int16_t numLevels, const Progress& progress) {
    // Quick levels carry no enemy count of their own: both places hold 0.
    const int16_t q = 0;
    FileSink out;
    WizardShapes::QuickLevelsHead(out);
    for (int i = 1; i <= numLevels; ++i) {
        if (IsMultiple(i, 3))
            WizardShapes::BossLevel(out, WizardShapes::LevelLabel(i), true);
        else
            WizardShapes::QuickPlainLevel(out, WizardShapes::LevelLabel(i), q);
        if (progress) progress(static_cast<int16_t>(i));
    }
    WizardShapes::TrailingRecords(out);
}

void WriteCustomLevels(int16_t numLevels, int16_t numEnemies, int16_t levelsBeforeBoss, const QString& pattern,
                       const Progress& progress) {
    const std::optional<QString> named = WizardShapes::PatternOf(pattern);
    FileSink out;
    for (int i = 1; i <= numLevels; ++i) {
        if (IsMultiple(i, levelsBeforeBoss))
            WizardShapes::BossLevel(out, WizardShapes::LevelLabel(i), false);
        else
            WizardShapes::CustomPlainLevel(out, WizardShapes::LevelLabel(i), numEnemies, named);
        if (progress) progress(static_cast<int16_t>(i));
    }
    WizardShapes::TrailingRecords(out);
    WizardShapes::PatternsInclude(out);
}

void WriteBossData(int16_t phase, int16_t timer, int16_t power) {
    FileSink out;
    WizardShapes::BossData(out, phase, timer, power);
}

void WriteEnemyImage(const Image& image, int16_t strength) {
    FileSink out;
    WizardShapes::EnemyImage(out, image, strength);
}

void WriteBossImages(const Image& left, const Image& right) {
    FileSink out;
    WizardShapes::BossImages(out, left, right);
}

void OpenTempFile() {
    // One that an earlier pass (or an earlier wizard window) left open is
    // closed first, so its number is never lost.
    CloseTempFile();
    TempFile.Number = platform::FreeFile();
    platform::FileOpen(TempFile.Number, Path(TempPath), platform::FileMode::Output);
    g_open = true;
    g_sectionStart.fill(-1);
    g_currentSlot = -1;
}

void CloseTempFile() {
    if (!g_open) return;
    g_open = false;
    platform::FileClose(TempFile.Number);
}

void CommitTempFile() {
    if (!g_open) {
        // Closed by an earlier try whose commit failed: its lines are all
        // in it, and it is synced again now (opened to append nothing).
        if (TempPath.isEmpty() || !QFile::exists(TempPath)) return;
        TempFile.Number = platform::FreeFile();
        platform::FileOpen(TempFile.Number, Path(TempPath), platform::FileMode::Append);
    }
    g_open = false;
    platform::FileCommit(TempFile.Number);
}

bool IsTempFileOpen() { return g_open; }

void FlushTempFile() {
    if (!g_open) throw platform::RuntimeError(platform::err::BadFileNameOrNumber);
    platform::FileFlush(TempFile.Number);
}

bool DeleteTempFile() {
    if (TempPath.isEmpty()) return false;
    // Only a working file this run holds, or one nobody holds (left by an
    // earlier run), is ours to delete; never another wizard's.
    const bool held = HoldsWorkingFile();
    if (!held && LockWorkingFile() != WorkingFileLock::Held) return false;
    const bool removed = QFile::remove(TempPath);
    UnlockWorkingFile();
    return removed;
}

QString WorkingFileLockPath() { return TempPath + QStringLiteral(".lock"); }

bool HoldsWorkingFile() { return g_lock && g_lock->fileName() == WorkingFileLockPath(); }

WorkingFileLock LockWorkingFile() {
    if (HoldsWorkingFile()) return WorkingFileLock::Held;
    UnlockWorkingFile(); // a hold on another program folder's working file
    auto lock = std::make_unique<QLockFile>(WorkingFileLockPath());
    // A wizard may sit on a page for hours: the lock goes stale only when
    // its holder is gone, never by age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        g_lock = std::move(lock);
        g_lockError = 0;
        return WorkingFileLock::Held;
    }
    if (lock->error() == QLockFile::LockFailedError) return WorkingFileLock::Busy;
    // QLockFile does not say why it could not write its file; what matters
    // to the user is whether the folder is there and the disk has room.
    const QString folder = QFileInfo(TempPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        g_lockError = platform::err::PathNotFound;
    else if (lock->error() == QLockFile::PermissionError)
        g_lockError = platform::err::PermissionDenied;
    else if (QStorageInfo storage(folder); storage.isValid() && storage.bytesAvailable() <= 0)
        g_lockError = platform::err::DiskFull;
    else
        g_lockError = platform::err::DeviceIO;
    return WorkingFileLock::Failed;
}

int LockError() { return g_lockError; }

void UnlockWorkingFile() {
    if (!g_lock) return;
    // A lock file already gone (its folder removed) needs no unlocking.
    if (QFile::exists(g_lock->fileName())) g_lock->unlock();
    g_lock.reset();
}

void DropUnfinishedSection() {
    if (g_currentSlot < 0) return;
    const qint64 start = g_sectionStart[static_cast<size_t>(g_currentSlot)];
    if (start < 0) return;
    // Closing drops whatever a failed write left buffered; the file is cut
    // back to where the page began and opened again for the next try.
    if (g_open) {
        g_open = false;
        platform::FileClose(TempFile.Number);
    }
    std::error_code ec;
    std::filesystem::resize_file(Path(TempPath), static_cast<std::uintmax_t>(start), ec);
    if (ec) throw platform::RuntimeError(platform::ErrorFromErrno(ec.value()));
    platform::FileOpen(TempFile.Number, Path(TempPath), platform::FileMode::Append);
    g_open = true;
}

void BeginSection(int page) {
    const size_t slot = static_cast<size_t>(page == 5 ? 4 : page);
    if (slot >= g_sectionStart.size()) return;
    // Until this page's section begins, a failure has nothing of this page
    // to take back, and must not take back the page before it.
    g_currentSlot = -1;
    FlushTempFile();
    // The open file's own length: its path may name something else by now.
    const auto size = static_cast<qint64>(platform::FileLength(TempFile.Number));

    g_currentSlot = static_cast<int>(slot);
    qint64& start = g_sectionStart[slot];
    if (start < 0) {
        start = size;
    } else if (start < size) {
        // Cut the open file back to where this page's section began (never
        // by its path, which a planted link could point elsewhere); the next
        // line lands right after the cut.
        platform::FileTruncate(TempFile.Number, static_cast<uint64_t>(start));
    }
    for (size_t m = slot + 1; m < g_sectionStart.size(); ++m) g_sectionStart[m] = -1;
}

} // namespace vantrel::modWizard
