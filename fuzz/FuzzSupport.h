#pragma once
// What the fuzz targets share: stating an invariant, a private folder for
// the run, and the bytes of an input as text.
//
// Each target defines LLVMFuzzerTestOneInput. Built with clang it links
// libFuzzer (-fsanitize=fuzzer), which feeds it generated inputs; built with
// any compiler it links ReplayMain.cpp instead, which feeds it the files of
// the committed corpus (the CTest tests fuzz_replay_*).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace fuzz {

// An invariant that does not hold: says which and stops the run, so that
// libFuzzer keeps the input (and the replay driver fails).
[[noreturn]] inline void Broken(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) ::fuzz::Broken(__FILE__, __LINE__, std::string(#condition) + ": " + (what));                 \
    } while (0)

// Bytes shown for a message: printable ASCII as it is, the rest as \xNN.
inline std::string Shown(std::string_view bytes, size_t limit = 200) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

// A folder of the run's own, removed when the process ends normally (a
// crashing run leaves it for a look). On /dev/shm when there is one: the
// targets that write files run several times faster there.
class PrivateFolder {
public:
    explicit PrivateFolder(const char* name) {
        std::error_code ec;
        std::string base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string pattern = base + "/corvane-fuzz-" + name + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) Broken(__FILE__, __LINE__, "cannot make a folder under " + base);
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

} // namespace fuzz
