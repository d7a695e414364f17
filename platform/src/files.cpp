#include "platform/files.h"

#include "platform/error.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kMaxFiles = 255;

struct OpenFile {
    std::FILE* fp = nullptr;
    FileMode mode = FileMode::Input;
    // Until a line or end-of-file test has been read through the stream's
    // buffer, block reads go straight to the system.
    bool buffered = false;
};

std::mutex g_mutex;
std::array<OpenFile, kMaxFiles + 1> g_files; // index 0 unused

OpenFile& Slot(int16_t number) {
    if (number < 1 || number > kMaxFiles) throw RuntimeError(err::BadFileNameOrNumber);
    return g_files[static_cast<size_t>(number)];
}

OpenFile& OpenSlot(int16_t number) {
    OpenFile& f = Slot(number);
    if (!f.fp) throw RuntimeError(err::BadFileNameOrNumber);
    return f;
}

// ENOENT means "file not found" only when the folder exists; otherwise the
// path is what is missing.
int OpenError(int e, const std::string& path) {
    if (e != ENOENT) return ErrorFromErrno(e);
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return err::FileNotFound;
    struct stat st{};
    std::string dir = path.substr(0, slash);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err::PathNotFound;
    return err::FileNotFound;
}

// Opens a file for reading without waiting: a pipe with no writer (or a
// device that waits for a line) would otherwise hold the open for ever.
// Reads wait for data again afterwards, as reading a file does. A folder or a
// socket cannot be read.
std::FILE* OpenInput(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        throw RuntimeError(e == ENXIO || e == EOPNOTSUPP ? err::PermissionDenied : OpenError(e, path));
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode)) {
        ::close(fd);
        throw RuntimeError(err::PermissionDenied);
    }
    if (!S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, 0);
    std::FILE* fp = ::fdopen(fd, "rb");
    if (!fp) {
        int e = errno;
        ::close(fd);
        throw RuntimeError(ErrorFromErrno(e));
    }
    return fp;
}

} // namespace

int16_t FreeFile() {
    std::lock_guard lock(g_mutex);
    for (int i = 1; i <= kMaxFiles; ++i)
        if (!g_files[static_cast<size_t>(i)].fp) return static_cast<int16_t>(i);
    throw RuntimeError(err::TooManyFiles);
}

void FileOpen(int16_t number, const std::string& path, FileMode mode) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = Slot(number);
    if (f.fp) throw RuntimeError(err::FileAlreadyOpen);
    if (path.empty() || path.find('\0') != std::string::npos)
        throw RuntimeError(err::BadFileNameOrNumber);
    std::FILE* fp = nullptr;
    if (mode == FileMode::Input) {
        fp = OpenInput(path);
    } else {
        errno = 0;
        fp = std::fopen(path.c_str(), mode == FileMode::Output ? "wb" : "ab");
        if (!fp) throw RuntimeError(OpenError(errno, path));
    }
    f.fp = fp;
    f.mode = mode;
}

void FileClose(int16_t number) {
    std::lock_guard lock(g_mutex);
    if (number < 1 || number > kMaxFiles) return;
    OpenFile& f = g_files[static_cast<size_t>(number)];
    if (f.fp) std::fclose(f.fp);
    f = OpenFile{};
}

void FileCloseAll() {
    std::lock_guard lock(g_mutex);
    for (auto& f : g_files) {
        if (f.fp) std::fclose(f.fp);
        f = OpenFile{};
    }
}

bool FileIsOpen(int16_t number) {
    std::lock_guard lock(g_mutex);
    return number >= 1 && number <= kMaxFiles && g_files[static_cast<size_t>(number)].fp;
}

bool FileEof(int16_t number) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) return true;
    f.buffered = true;
    int c = std::getc(f.fp);
    if (c == EOF) return true;
    std::ungetc(c, f.fp);
    return false;
}

std::string FileLineInput(int16_t number) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    f.buffered = true;
    std::string line;
    int c = getc_unlocked(f.fp);
    if (c == EOF) throw RuntimeError(62);
    while (c != EOF && c != '\r') {
        line.push_back(static_cast<char>(c));
        c = getc_unlocked(f.fp);
    }
    if (c == '\r') {
        int next = getc_unlocked(f.fp);
        if (next != '\n' && next != EOF) std::ungetc(next, f.fp);
    }
    if (std::ferror(f.fp)) throw RuntimeError(err::DeviceIO);
    return line;
}

bool FileReadLine(int16_t number, std::string& line) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    f.buffered = true;
    line.clear();
    int c = getc_unlocked(f.fp);
    if (c == EOF) {
        if (std::ferror(f.fp)) throw RuntimeError(err::DeviceIO);
        return false;
    }
    while (c != EOF && c != '\r') {
        line.push_back(static_cast<char>(c));
        c = getc_unlocked(f.fp);
    }
    if (c == '\r') { // a CR LF pair ends the line as one
        int next = getc_unlocked(f.fp);
        if (next != '\n' && next != EOF) std::ungetc(next, f.fp);
    }
    if (std::ferror(f.fp)) throw RuntimeError(err::DeviceIO);
    return true;
}

std::size_t FileReadBytes(int16_t number, char* buffer, std::size_t size) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    if (size == 0) return 0;
    if (f.buffered) {
        size_t n = std::fread(buffer, 1, size, f.fp);
        if (n == 0 && std::ferror(f.fp)) throw RuntimeError(err::DeviceIO);
        return n;
    }
    while (true) {
        ssize_t n = ::read(::fileno(f.fp), buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw RuntimeError(err::DeviceIO);
    }
}

int64_t FileInputLength(int16_t number) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    struct stat st{};
    if (::fstat(::fileno(f.fp), &st) != 0) throw RuntimeError(err::DeviceIO);
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

void FilePrintLine(int16_t number, std::string_view bytes) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = OpenSlot(number);
    if (f.mode == FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.fp) != bytes.size() ||
        std::fwrite("\r\n", 1, 2, f.fp) != 2)
        throw RuntimeError(ErrorFromErrno(errno));
}

void FileFlush(int16_t number) {
    std::lock_guard lock(g_mutex);
    OpenFile& f = OpenSlot(number);
    errno = 0;
    if (std::fflush(f.fp) != 0 || std::ferror(f.fp)) throw RuntimeError(ErrorFromErrno(errno));
}

} // namespace platform
