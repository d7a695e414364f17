#pragma once
// A fresh folder for one test under the system's temporary folder, removed
// with all it holds when it goes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "corvane-test") {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " + base.string());
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, or the file `name` in it, as text.
    std::string Path(const std::string& name = {}) const {
        return name.empty() ? path.string() : (path / name).string();
    }

    // Writes `bytes` to the file `name` in the folder (replacing it); its path.
    std::string File(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary | std::ios::trunc) << bytes;
        return Path(name);
    }

    std::filesystem::path path;
};

} // namespace testsupport
