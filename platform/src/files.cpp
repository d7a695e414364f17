#include "platform/files.h"

#include "filetable.h"
#include "platform/error.h"
#include "platform/faults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using filetable::OpenFile;
using filetable::OpenSlot;
using filetable::Slot;

// ENOENT means "file not found" only when the folder exists; otherwise the
// path is what is missing.
int OpenError(int e, const std::string& path) {
    if (e != ENOENT) return ErrorFromErrno(e);
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return err::FileNotFound;
    struct stat st {};
    std::string dir = path.substr(0, slash);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err::PathNotFound;
    return err::FileNotFound;
}

using faults::Op;

// The seam's checkpoint: a planned failure is raised as the real one would be.
void Checkpoint(Op op) {
    if (const int e = faults::Check(op)) {
        errno = e;
        throw RuntimeError(ErrorFromErrno(e));
    }
}

// A name for a new file beside `path` that no one else picks: the process,
// a counter and a random part.
std::string SiblingName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Short enough for any name the folder holds.
    return folder + "." + name.substr(0, 160) + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
           "-" + std::to_string(random() % 1000000) + ".new";
}

// Creates a new, empty file beside `path` for writing; its name goes to
// `created`. -1 with errno set when it cannot.
int CreateSibling(const std::string& path, std::string& created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = SiblingName(path);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Puts a new, empty file in the place of whatever `path` names (a symbolic
// link, a file with other names), without writing to it: the new file is
// made beside it and renamed over it. The new file's descriptor.
int ReplaceWithNewFile(const std::string& path) {
    std::string created;
    const int fd = CreateSibling(path, created);
    if (fd < 0) throw RuntimeError(OpenError(errno, path));
    if (::rename(created.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(created.c_str());
        throw RuntimeError(ErrorFromErrno(e));
    }
    return fd;
}

// Opens `path` for Output (emptied) or Append, never through a symbolic
// link at `path` and never into a file that has other names.
int OpenForWriting(const std::string& path, FileMode mode) {
    const bool append = mode == FileMode::Append;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        const bool link = e == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (!link) throw RuntimeError(OpenError(e, path));
        // Appending would mean writing where the link leads.
        if (append) throw RuntimeError(err::PermissionDenied);
        return ReplaceWithNewFile(path);
    }
    if (append) return fd;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_nlink > 1) {
            ::close(fd);
            return ReplaceWithNewFile(path);
        }
        if (::ftruncate(fd, 0) != 0) {
            const int e = errno;
            ::close(fd);
            throw RuntimeError(ErrorFromErrno(e));
        }
    }
    return fd;
}

// Writes all of `size` bytes, or gives the errno value that stopped it.
int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        if (const int e = faults::Check(Op::Write)) return e;
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Has the file's data written to the disk; file systems that cannot sync
// (EINVAL) have nothing more to give. The errno value of a failure, or 0.
int SyncToDiskUnchecked(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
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
    struct stat st {};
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

void FileOpen(int16_t number, const std::string& path, FileMode mode) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = Slot(number);
    if (f.fp) throw RuntimeError(err::FileAlreadyOpen);
    if (path.empty() || path.find('\0') != std::string::npos) throw RuntimeError(err::BadFileNameOrNumber);
    std::FILE* fp = nullptr;
    if (mode == FileMode::Input) {
        fp = OpenInput(path);
    } else {
        Checkpoint(Op::Open);
        const int fd = OpenForWriting(path, mode);
        fp = ::fdopen(fd, mode == FileMode::Output ? "wb" : "ab");
        if (!fp) {
            const int e = errno;
            ::close(fd);
            throw RuntimeError(ErrorFromErrno(e));
        }
    }
    f.fp = fp;
    f.mode = mode;
}

namespace {

// FileCommit, and with `sync` off FileCloseChecked.
void CommitFile(int16_t number, bool sync) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    std::FILE* fp = f.fp;
    const bool output = f.mode != FileMode::Input;
    f = OpenFile{};
    int error = 0;
    if (output) {
        if (const int e = faults::Check(Op::Flush)) {
            error = e;
        } else {
            errno = 0;
            if (std::fflush(fp) != 0 || std::ferror(fp))
                error = errno ? errno : EIO;
            else if (sync)
                error = SyncToDiskUnchecked(::fileno(fp));
        }
    }
    const int injected = output ? faults::Check(Op::Close) : 0;
    errno = 0;
    if (std::fclose(fp) != 0 && error == 0 && output) error = errno ? errno : EIO;
    if (error == 0) error = injected;
    if (error != 0) throw RuntimeError(ErrorFromErrno(error));
}

} // namespace

