/*
 * Keeps one table of open streams indexed directly by file numbers 1 to kMaxFiles, with slot 0
 * left empty so a number needs no offset. Slot and OpenSlot check a number and return its entry
 * without locking, so their callers hold Mutex themselves, while FreeFile, FileClose, FileCloseAll
 * and FileIsOpen take the lock on their own. A slot counts as free whenever its fp is null.
 */
#include "filetable.h"

#include "platform/error.h"

#include <array>

namespace platform {
namespace filetable {
namespace {

std::array<OpenFile, kMaxFiles + 1> g_files; // index 0 unused

} // namespace

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

OpenFile& Slot(int16_t number) {
    // A number such as 0 or 256 raises BadFileNameOrNumber here instead of indexing past the
    // table.
    if (number < 1 || number > kMaxFiles) throw RuntimeError(err::BadFileNameOrNumber);
    return g_files[static_cast<size_t>(number)];
}

OpenFile& OpenSlot(int16_t number) {
    OpenFile& f = Slot(number);
    if (!f.fp) throw RuntimeError(err::BadFileNameOrNumber);
    return f;
}

} // namespace filetable

using filetable::g_files;
using filetable::kMaxFiles;
using filetable::OpenFile;

int16_t FreeFile() {
    std::lock_guard lock(filetable::Mutex());
    // Scanning upward returns the lowest free number, so after closing 3 with 1 to 5 open, 3 is
    // handed out next.
    for (int i = 1; i <= kMaxFiles; ++i)
        if (!g_files[static_cast<size_t>(i)].fp) return static_cast<int16_t>(i);
    throw RuntimeError(err::TooManyFiles);
}

void FileClose(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    // Unlike Slot, an out-of-range number is ignored here rather than raising an error.
    if (number < 1 || number > kMaxFiles) return;
    OpenFile& f = g_files[static_cast<size_t>(number)];
    if (f.fp) std::fclose(f.fp);
    // Resetting the whole entry also clears mode and buffered for the next file opened in this
    // slot.
    f = OpenFile{};
}

void FileCloseAll() {
    std::lock_guard lock(filetable::Mutex());
    for (auto& f : g_files) {
        if (f.fp) std::fclose(f.fp);
        f = OpenFile{};
    }
}

bool FileIsOpen(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    return number >= 1 && number <= kMaxFiles && g_files[static_cast<size_t>(number)].fp;
}

} // namespace platform
