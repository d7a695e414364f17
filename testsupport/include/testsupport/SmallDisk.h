#pragma once
// A small tmpfs for one test: mounted over a folder, filled to the brim on
// request, unmounted when it goes. Mounting needs CAP_SYS_ADMIN (CI runs the
// tests as root); where it is not allowed, Mounted() is false and WhyNot()
// says why, for the test to skip with.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testsupport {

class SmallDisk {
public:
    // `size` as tmpfs takes it: "16k", "1m".
    SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
        ::mkdir(folder.c_str(), 0755); // an existing folder is fine
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            why_ = "cannot mount a small tmpfs at " + folder + ": " + std::strerror(errno) +
                   " (the full-disk tests need root, as in CI)";
        }
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Folder() const { return folder_; }
    const std::string& WhyNot() const { return why_; }

    // Takes every free byte into one file, so the next write of data fails
    // with ENOSPC (empty files and folders can still be made). False when
    // the disk did not fill.
    bool Fill(const std::string& name = ".filler") const {
        const int fd = ::open((folder_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        static const char block[4096] = {};
        for (size_t chunk : {sizeof block, size_t{1}}) {
            for (;;) {
                const ssize_t n = ::write(fd, block, chunk);
                if (n > 0) continue;
                if (n < 0 && errno == EINTR) continue;
                break;
            }
        }
        const bool full = ::write(fd, block, 1) < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

    // Appends to the file `path` until its file system is full, or until only
    // about `leave` bytes are left on it.
    static void FillFile(const std::string& path, long long leave = 0) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        static const char block[1024] = {};
        auto available = [fd] {
            struct statvfs st {};
            return ::fstatvfs(fd, &st) == 0 ? static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize)
                                            : 0;
        };
        while (available() > leave + static_cast<long long>(sizeof block) && ::write(fd, block, sizeof block) > 0) {}
        if (leave == 0)
            while (::write(fd, block, 1) == 1) {}
        ::close(fd);
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace testsupport