void FileCommit(int16_t number) { CommitFile(number, true); }

void FileCloseChecked(int16_t number) { CommitFile(number, false); }

bool FileEof(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) return true;
    f.buffered = true;
    int c = std::getc(f.fp);
    if (c == EOF) return true;
    std::ungetc(c, f.fp);
    return false;
}

std::string FileLineInput(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    f.buffered = true;
    std::string line;
    int c = getc_unlocked(f.fp);
    if (c == EOF) throw RuntimeError(err::InputPastEndOfFile);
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
    std::lock_guard lock(filetable::Mutex());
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
    std::lock_guard lock(filetable::Mutex());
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
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    struct stat st {};
    if (::fstat(::fileno(f.fp), &st) != 0) throw RuntimeError(err::DeviceIO);
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

void FilePrintLine(int16_t number, std::string_view bytes) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode == FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    Checkpoint(Op::Write);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.fp) != bytes.size() || std::fwrite("\r\n", 1, 2, f.fp) != 2)
        throw RuntimeError(ErrorFromErrno(errno));
}

void FileFlush(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode != FileMode::Input) Checkpoint(Op::Flush);
    errno = 0;
    if (std::fflush(f.fp) != 0 || std::ferror(f.fp)) throw RuntimeError(ErrorFromErrno(errno));
}

uint64_t FileLength(int16_t number) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    errno = 0;
    if (f.mode != FileMode::Input && (std::fflush(f.fp) != 0 || std::ferror(f.fp)))
        throw RuntimeError(ErrorFromErrno(errno));
    struct stat st {};
    if (::fstat(::fileno(f.fp), &st) != 0) throw RuntimeError(ErrorFromErrno(errno));
    return static_cast<uint64_t>(st.st_size);
}

void FileTruncate(int16_t number, uint64_t length) {
    std::lock_guard lock(filetable::Mutex());
    OpenFile& f = OpenSlot(number);
    if (f.mode == FileMode::Input) throw RuntimeError(err::BadFileNameOrNumber);
    errno = 0;
    if (std::fflush(f.fp) != 0 || std::ferror(f.fp)) throw RuntimeError(ErrorFromErrno(errno));
    if (::ftruncate(::fileno(f.fp), static_cast<off_t>(length)) != 0 || std::fseek(f.fp, 0, SEEK_END) != 0)
        throw RuntimeError(ErrorFromErrno(errno));
}

void RenameFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) throw RuntimeError(err::BadFileNameOrNumber);
    Checkpoint(Op::Rename);
    if (::rename(from.c_str(), to.c_str()) != 0) throw RuntimeError(OpenError(errno, from));
}

namespace {

// A file being replaced: its new content goes to a new file `created` beside
// `to` (open as `out`), which is then synced to the disk, checked to hold
// `expected` bytes, closed, and only then renamed over `to`.
struct Replacement {
    std::string to;
    std::string created;
    int out = -1;
    uint64_t expected = 0;
    int error = 0;           // the errno value that stopped it
    bool shortWrite = false; // the new file does not hold `expected` bytes
    const char* shortText = "";
    std::optional<RuntimeError> refused; // stopped before a new file was made
};

// Makes the new file beside `r.to` behind the seam's Open checkpoint.
void CreateReplacement(Replacement& r) {
    r.error = faults::Check(Op::Open);
    if (r.error != 0) return;
    r.out = CreateSibling(r.to, r.created);
    if (r.out < 0) r.error = errno;
}

// The start of a copy: the bytes of `from` in the new file.
Replacement StartCopy(const std::string& from, const std::string& to) {
    Replacement r;
    r.to = to;
    r.shortText = "Device I/O error: the copy does not hold every byte of the file";
    if (from.empty() || to.empty()) {
        r.refused = RuntimeError(err::BadFileNameOrNumber);
        return r;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        r.refused = RuntimeError(OpenError(errno, from));
        return r;
    }
    struct stat source {};
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        ::close(in);
        r.refused = RuntimeError(S_ISDIR(source.st_mode) ? err::PermissionDenied : err::FileNotFound);
        return r;
    }
    CreateReplacement(r);
    uint64_t copied = 0;
    if (r.error == 0) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                r.error = errno;
                break;
            }
            if (n == 0) break;
            if ((r.error = WriteAll(r.out, buffer, static_cast<size_t>(n))) != 0) break;
            copied += static_cast<uint64_t>(n);
        }
    }
    ::close(in);
    // A source that changed size while it was read is no whole copy either.
    r.expected = copied == static_cast<uint64_t>(source.st_size) ? copied : ~uint64_t{0};
    return r;
}

