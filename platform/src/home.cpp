/*
 * Finds the user's home folder, and the data folder beneath it, on POSIX systems. HomeFolder uses
 * HOME when Usable accepts it and otherwise reads the current user's password entry, which must
 * pass the same check. An empty string means no home folder was found. DataFolder takes an
 * absolute XDG_DATA_HOME without checking that it exists, and otherwise appends /.local/share to
 * the home folder.
 */
#include "platform/home.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A home folder worth keeping files in: an absolute path to a folder that
// is there, other than the root folder.
bool Usable(const char* path) {
    if (!path || path[0] != '/') return false;
    bool onlySlashes = true;
    for (const char* p = path; *p; ++p) onlySlashes = onlySlashes && *p == '/';
    // Paths made only of slashes, such as / or //, name the root folder and are rejected.
    if (onlySlashes) return false;
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PasswordHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf reports no limit, returning -1, the search starts with a 16384-byte buffer.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE doubles the buffer until it reaches 1 MiB; after that the error falls through and
        // yields an empty string.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return rc == 0 && found && Usable(found->pw_dir) ? std::string(found->pw_dir) : std::string();
    }
}

} // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (Usable(home)) return home;
    return PasswordHome();
}

std::string DataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored and the home-based default is used instead.
    if (xdg && xdg[0] == '/') return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

} // namespace platform
