// The file numbers' table, one for both systems: numbers 1 to 255, each
// naming one open stream, with the lock every file-number function holds.
// filetable.cpp also has the functions that only look numbers up or free
// them (FreeFile, FileClose, FileCloseAll, FileIsOpen); each system's
// files.cpp opens, reads and writes the files.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace platform::filetable {

constexpr int kMaxFiles = 255;

struct OpenFile {
    std::FILE* fp = nullptr;
    FileMode mode = FileMode::Input;
    // Until a line or end-of-file test has been read through the stream's
    // buffer, block reads may go straight to the system.
    bool buffered = false;
};

// The table's lock.
std::mutex& Mutex();

// The entry of `number`, open or not: BadFileNameOrNumber outside 1..255.
OpenFile& Slot(int16_t number);

// The entry of an open file: BadFileNameOrNumber when `number` names none.
OpenFile& OpenSlot(int16_t number);

} // namespace platform::filetable
