#pragma once
// The virtual link of libticables (the "vti" cable) meets in System V shared
// memory under fixed keys, one link per machine. A test that uses it moves
// itself, and the programs it starts, into an IPC namespace of its own, so
// that test runs side by side on one machine (other build trees, other
// users) never share a link. Call it before any thread starts: from a
// static initializer of the test program.
//
// As root a new IPC namespace is enough; otherwise it comes with a user
// namespace that maps the user to itself. Where neither is allowed the test
// runs on the machine's link (CTest's RESOURCE_LOCK still keeps one build
// tree's tests apart), and `why` says so.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace testsupport {

inline bool WriteWhole(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

inline bool UsePrivateIpcNamespace(std::string* why = nullptr) {
    if (::unshare(CLONE_NEWIPC) == 0) return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0) {
        // The same user and group inside as outside.
        WriteWhole("/proc/self/setgroups", "deny");
        WriteWhole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        WriteWhole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
        return true;
    }
    if (why)
        *why = std::string("no IPC namespace of its own (") + std::strerror(errno) + "): the machine's link is used";
    return false;
}

} // namespace testsupport
