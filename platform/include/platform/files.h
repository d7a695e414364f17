#pragma once
// File numbers: files opened under a small number that the caller takes from
// FreeFile(), read line by line or written line by line as single-byte text.
// Paths and text are byte strings, passed to the system unchanged.
//
// Every writing operation passes a checkpoint of the fault-injection seam
// (platform/faults.h), so tests can make any of them fail.
#include "platform/api.h"

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileMode { Input, Output, Append };

// The lowest number from 1 to 255 that names no open file; TooManyFiles when
// all are taken. The number stays free until FileOpen() uses it.
KPLATFORM_API int16_t FreeFile();

// Opens `path` under `number`. Input needs an existing, readable file: a
// regular file, a pipe or a device, opened without waiting (a pipe with no
// writer reads as empty); a folder or a socket gives PermissionDenied. Output
// creates or empties it; Append creates it or writes at its end. Errors:
// BadFileNameOrNumber (number outside 1..255, empty path), FileAlreadyOpen
// (number in use), FileNotFound, PathNotFound, PermissionDenied, TooManyFiles.
//
// Writing never follows a link out of the folder: Output does not follow a
// symbolic link at `path` but puts a new, empty file in its place (written
// beside it and renamed over it), and so it does with a file that has other
// names (a hard link); Append refuses a symbolic link with PermissionDenied.
// Whatever a planted link points to is never written.
KPLATFORM_API void FileOpen(int16_t number, const std::string& path, FileMode mode);

// Closes the file; a number that names no open file is ignored. Reports
// nothing: writers that must know that their file is whole end with
// FileCommit().
KPLATFORM_API void FileClose(int16_t number);

// Output and Append files: pushes buffered output to the system, has it
// written to the disk and closes the file, failing with the first error of
// the three (a full disk shows here at the latest). The number is free
// afterwards either way. Input files are only closed.
KPLATFORM_API void FileCommit(int16_t number);

// The same without waiting for the disk: pushes buffered output to the
// system and closes the file, failing with the first error of the two. For a
// file that is read back at once and made anew whenever it is needed (a
// build script): the system then holds every byte, and readers get them
// all, whether or not they have reached the disk yet. Passes the seam's
// Flush and Close checkpoints as FileCommit does.
KPLATFORM_API void FileCloseChecked(int16_t number);
KPLATFORM_API void FileCloseAll();
KPLATFORM_API bool FileIsOpen(int16_t number);

// Input files: true when nothing is left to read.
KPLATFORM_API bool FileEof(int16_t number);

// Reads the next line: the bytes up to a CR or CR LF, which ends the line and
// is dropped. A LF that does not follow a CR is an ordinary byte. Reading at
// the end of the file fails with err::InputPastEndOfFile (62, "Input past end
// of file").
KPLATFORM_API std::string FileLineInput(int16_t number);

// The same as FileEof() then FileLineInput() in one step, into a buffer the
// caller keeps: false (and nothing read) at the end of the file.
KPLATFORM_API bool FileReadLine(int16_t number, std::string& line);

// Input files: reads up to `size` bytes as they are (no line handling) into
// `buffer`; gives how many, 0 only at the end of the file. A read the system
// refuses gives DeviceIO. For reading a whole file in large blocks.
KPLATFORM_API std::size_t FileReadBytes(int16_t number, char* buffer, std::size_t size);

// Input files: the length in bytes of a regular file; -1 for a pipe or a
// device, whose length is known only once it ends.
KPLATFORM_API int64_t FileInputLength(int16_t number);

// Output and Append files: writes `bytes` followed by CR LF. Writes are
// buffered; a failure shows here or at the latest in FileFlush().
KPLATFORM_API void FilePrintLine(int16_t number, std::string_view bytes);

// Pushes buffered output to the system; fails with the write's error.
KPLATFORM_API void FileFlush(int16_t number);

// The open file's length in bytes, buffered output included.
KPLATFORM_API uint64_t FileLength(int16_t number);

// Output and Append files: cuts the file back to `length` bytes (buffered
// output is pushed first); the next line is written at the new end. Works on
// the open file, never on whatever its path names now.
KPLATFORM_API void FileTruncate(int16_t number, uint64_t length);

// Renames `from` to `to`, replacing a file at `to`. A symbolic link at
// either end is itself renamed or replaced, never followed. Errors as for
// FileOpen.
KPLATFORM_API void RenameFile(const std::string& from, const std::string& to);

