#pragma once
// File numbers: files opened under a small number that the caller takes from
// FreeFile(), read line by line or written line by line as single-byte text.
// Paths and text are byte strings, passed to the system unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class FileMode { Input, Output, Append };

// The lowest number from 1 to 255 that names no open file; TooManyFiles when
// all are taken. The number stays free until FileOpen() uses it.
int16_t FreeFile();

// Opens `path` under `number`. Input needs an existing, readable file: a
// regular file, a pipe or a device, opened without waiting (a pipe with no
// writer reads as empty); a folder or a socket gives PermissionDenied. Output
// creates or empties it; Append creates it or writes at its end. Errors:
// BadFileNameOrNumber (number outside 1..255, empty path), FileAlreadyOpen
// (number in use), FileNotFound, PathNotFound, PermissionDenied, TooManyFiles.
void FileOpen(int16_t number, const std::string& path, FileMode mode);

// Closes the file; a number that names no open file is ignored.
void FileClose(int16_t number);
void FileCloseAll();
bool FileIsOpen(int16_t number);

// Input files: true when nothing is left to read.
bool FileEof(int16_t number);

// Reads the next line: the bytes up to a CR or CR LF, which ends the line and
// is dropped. A LF that does not follow a CR is an ordinary byte. Reading at
// the end of the file fails with the error 62 ("Input past end of file").
std::string FileLineInput(int16_t number);

// The same as FileEof() then FileLineInput() in one step, into a buffer the
// caller keeps: false (and nothing read) at the end of the file.
bool FileReadLine(int16_t number, std::string& line);

// Input files: reads up to `size` bytes as they are (no line handling) into
// `buffer`; gives how many, 0 only at the end of the file. A read the system
// refuses gives DeviceIO. For reading a whole file in large blocks.
std::size_t FileReadBytes(int16_t number, char* buffer, std::size_t size);

// Input files: the length in bytes of a regular file; -1 for a pipe or a
// device, whose length is known only once it ends.
int64_t FileInputLength(int16_t number);

// Output and Append files: writes `bytes` followed by CR LF. Writes are
// buffered; a failure shows here or at the latest in FileFlush().
void FilePrintLine(int16_t number, std::string_view bytes);

// Pushes buffered output to the system; fails with the write's error.
void FileFlush(int16_t number);

} // namespace platform