// The end of a replacement once the bytes are written (or an error stopped
// them): syncs the new file, checks that it holds every byte, closes it and
// renames it over `to`; on any failure removes it. `check` is the seam's
// checkpoint, passed at each step as the real operation would be.
template <typename Check>
void FinishReplacement(Replacement& r, Check check) {
    if (r.out >= 0 && r.error == 0) {
        r.error = check(Op::Flush);
        if (r.error == 0) r.error = SyncToDiskUnchecked(r.out);
    }
    if (r.out >= 0 && r.error == 0) {
        // What the file system holds now must be every byte.
        struct stat written {};
        if (::fstat(r.out, &written) != 0)
            r.error = errno;
        else if (static_cast<uint64_t>(written.st_size) != r.expected)
            r.shortWrite = true;
    }
    if (r.out >= 0) {
        const int injected = check(Op::Close);
        if (::close(r.out) != 0 && r.error == 0) r.error = errno;
        if (r.error == 0) r.error = injected;
        r.out = -1;
    }
    if (r.error == 0 && !r.shortWrite) {
        r.error = check(Op::Rename);
        if (r.error == 0 && ::rename(r.created.c_str(), r.to.c_str()) != 0) r.error = errno;
    }
    if (r.error == 0 && !r.shortWrite) return;
    if (!r.created.empty()) ::unlink(r.created.c_str());
}

bool Replaced(const Replacement& r) { return !r.refused && r.error == 0 && !r.shortWrite; }

RuntimeError ReplacementError(const Replacement& r) {
    if (r.refused) return *r.refused;
    if (r.shortWrite) return RuntimeError(err::DeviceIO, r.shortText);
    // No folder to put the file in: the path is what is missing.
    return RuntimeError(r.error == ENOENT ? err::PathNotFound : ErrorFromErrno(r.error));
}

// The seam's answers for the rest of a replacement, asked in advance in the
// order FinishReplacement passes the checkpoints when every real step
// succeeds. A replacement that stops at a real failure may leave an answer
// unused.
struct PlannedFaults {
    int flush = 0, close = 0, rename = 0;
    int operator()(Op op) const { return op == Op::Flush ? flush : op == Op::Close ? close : rename; }
};

PlannedFaults PlanFinish(const Replacement& r) {
    PlannedFaults f;
    if (r.out >= 0 && r.error == 0) f.flush = faults::Check(Op::Flush);
    if (r.out >= 0) f.close = faults::Check(Op::Close);
    if (r.error == 0 && f.flush == 0 && f.close == 0) f.rename = faults::Check(Op::Rename);
    return f;
}

// Runs job(0) ... job(count - 1) at once, each on a thread of its own (the
// first on the caller's), and waits for all. A job whose thread cannot be
// started runs on the caller's thread afterwards.
void SideBySide(size_t count, const std::function<void(size_t)>& job) {
    std::vector<std::thread> threads;
    std::vector<size_t> left;
    for (size_t i = 1; i < count; ++i) {
        try {
            threads.emplace_back(job, i);
        } catch (const std::system_error&) {
            left.push_back(i);
        }
    }
    if (count > 0) job(0);
    for (size_t i : left) job(i);
    for (std::thread& t : threads) t.join();
}

} // namespace

void CopyFileReplacing(const std::string& from, const std::string& to) {
    Replacement r = StartCopy(from, to);
    if (!r.refused) FinishReplacement(r, faults::Check);
    if (!Replaced(r)) throw ReplacementError(r);
}