// Copies the regular file `from` to `to`, replacing a file of that name:
// the bytes go to a new file beside `to`, which is synced to the disk,
// checked to hold exactly the bytes of `from`, closed, and only then
// renamed over `to`. So `to` is either as it was or the whole copy, and a
// symbolic link at `to` is replaced, never followed. On any failure (a full
// disk, a write the system refused, a short copy) the new file is removed
// and a RuntimeError tells why: DiskFull, DeviceIO, PermissionDenied,
// PathNotFound (no folder for `to`), FileNotFound (no `from`).
KPLATFORM_API void CopyFileReplacing(const std::string& from, const std::string& to);

// Several copies at once, as the programs of one compile are collected: each
// is made, checked and put in place exactly as CopyFileReplacing does it and
// succeeds or fails on its own, but the syncs, checks and renames of all run
// side by side, so the disk commits the new files together instead of one
// after another. The new files are written in the order given, and the
// fault seam's checkpoints are passed in that order too: the open and the
// writes of each copy, then each copy's sync, close and rename. Per copy, in
// the order given: nothing when it is in place, else why not (the errors of
// CopyFileReplacing).
struct FileCopy {
    std::string from, to;
};
KPLATFORM_API std::vector<std::optional<RuntimeError>> CopyFilesReplacing(const std::vector<FileCopy>& copies);

// Writes `bytes` as the whole new content of the file `path`, in the same
// safe way: to a new file beside `path`, which is synced to the disk, checked
// to hold exactly `bytes`, closed, and only then renamed over `path`. An
// existing regular file at `path` lends the new one its permissions. So
// `path` is either as it was or the whole new content, and a symbolic link at
// `path` is replaced, never written through. On any failure the new file is
// removed and a RuntimeError tells why: DiskFull, DeviceIO (also for a short
// write), PermissionDenied, PathNotFound (no folder for `path`).
KPLATFORM_API void WriteFileReplacing(const std::string& path, std::string_view bytes);

// ---- the files an author opens and saves (Linux; the editor's) ----

// What a path names, following symbolic links. Asking never opens it, so
// it never waits, whatever the path names.
enum class FileKind { Missing, Regular, Folder, Pipe, CharacterDevice, BlockDevice, Socket, Other, Unreachable };
KPLATFORM_API FileKind KindOfPath(const std::string& path);
// "a folder", "a pipe (FIFO)", "a device", "a socket", ...: what a message
// says the path names.
KPLATFORM_API const char* DescribeKind(FileKind kind);

// What identifies a file's content on disk without reading it: a change of
// any of these means that someone wrote, replaced or removed it.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0, changedNs = 0; // modification and status-change times
    bool operator==(const FileStamp&) const = default;
};
KPLATFORM_API FileStamp StampOfPath(const std::string& path);

// Opens a regular file for reading. Anything else is refused before it is
// opened (a pipe, a device, a folder or a socket is never opened at all, so
// nothing waits on it or wakes it), and the file opened is checked again.
// The descriptor (closed on exec; the caller closes it), its stamp and size;
// or fd -1 with `kind` (what the path names) and `error` (the errno value).
struct OpenedFile {
    int fd = -1;
    FileKind kind = FileKind::Missing;
    int error = 0;
    FileStamp stamp;
};
KPLATFORM_API OpenedFile OpenRegularFile(const std::string& path);

// Whether a new file put in the place of the regular file at `path` can
// keep its owner and group: the process may give files away (it runs as
// root), or the file is the process's own and its group one of the
// process's groups. True when there is no such file. `owner` and `group`
// get the file's.
KPLATFORM_API bool CanKeepOwner(const std::string& path, uint32_t* owner = nullptr, uint32_t* group = nullptr);

// Whether the regular file at `path` is read-only: no one may write it
// (its permissions have no write bit, which holds for root too, as editors
// take it), or this process may not (by its permissions, or a read-only
// file system). A new file put in its place would change what was meant to
// stay, so the editor asks before and scripts refuse. False when there is no
// such file.
KPLATFORM_API bool IsReadOnlyFile(const std::string& path);

// WriteFileReplacing for a file the author keeps: the new file also takes
// the old one's owner and group, as far as the process may give them (see
// CanKeepOwner; a change it may not make is left out, never an error).
// `path` should name the file itself: a symbolic link there is replaced as
// WriteFileReplacing replaces it, so callers that write through an
// author's own link pass the file it names.
KPLATFORM_API void WriteFileReplacingKeepingOwner(const std::string& path, std::string_view bytes);

} // namespace platform
