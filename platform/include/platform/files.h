#pragma once
// File numbers: files opened under a small number that the caller takes from
// FreeFile(), read line by line or written line by line as single-byte text.
// Paths and text are byte strings, passed to the system unchanged.
#include "platform/api.h"
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class FileMode { Input, Output, Append };

// The lowest number from 1 to 255 that names no open file; TooManyFiles when
// all are taken. The number stays free until FileOpen() uses it.
KPLATFORM_API int16_t FreeFile();

// Opens `path` under `number`. Input needs an existing, readable regular file
// (a folder gives PermissionDenied); Output creates or empties it; Append
// creates it or writes at its end. Errors: BadFileNameOrNumber (number outside
// 1..255, empty path), FileAlreadyOpen (number in use), FileNotFound,
// PathNotFound, PermissionDenied, TooManyFiles.
KPLATFORM_API void FileOpen(int16_t number, const std::string& path, FileMode mode);

// Closes the file; a number that names no open file is ignored.
KPLATFORM_API void FileClose(int16_t number);
KPLATFORM_API void FileCloseAll();
KPLATFORM_API bool FileIsOpen(int16_t number);

// Input files: true when nothing is left to read.
KPLATFORM_API bool FileEof(int16_t number);

// Reads the next line: the bytes up to a CR or CR LF, which ends the line and
// is dropped. A LF that does not follow a CR is an ordinary byte. Reading at
// the end of the file fails with the error 62 ("Input past end of file").
KPLATFORM_API std::string FileLineInput(int16_t number);

// The same as FileEof() then FileLineInput() in one step, into a buffer the
// caller keeps: false (and nothing read) at the end of the file.
KPLATFORM_API bool FileReadLine(int16_t number, std::string& line);

// Output and Append files: writes `bytes` followed by CR LF. Writes are
// buffered; a failure shows here or at the latest in FileFlush().
KPLATFORM_API void FilePrintLine(int16_t number, std::string_view bytes);

// Pushes buffered output to the system; fails with the write's error.
KPLATFORM_API void FileFlush(int16_t number);

} // namespace platform
