#pragma once
// The fault-injection seam (platform/faults.h) under SQLite: a VFS that
// passes every file operation of the system's own VFS through, after the
// seam's checkpoint for its kind:
//   Open   a file opened to read and write (the store, its log, a journal)
//   Write  each write, and each cut of a file's length
//   Flush  each sync to the disk
//   Close  each close of a file opened to read and write
// An injected failure is the SQLite result the real one gives (SQLITE_FULL
// for a full disk, SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, SQLITE_CANTOPEN,
// ...), with errno set to it, so sqlite3_system_errno() tells it as well.
//
// The registry opens its store through it only while the seam is armed
// (faults::Armed()): a program that plans no faults never passes through it.

namespace platform::faults {

// The VFS's name for sqlite3_open_v2(); registered on first use.
const char* SqliteVfs();

} // namespace platform::faults
