// The home and data folders: HOME only when it names a folder that is there
// (never "/"), else the password database's; XDG_DATA_HOME only when
// absolute. Nothing is made on the way.
#include "platform/home.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope (unset when `value` is null).
class Env {
public:
    // The earlier value is saved before anything changes, so the destructor can tell a variable
    // that was unset from one set to an empty string: an empty value is still stored in old_, and
    // a missing one leaves old_ empty.
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // The destructor restores the saved value, so nested Env objects undo in reverse order. The
    // inner HOME Env of each loop pass is therefore gone before the next case sets its own.
    ~Env() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // The caller's pointer is kept, not a copy of the name. Every use here passes a string
    // literal, which lives longer than the object.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(Home, HomeIsAFolderThatIsThereElseThePasswordDatabases) {
    const testsupport::TempDir temp;
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::error_code ec;
    // The fallback is worked out by the same rule the home folder keeps: the password database's
    // folder counts only when it is absolute, not "/", and an existing folder. Otherwise both
    // folders are expected to be empty strings.
    const std::string own =
        pw->pw_dir[0] == '/' && std::string(pw->pw_dir) != "/" && fs::is_directory(pw->pw_dir, ec) ? pw->pw_dir : "";
    // Each value fails one condition of the rule. missing lies under a folder that is never made,
    // file is a regular file, and there is the temporary folder itself, the only one that passes.
    const std::string missing = temp.Path("nonexistent/x"), file = temp.File("a file", "x"), there = temp.Path();
    const std::pair<const char*, std::string> cases[] = {
        {nullptr, own},         {"", own},           {"/", own},        {"///", own},
        {missing.c_str(), own}, {file.c_str(), own}, {"relative", own}, {there.c_str(), there},
    };
    // XDG_DATA_HOME is unset for the whole first loop, so the data folder can only come from the
    // home folder.
    Env xdg("XDG_DATA_HOME", nullptr);
    for (const auto& [home, expected] : cases) {
        Env h("HOME", home);
        EXPECT_EQ(platform::HomeFolder(), expected) << (home ? home : "(unset)");
        // An empty home folder must give an empty data folder, not "/.local/share" added to
        // nothing.
        EXPECT_EQ(platform::DataFolder(), expected.empty() ? "" : expected + "/.local/share")
            << (home ? home : "(unset)");
    }
    // Looking up a missing HOME must not create any of its parent folders.
    EXPECT_FALSE(fs::exists(temp.Path("nonexistent")));

    // With HOME fixed to an existing folder, only XDG_DATA_HOME varies. "/srv/data" is taken as
    // given although it need not exist, while a relative or empty value falls back to the
    // temporary folder plus "/.local/share".
    Env h("HOME", temp.Path().c_str());
    for (const auto& [data, expected] :
         std::initializer_list<std::pair<const char*, std::string>>{{"/srv/data", "/srv/data"},
                                                                    {"relative/data", temp.Path() + "/.local/share"},
                                                                    {"", temp.Path() + "/.local/share"}}) {
        Env x("XDG_DATA_HOME", data);
        EXPECT_EQ(platform::DataFolder(), expected) << data;
    }
}
