#pragma once
// A registry store of the test's own. While it lives, KESTRIX_REGISTRY names
// "registry.db" in a fresh folder, so nothing the test does reaches the
// user's store; when it goes, the variable is as it was before (set to its
// old value, or unset), whatever the test set it to meanwhile.
#include "testsupport/TempDir.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class PrivateRegistry {
public:
    PrivateRegistry() : dir_("kestrix-registry") {
        if (const char* old = std::getenv(kVariable)) old_ = old;
        ::setenv(kVariable, Store().c_str(), 1);
    }
    ~PrivateRegistry() {
        if (old_)
            ::setenv(kVariable, old_->c_str(), 1);
        else
            ::unsetenv(kVariable);
    }
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

    // The folder that holds the store, free for the test's other files.
    std::string Folder() const { return dir_.Path(); }
    const TempDir& Dir() const { return dir_; }
    // The store's path.
    std::string Store() const { return dir_.Path("registry.db"); }

    static constexpr const char* kVariable = "KESTRIX_REGISTRY";

private:
    TempDir dir_;
    std::optional<std::string> old_;
};

} // namespace testsupport
