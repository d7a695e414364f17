// File numbers on Windows: the same rules as on Linux (platform/files.h)
// over the system's file handles. Paths come as UTF-8 and are opened as
// the system's wide names; contents are bytes, read line by line.
#include "platform/files.h"

#include "../filetable.h"
#include "platform/error.h"

#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {
namespace {

using filetable::OpenFile;
using filetable::OpenSlot;
using filetable::Slot;

int ErrorFromSystem(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND: return err::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY: return err::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return err::TooManyFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return err::PermissionDenied;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME: return err::BadFileNameOrNumber;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return err::DiskFull;
    default: return err::DeviceIO;
    }
}

std::wstring WidePath(const std::string& utf8) {
    int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) throw RuntimeError(err::BadFileNameOrNumber);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

bool ReadLineFrom(std::FILE* fp, std::string& line) {
    line.clear();
    int c = std::getc(fp);
    if (c == EOF) {
        if (std::ferror(fp)) throw RuntimeError(err::DeviceIO);
        return false;
    }
    while (c != EOF && c != '\r') {
        line.push_back(static_cast<char>(c));
        c = std::getc(fp);
    }
    if (c == '\r') { // a CR LF pair ends the line as one
        int next = std::getc(fp);
        if (next != '\n' && next != EOF) std::ungetc(next, fp);
    }
    if (std::ferror(fp)) throw RuntimeError(err::DeviceIO);
    return true;
}

} // namespace

void FileOpen(int16_t number, const std::string& path, FileMode mode) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = Slot(number);
    if (f.fp) throw RuntimeError(err::FileAlreadyOpen);
    if (path.empty() || path.find('\0') != std::string::npos) throw RuntimeError(err::BadFileNameOrNumber);
    const std::wstring wide = WidePath(path);
    const DWORD access = mode == FileMode::Input    ? GENERIC_READ
                         : mode == FileMode::Output ? GENERIC_WRITE
                                                    : FILE_APPEND_DATA;
    const DWORD how = mode == FileMode::Input ? OPEN_EXISTING : mode == FileMode::Output ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE h = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, how,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw RuntimeError(ErrorFromSystem(::GetLastError()));
    // Devices (CON, NUL, COM1, pipes) are no files: refused before anything
    // can wait on them.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        throw RuntimeError(err::BadFileNameOrNumber);
    }
    const int flags =
        (mode == FileMode::Input ? _O_RDONLY : _O_WRONLY | (mode == FileMode::Append ? _O_APPEND : 0)) | _O_BINARY;
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        ::CloseHandle(h);
        throw RuntimeError(err::TooManyFiles);
    }
    std::FILE* fp = ::_fdopen(fd, mode == FileMode::Input ? "rb" : "ab");
    if (!fp) {
        ::_close(fd);
        throw RuntimeError(err::TooManyFiles);
    }
    f.fp = fp;
    f.mode = mode;
}

bool FileEof(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) return true;
    int c = std::getc(f.fp);
    if (c == EOF) return true;
    std::ungetc(c, f.fp);
    return false;
}

std::string FileLineInput(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    std::string line;
    if (!ReadLineFrom(f.fp, line)) throw RuntimeError(err::InputPastEndOfFile);
    return line;
}

bool FileReadLine(int16_t number, std::string& line) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    return ReadLineFrom(f.fp, line);
}

std::size_t FileReadBytes(int16_t number, char* buffer, std::size_t size) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    if (size == 0) return 0;
    // Through the same stream as the line reads, so both may be mixed.
    const std::size_t n = std::fread(buffer, 1, size, f.fp);
    if (n == 0 && std::ferror(f.fp)) throw RuntimeError(err::DeviceIO);
    return n;
}

int64_t FileInputLength(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    // Only disk files are ever opened here, so the length is always known.
    const long long length = ::_filelengthi64(::_fileno(f.fp));
    if (length < 0) throw RuntimeError(err::DeviceIO);
    return length;
}

void FilePrintLine(int16_t number, std::string_view bytes) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode == FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.fp) != bytes.size() || std::fwrite("\r\n", 1, 2, f.fp) != 2)
        throw RuntimeError(err::DeviceIO);
}

void FileFlush(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (std::fflush(f.fp) != 0 || std::ferror(f.fp)) throw RuntimeError(err::DeviceIO);
}

} // namespace platform