std::vector<std::optional<RuntimeError>> CopyFilesReplacing(const std::vector<FileCopy>& copies) {
    std::vector<Replacement> replacements;
    replacements.reserve(copies.size());
    for (const FileCopy& c : copies) replacements.push_back(StartCopy(c.from, c.to));
    std::vector<PlannedFaults> planned;
    planned.reserve(copies.size());
    for (const Replacement& r : replacements) planned.push_back(r.refused ? PlannedFaults{} : PlanFinish(r));
    // One sync after another would have the disk commit each file on its
    // own; syncs side by side are committed together.
    SideBySide(replacements.size(), [&](size_t i) {
        if (!replacements[i].refused) FinishReplacement(replacements[i], planned[i]);
    });
    std::vector<std::optional<RuntimeError>> results;
    results.reserve(copies.size());
    for (const Replacement& r : replacements)
        results.push_back(Replaced(r) ? std::nullopt : std::optional(ReplacementError(r)));
    return results;
}

namespace {

void WriteReplacing(const std::string& path, std::string_view bytes, bool keepOwner) {
    if (path.empty() || path.find('\0') != std::string::npos) throw RuntimeError(err::BadFileNameOrNumber);
    // The file it replaces lends its permissions (never a link's target's).
    struct stat old {};
    const bool keepMode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    Replacement r;
    r.to = path;
    r.expected = bytes.size();
    r.shortText = "Device I/O error: the file written does not hold every byte";
    CreateReplacement(r);
    if (r.error == 0 && keepMode && keepOwner && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Owner and group as far as the process may give them: the owner
        // needs root, a group one the process belongs to. Before the mode,
        // which a change of owner would clear of its set-id bits.
        if (::fchown(r.out, old.st_uid, old.st_gid) != 0) (void)!::fchown(r.out, static_cast<uid_t>(-1), old.st_gid);
    }
    if (r.error == 0 && keepMode && ::fchmod(r.out, old.st_mode & 07777) != 0) r.error = errno;
    for (size_t done = 0; r.error == 0 && done < bytes.size();) {
        const size_t block = std::min<size_t>(bytes.size() - done, 64 * 1024);
        r.error = WriteAll(r.out, bytes.data() + done, block);
        done += block;
    }
    FinishReplacement(r, faults::Check);
    if (!Replaced(r)) throw ReplacementError(r);
}

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<uint64_t>(st.st_size);
    s.modifiedNs = Nanoseconds(st.st_mtim);
    s.changedNs = Nanoseconds(st.st_ctim);
    return s;
}

} // namespace

void WriteFileReplacing(const std::string& path, std::string_view bytes) { WriteReplacing(path, bytes, false); }

void WriteFileReplacingKeepingOwner(const std::string& path, std::string_view bytes) {
    WriteReplacing(path, bytes, true);
}

FileKind KindOfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos) return FileKind::Missing;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unreachable;
    return KindOfMode(st.st_mode);
}

const char* DescribeKind(FileKind kind) {
    switch (kind) {
    case FileKind::Missing: return "no file";
    case FileKind::Regular: return "a file";
    case FileKind::Folder: return "a folder";
    case FileKind::Pipe: return "a pipe (FIFO)";
    case FileKind::CharacterDevice: return "a device";
    case FileKind::BlockDevice: return "a disk device";
    case FileKind::Socket: return "a socket";
    case FileKind::Other: break;
    case FileKind::Unreachable: return "a file that cannot be reached";
    }
    return "not a regular file";
}

FileStamp StampOfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return {};
    return StampOf(st);
}

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile f;
    if (path.empty() || path.find('\0') != std::string::npos) {
        f.error = ENOENT;
        return f;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        f.error = errno;
        f.kind = errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unreachable;
        return f;
    }
    f.kind = KindOfMode(st.st_mode);
    if (f.kind != FileKind::Regular) {
        f.error = EINVAL;
        return f;
    }
    // Whatever took its place since (a pipe, say) is not waited on either.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        f.error = errno;
        f.kind = errno == ENOENT ? FileKind::Missing : FileKind::Unreachable;
        return f;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        f.error = EINVAL;
        f.kind = KindOfMode(st.st_mode);
        ::close(fd);
        return f;
    }
    ::fcntl(fd, F_SETFL, 0);
    f.fd = fd;
    f.kind = FileKind::Regular;
    f.stamp = StampOf(st);
    return f;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

bool CanKeepOwner(const std::string& path, uint32_t* owner, uint32_t* group) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (owner) *owner = st.st_uid;
    if (group) *group = st.st_gid;
    if (::geteuid() == 0) return true;
    if (st.st_uid != ::geteuid()) return false;
    if (st.st_gid == ::getegid()) return true;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(0, static_cast<int>(::getgroups(0, nullptr)))));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, st.st_gid) != groups.begin() + n;
}

} // namespace platform
