// The build kit end to end: `Build NAME [FOLDER]` in a private copy of the
// program folder, the five programs read back by the tests' own link-file
// reader, failures with their file and line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "LinkFileReader.h"
#include "crvkit/SourceRules.h"

namespace fs = std::filesystem;

namespace {

const char* const kExtensions[] = {"8xp", "83p", "86p", "85s", "82p"};
const std::set<std::string> kKitFiles = {"Build", "Corvane.inc"};
const char* const kTools[] = {"z80-unknown-coff-as", "z80-unknown-coff-ld", "z80-unknown-coff-nm"};

// The folder in PATH that holds `tool`, or "" when none does.
std::string FindInPath(const std::string& tool) {
    const char* env = std::getenv("PATH");
    std::stringstream path(env ? env : "");
    std::string dir;
    while (std::getline(path, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return dir;
    }
    return "";
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct Result {
    int status = -1;
    std::string out, err;
};

// Starts a program with its own arguments (no shell) in `cwd`, its output
// into `scratch`; `env` entries ("NAME=value") are set for it.
pid_t StartProgram(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& scratch,
                   const std::vector<std::string>& env = {}) {
    fs::path out = scratch / "stdout", err = scratch / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

Result WaitProgram(pid_t pid, const fs::path& scratch) {
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(scratch / "stdout");
    r.err = ReadAll(scratch / "stderr");
    return r;
}

Result RunProgram(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& scratch,
                  const std::vector<std::string>& env = {}) {
    return WaitProgram(StartProgram(args, cwd, scratch, env), scratch);
}

class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        const char* app = std::getenv("CORVANE_APP_DIR");
        ASSERT_NE(app, nullptr) << "CORVANE_APP_DIR is not set";
        for (const char* tool : kTools) {
            ASSERT_NE(FindInPath(tool), "") << tool << " is missing: the kit needs it (Debian package binutils-z80)";
        }
        char pattern[] = "/tmp/kit-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        // A blank in the program folder's path, as users' folders have.
        root_ = base_ / "Corvane Editor";
        tools_ = root_ / "Build" / "Tools";
        fs::create_directories(tools_);
        for (const auto& f : kKitFiles) fs::copy_file(fs::path(app) / "Build" / "Tools" / f, tools_ / f);
        fs::copy_file(fs::path(app) / "Build" / "Patterns.inc", root_ / "Build" / "Patterns.inc");
    }
    void TearDown() override { fs::remove_all(base_); }

    void AddFixture(const std::string& file, const fs::path& folder) {
        fs::copy_file(fs::path(KIT_FIXTURES) / file, folder / file);
    }

    Result Build(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return RunProgram(BuildCommand(args), tools_, base_, env); // the editor starts the kit in Build/Tools
    }
    std::vector<std::string> BuildCommand(const std::vector<std::string>& args) {
        std::vector<std::string> all{(tools_ / "Build").string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // Reads the five outputs of `name` back: each keeps every rule of its
    // format, carries the calculator name given (TI-82/83/83 Plus, then
    // TI-85/86), the kit's fixed comment, and the linked level data the kit
    // left as temp.z80.
    void Check(const std::string& name, const std::string& ti8x, const std::string& ti8586) {
        std::string data = ReadAll(tools_ / "temp.z80");
        std::vector<std::uint8_t> payload(data.begin(), data.end());
        for (const char* ext : kExtensions) {
            linkfile::Reading r = linkfile::ReadFile((tools_ / (name + "." + ext)).string());
            EXPECT_TRUE(r.Ok()) << name << "." << ext << ":\n" << r.Problems();
            bool eightX = ext[1] != '5' && ext[1] != '6';
            EXPECT_EQ(r.name, eightX ? ti8x : ti8586) << ext;
            EXPECT_EQ(r.comment, "Corvane level set") << ext;
            EXPECT_EQ(r.payload, payload) << ext;
        }
    }

    std::set<std::string> ToolsListing() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(tools_)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path base_, root_, tools_;
};

std::set<std::string> KitFilesPlusOutputs(const std::string& name) {
    std::set<std::string> s = kKitFiles;
    for (const char* ext : kExtensions) s.insert(name + "." + ext);
    s.insert("temp.z80");
    return s;
}

// The level data of QUICKSET.crv, worked out by hand from its lines: the name,
// the table (lev1, lev2, lev3, _shop, _game_finished), two plain levels, the
// boss level, shop and finish records, boss data, the enemy and boss images.
const unsigned char kQuickSetData[] = {
    0x51, 0x55, 0x49, 0x43, 0x4B, 0x53, 0x45, 0x54, 0x12, 0x00, 0x17, 0x00, 0x1C, 0x00, 0x2E, 0x00, 0x30, 0x00,
    0x00, 0x0A, 0x00, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x03, 0x00, 0x07, 0x0A, 0x06, 0x03, 0x04, 0x32, 0x00, 0x16,
    0x45, 0x00, 0x02, 0x80, 0x16, 0x4F, 0x00, 0x03, 0x80, 0x00, 0x00, 0x13, 0x00, 0x10, 0x12, 0x00, 0x00, 0x5A,
    0x10, 0x0D, 0x08, 0x64, 0x08, 0x08, 0x18, 0x3C, 0x7E, 0xDB, 0xFF, 0x24, 0x5A, 0xA5, 0x03, 0x08, 0x08, 0x03,
    0x0F, 0x3F, 0x73, 0xFF, 0x3F, 0x0C, 0x03, 0x08, 0x08, 0xC0, 0xF0, 0xFC, 0xCE, 0xFF, 0xFC, 0x30, 0xC0,
};

TEST_F(Kit, QuickSetGivesFiveValidProgramsOfItsLevelData) {
    AddFixture("QUICKSET.crv", root_ / "Build");
    Result r = Build({"QUICKSET"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ToolsListing(), KitFilesPlusOutputs("QUICKSET"));

    EXPECT_EQ(ReadAll(tools_ / "temp.z80"),
              std::string(reinterpret_cast<const char*>(kQuickSetData), sizeof kQuickSetData));
    Check("QUICKSET", "QUICKSET", "QUICKSET");
    // Byte for byte what the formats' layout gives: protected programs for
    // the TI-82, TI-83 and TI-83 Plus, a program for the TI-86, a string for
    // the TI-85, the fixed comment clean after its NUL (no date anywhere).
    std::vector<std::uint8_t> payload(std::begin(kQuickSetData), std::end(kQuickSetData));
    const std::pair<const char*, int> types[] = {
        {"8xp", 0x06}, {"83p", 0x06}, {"86p", 0x12}, {"85s", 0x0C}, {"82p", 0x06}};
    for (const auto& [ext, type] : types) {
        EXPECT_EQ(ReadAll(tools_ / (std::string("QUICKSET.") + ext)),
                  linkfile::Compose(ext, "QUICKSET", type, payload, "Corvane level set"))
            << ext;
    }
}

TEST_F(Kit, CustomSetWithTrailingBlanksIncludesItsPattern) {
    AddFixture("ABC     .crv", root_ / "Build");
    Result r = Build({"ABC     "});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ToolsListing(), KitFilesPlusOutputs("ABC     "));
    Check("ABC     ", "ABC", "ABC");

    // lev1's pattern word points at ZigZag's data: 16 steps of (2,2), (2,2), (2,-2)...
    std::string data = ReadAll(tools_ / "temp.z80");
    ASSERT_GT(data.size(), 20u);
    std::size_t lev1 = static_cast<unsigned char>(data[8]) | static_cast<unsigned char>(data[9]) << 8;
    ASSERT_LT(lev1 + 8, data.size());
    ASSERT_EQ(data.substr(lev1, 5), std::string("\x07\x0A\x04\x03\x16", 5));
    std::size_t pattern = static_cast<unsigned char>(data[lev1 + 5]) | static_cast<unsigned char>(data[lev1 + 6]) << 8;
    EXPECT_EQ(data.substr(lev1 + 7, 2), std::string("\x01\x80", 2)); // the game's pattern routine
    ASSERT_LT(pattern + 7, data.size());
    EXPECT_EQ(data.substr(pattern, 7), std::string("\x10\x02\x02\x02\x02\x02\xFE", 7));
}

TEST_F(Kit, OutputsAreByteReproducible) {
    AddFixture("ABC     .crv", root_ / "Build");
    Result r = Build({"ABC     "});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> first;
    for (const char* ext : kExtensions) first.push_back(ReadAll(tools_ / (std::string("ABC     .") + ext)));
    r = Build({"ABC     "});
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(ReadAll(tools_ / (std::string("ABC     .") + kExtensions[i])), first[i]) << kExtensions[i];
    }
}

TEST_F(Kit, MistypedPatternFailsWithItsLineAndLeavesNothing) {
    AddFixture("TYPO    .crv", root_ / "Build");
    // Programs of an earlier run must not pass for this one's.
    for (const char* ext : kExtensions) WriteAll(tools_ / (std::string("TYPO    .") + ext), "old");
    Result r = Build({"TYPO    "});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("TYPO    .crv:16: unknown pattern `ZigZg' (the patterns are Circle, Figure_8, "
                         "Huge_Oval, Oval and ZigZag)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("TYPO    .crv:23: unknown pattern `ZigZg'"), std::string::npos) << r.err;
    EXPECT_EQ(ToolsListing(), kKitFiles);
}

struct FailureCase {
    const char* name;
    const char* source; // nullptr: no source at all
    const char* expected;
};

// A level set's first lines: the name line and a one-level table.
std::string LevelSet(const std::string& rest) {
    return "    .db \"SET     \"\r\n    .dw    lev1\r\nlev1: .db 0\r\n" + rest;
}

TEST_F(Kit, FailuresNameTheFileAndLine) {
    fs::path outside = base_ / "secret.inc";
    WriteAll(outside, "    .db 42\n");
    const std::string badLine = LevelSet("lev2 .bogus 3\r\n"), noSym = LevelSet("\r\n    .dw    lev9\r\n"),
                      climb = LevelSet("    .include \"..\\..\\secret.inc\"\r\n"),
                      huge = LevelSet("    .space 65506\r\n"), weak = LevelSet("    .dw x\r\n    .weak x\r\n");
    const FailureCase cases[] = {
        {"MISSING", nullptr, "MISSING.crv: no such level set in "},
        {"BADLINE", badLine.c_str(), "BADLINE.crv:4: unknown pseudo-op: `.bogus'\n"},
        {"NOSYM", noSym.c_str(), "NOSYM.crv:5: undefined symbol `lev9'\n"},
        {"WEAK", weak.c_str(), "WEAK.crv:4: undefined symbol `x'\nWEAK.crv:5: undefined symbol `x'\n"},
        {"1234", "    .db 1\r\n", "1234.crv: cannot make a calculator name from \"1234\""},
        {"CLIMB", climb.c_str(),
         "CLIMB.crv:4: cannot include \"..\\..\\secret.inc\": the path leads out of the program folder"},
        {"HUGE", huge.c_str(), "HUGE.crv: the level data is 65517 bytes; a calculator file holds at most 65516"},
    };
    for (const FailureCase& c : cases) {
        if (c.source) WriteAll(root_ / "Build" / (std::string(c.name) + ".crv"), c.source);
        Result r = Build({c.name});
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(ToolsListing(), kKitFiles) << c.name;
    }
}

// A set with no name line or no level table holds no level set the game can
// load: it is refused at the line concerned, and nothing is left behind.
TEST_F(Kit, LevelSetsWithoutNameLineOrLevelTableAreRefused) {
    std::string quick = ReadAll(fs::path(KIT_FIXTURES) / "QUICKSET.crv");
    auto without = [&](const std::string& line) {
        std::string text = quick;
        text.erase(text.find(line), line.size());
        return text;
    };
    std::string header = quick.substr(0, quick.find("\r\n    .db \"QUICKSET\"")); // the four comment lines
    const FailureCase cases[] = {
        {"EMPTY", "", "EMPTY.crv:1: the level set is empty: it needs its name line"},
        {"BLANK", "\r\n\r\n", "BLANK.crv:2: the level set is empty"},
        {"COMMENTS", header.c_str(), "COMMENTS.crv:4: the level set holds only comments: it needs its name line"},
        {"NONAME", nullptr, "NONAME.crv:7: the level table comes before any name line"},
        {"NOTABLE", nullptr, "NOTABLE.crv:10: no level table after the name line"},
        {"NAMEONLY", "    .db \"NAMEONLY\"\r\n", "NAMEONLY.crv:1: the level set ends after its name line"},
        {"NODATA", "lev1:\r\n    x = 5\r\n", "NODATA.crv:2: the level set has no name line"},
    };
    std::string noName = without("    .db \"QUICKSET\"\r\n");
    std::string noTable = without(
        "    .dw    lev1\r\n    .dw    lev2\r\n    .dw    lev3\r\n    .dw    _shop\r\n"
        "    .dw    _game_finished\r\n");
    for (const FailureCase& c : cases) {
        std::string name = c.name;
        std::string text = c.source ? c.source : name == "NONAME" ? noName : noTable;
        WriteAll(root_ / "Build" / (name + ".crv"), text);
        for (const char* ext : kExtensions) WriteAll(tools_ / (name + "." + ext), "old");
        Result r = Build({name});
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_EQ(r.err.find(c.expected), 0u) << name << ": " << r.err;
        EXPECT_EQ(ToolsListing(), kKitFiles) << name;
    }
}

// An assembler that fails without a word: the kit says how it ended, so a
// failure nobody explains can still be told apart (not started, a signal,
// an exit status).
TEST_F(Kit, AnAssemblerThatSaysNothingIsReportedByHowItEnded) {
    WriteAll(root_ / "Build" / "QUIET.crv", "    .db \"QUIET   \"\r\n    .dw _game_finished\r\n");
    fs::path fake = base_ / "quiet-tools";
    fs::create_directories(fake);
    const std::string path = "PATH=" + fake.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"#!/bin/sh\nexit 3\n", "the assembler failed (exit status 3)"},
        {"#!/bin/sh\nkill -9 $$\n", "the assembler failed (ended by signal 9)"},
        {"#!/nonexistent/interpreter\n", "the assembler failed (it could not be started)"},
    };
    for (const auto& c : cases) {
        WriteAll(fake / "z80-unknown-coff-as", c.script);
        fs::permissions(fake / "z80-unknown-coff-as", fs::perms::owner_all);
        Result r = Build({"QUIET"}, {path});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.script << ": " << r.err;
        EXPECT_EQ(ToolsListing(), kKitFiles);
    }
}

// The assembler reads a file through .include or .incbin after any number
// of labels, with or without colons, in any letter case, after another
// statement on the same line, and through macros. Every such way is
// refused before the assembler runs, and nothing of the outside file shows.
TEST_F(Kit, IncludesAreRefusedWhereverTheAssemblerWouldReadThem) {
    fs::path secret = base_ / "secret.inc";
    WriteAll(secret, "SECRETLINE leaked\n");
    // An assembler that only notes that it ran, ahead of the real one in PATH.
    fs::path fake = base_ / "fake-tools", ran = base_ / "assembler-ran";
    fs::create_directories(fake);
    WriteAll(fake / "z80-unknown-coff-as", "#!/bin/sh\ntouch '" + ran.string() + "'\nexit 1\n");
    fs::permissions(fake / "z80-unknown-coff-as", fs::perms::owner_all);
    std::string path = "PATH=" + fake.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    const std::string s = "\"" + secret.string() + "\"";
    const std::string lines[] = {
        "a1: a2: .include " + s,
        "a1 a2: .include " + s,
        "a1: a2: a3: a4: .incbin " + s,
        "    include " + s,
        "    INCLUDE " + s,
        "    .InClUdE " + s,
        "a1 include " + s,
        "\t.include\t" + s,
        "    incbin " + s,
        "a1 : .include " + s,
        "1: .include " + s,
        "1$: .include " + s,
        "'a': .include " + s,
        "\"q s\": .include " + s,
        ".L1: .include " + s,
        "$x: .include " + s,
        "\f.include " + s,
        "x = 1 .include " + s,
        "x equ 1 .include " + s,
        "x defl 1 .include " + s,
        "x == 1 .include " + s,
        "    .db 1 .include " + s,
        "    .db 1 .incbin " + s,
        "x: .dw 1 .include " + s,
        "'\\\\': .include " + s,
        "    .include \"\\057" + secret.string().substr(1) + "\"",
        "    .mri 1\r\n include " + secret.string(), // refused on its second line
        "    .irp d,include\r\n .\\d " + s + "\r\n .endr",
        "    .macro grab d, f\r\n    .\\d \"\\f\"\r\n    .endm\r\n    grab include, " + secret.string(),
        "    .IRPC d,x\r\n .endr",
        "m MACRO\r\n ENDM",
        "    .include \"Build\\Patterns.inc\" .include " + s,
        "    .include \"Build\\Patterns.inc\", " + s,
    };
    int n = 0;
    for (const std::string& line : lines) {
        std::string name = "HOSTILE" + std::to_string(++n);
        WriteAll(root_ / "Build" / (name + ".crv"), LevelSet(line + "\r\n"));
        Result r = Build({name}, {path});
        EXPECT_EQ(r.status, 1) << line << ": " << r.err;
        std::string at = line.find(".mri") != std::string::npos ? ":5: " : ":4: ";
        EXPECT_EQ(r.err.find(name + ".crv" + at), 0u) << line << ": " << r.err;
        EXPECT_EQ(r.err.find("leaked"), std::string::npos) << line << ": " << r.err;
        EXPECT_FALSE(fs::exists(ran)) << line << ": the assembler ran";
        fs::remove(ran);
        EXPECT_EQ(ToolsListing(), kKitFiles) << line;
    }

    // What stays allowed: the plain forms, labels before them, any letter
    // case, the words in comments and quoted text, symbols that only contain them.
    const std::string fine[] = {
        "    .include \"Build\\Patterns.inc\"",
        "pat: more:\t.INCLUDE \"build/patterns.inc\" ; include the patterns",
        "bin .incbin \"Build\\Patterns.inc\", 0, 4",
        "    .db \"include incbin macro\", 'x'",
        "included_count = 2",
        "x = 1\r\n    .dw x ; .include \"/etc/passwd\"",
    };
    for (const std::string& line : fine) {
        WriteAll(root_ / "Build" / "FINE.crv", LevelSet(line + "\r\n"));
        Result r = Build({"FINE"});
        EXPECT_EQ(r.status, 0) << line << ": " << r.err;
        EXPECT_EQ(r.err, "") << line;
    }
}

// Told to stop (the editor closing its compile window), the kit ends the
// tool it runs and itself, and leaves neither programs nor its work folder.
TEST_F(Kit, StopsTheAssemblerAndCleansUpWhenToldToStop) {
    fs::path fake = base_ / "fake-tools", started = base_ / "assembler-pid", tmp = base_ / "tmp";
    fs::create_directories(fake);
    fs::create_directories(tmp);
    WriteAll(fake / "z80-unknown-coff-as", "#!/bin/sh\necho $$ > '" + started.string() + ".part'\nmv '" +
                                               started.string() + ".part' '" + started.string() +
                                               "'\nexec sleep 120\n");
    fs::permissions(fake / "z80-unknown-coff-as", fs::perms::owner_all);
    std::string path = "PATH=" + fake.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    AddFixture("QUICKSET.crv", root_ / "Build");
    for (const char* ext : kExtensions) WriteAll(tools_ / (std::string("QUICKSET.") + ext), "old");

    pid_t kit = StartProgram(BuildCommand({"QUICKSET"}), tools_, base_, {path, "TMPDIR=" + tmp.string()});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for the assembler to start
    }
    ASSERT_TRUE(fs::exists(started)) << ReadAll(base_ / "stderr");
    pid_t assembler = std::stoi(ReadAll(started));
    ASSERT_EQ(kill(kit, SIGTERM), 0);
    Result r = WaitProgram(kit, base_);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(kill(assembler, 0), 0) << "the assembler still runs";
    EXPECT_TRUE(fs::is_empty(tmp)) << "the work folder was left behind";
    EXPECT_EQ(ToolsListing(), kKitFiles);

    // The editor's runner tells the whole process group: the assembler ends
    // by the same signal, and that is no failure of the assembler's to report.
    fs::remove(started);
    for (const char* ext : kExtensions) WriteAll(tools_ / (std::string("QUICKSET.") + ext), "old");
    pid_t group = fork();
    if (group == 0) {
        // Like the editor's script runner: leads the group, outlives the stop.
        setpgid(0, 0);
        struct sigaction keepOn {};
        keepOn.sa_handler = [](int) {};
        sigaction(SIGTERM, &keepOn, nullptr);
        std::vector<std::string> args = BuildCommand({"QUICKSET"});
        pid_t child = StartProgram(args, tools_, base_, {path, "TMPDIR=" + tmp.string()});
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for the assembler to start
    }
    ASSERT_TRUE(fs::exists(started)) << ReadAll(base_ / "stderr");
    ASSERT_EQ(kill(-group, SIGTERM), 0);
    int status = 0;
    waitpid(group, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << ": " << ReadAll(base_ / "stderr");
    EXPECT_EQ(ReadAll(base_ / "stderr"), "");
    EXPECT_TRUE(fs::is_empty(tmp)) << "the work folder was left behind";
    EXPECT_EQ(ToolsListing(), kKitFiles);
}

// Killed outright (SIGKILL), the kit cannot clean up: the tool it runs is
// killed with it, and the next build removes the work folder it left. A
// work folder a running build holds is never touched.
TEST_F(Kit, AKilledKitsToolEndsWithItAndItsWorkFolderGoesWithTheNextBuild) {
    fs::path fake = base_ / "fake-tools", started = base_ / "assembler-pid", tmp = base_ / "tmp";
    fs::create_directories(fake);
    fs::create_directories(tmp);
    WriteAll(fake / "z80-unknown-coff-as", "#!/bin/sh\necho $$ > '" + started.string() + ".part'\nmv '" +
                                               started.string() + ".part' '" + started.string() +
                                               "'\nexec sleep 120\n");
    fs::permissions(fake / "z80-unknown-coff-as", fs::perms::owner_all);
    const std::string path = "PATH=" + fake.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    AddFixture("QUICKSET.crv", root_ / "Build");

    pid_t kit = StartProgram(BuildCommand({"QUICKSET"}), tools_, base_, {path, "TMPDIR=" + tmp.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for the assembler to start
    }
    ASSERT_TRUE(fs::exists(started)) << ReadAll(base_ / "stderr");
    const std::string assembler = "/proc/" + ReadAll(started).substr(0, ReadAll(started).find('\n'));
    ASSERT_EQ(kill(kit, SIGKILL), 0);
    EXPECT_EQ(WaitProgram(kit, base_).status, 128 + SIGKILL);
    auto gone = [&] {
        const std::string stat = ReadAll(assembler + "/stat");
        return stat.empty() || stat.find(") Z") != std::string::npos;
    };
    while (!gone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(gone()) << "the assembler runs on";
    std::vector<fs::path> left(fs::directory_iterator(tmp), fs::directory_iterator{});
    ASSERT_EQ(left.size(), 1u) << "the killed kit's work folder";

    // Another build's, in use: a folder of the same kind held as a build holds its own.
    const fs::path busy = tmp / "corvane-build.InUse1";
    fs::create_directories(busy);
    const int hold = open(busy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(hold, LOCK_EX | LOCK_NB), 0);
    Result r = Build({"QUICKSET"}, {"TMPDIR=" + tmp.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> now(fs::directory_iterator(tmp), fs::directory_iterator{});
    EXPECT_EQ(now, std::vector<fs::path>{busy});
    close(hold);
}

TEST_F(Kit, NamesAToolItCannotFind) {
    AddFixture("QUICKSET.crv", root_ / "Build");
    fs::create_directories(base_ / "no-tools");
    Result r = Build({"QUICKSET"}, {"PATH=" + (base_ / "no-tools").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "QUICKSET.crv: z80-unknown-coff-as is missing (Debian package binutils-z80)\n");
    EXPECT_EQ(ToolsListing(), kKitFiles);
}

TEST_F(Kit, TakesTheSourceFromAnotherFolder) {
    fs::path elsewhere = base_ / "my levels [old]";
    fs::create_directories(elsewhere);
    AddFixture("QUICKSET.crv", elsewhere);
    Result r = Build({"QUICKSET", elsewhere.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ToolsListing(), KitFilesPlusOutputs("QUICKSET"));
    Check("QUICKSET", "QUICKSET", "QUICKSET");
    // Without the folder the kit looks in the build folder only.
    r = Build({"QUICKSET"});
    EXPECT_EQ(r.status, 1) << r.err;
}

TEST_F(Kit, HostileNamesStayOneFileName) {
    // Blanks, a leading dash and glob characters: one argument, one file name.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"my level", "MYLEVEL", "mylevel"},
        {"-n [x]*", "NX", "nx"},
    };
    for (const auto& [name, ti8x, ti8586] : cases) {
        std::string text = ReadAll(fs::path(KIT_FIXTURES) / "QUICKSET.crv");
        WriteAll(root_ / "Build" / (std::string(name) + ".crv"), text);
        Result r = Build({name});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(ToolsListing(), KitFilesPlusOutputs(name)) << name;
        Check(name, ti8x, ti8586);
        for (const char* ext : kExtensions) fs::remove(tools_ / (std::string(name) + "." + ext));
    }
}

// The kit starts nm only when the assembled object may hold an undefined
// symbol: it must never skip nm when nm would list one. Each case is
// assembled by the real assembler; the reading may say "maybe" where nm
// lists nothing (a common symbol), never "none" where nm lists a symbol.
TEST_F(Kit, AsksNmWheneverTheObjectMayNameAnUndefinedSymbol) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"labels and equates", "    .equ pattern, 0x8001\nlev1: .db 1\n    .dw lev1,pattern\n", false},
        {"a global label", "    .global lev1\nlev1: .db 1\n", false},
        {"an empty source", "", false},
        {"a word naming nothing", "lev1: .dw ZigZg\n", true},
        {"a weak symbol", "    .weak ghost\nlev1: .dw ghost\n", true},
        {"a common symbol", "    .comm shared, 4\nlev1: .db 1\n", true},
    };
    const fs::path work = base_ / "objects";
    fs::create_directories(work);
    for (const auto& [what, source, mayHave] : cases) {
        SCOPED_TRACE(what);
        WriteAll(work / "src.asm", source);
        Result as = RunProgram(
            {FindInPath(kTools[0]) + "/" + kTools[0], "-z80", "-colonless", "-o", "src.o", "src.asm"}, work, base_);
        ASSERT_EQ(as.status, 0) << as.err;
        Result nm =
            RunProgram({FindInPath(kTools[2]) + "/" + kTools[2], "--target=coff-z80", "-u", "--format=posix", "src.o"},
                       work, base_);
        ASSERT_EQ(nm.status, 0) << nm.err;
        const std::string object = ReadAll(work / "src.o");
        EXPECT_EQ(crvkit::MayHaveUndefinedSymbols(object), mayHave);
        if (!crvkit::MayHaveUndefinedSymbols(object)) {
            EXPECT_EQ(nm.out, "");
        }
        // Cut short inside its symbol table (the header says where that
        // ends), or not an object of the Z80's: nm is asked.
        auto le32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(object.at(at + i));
            return std::size_t(v);
        };
        EXPECT_TRUE(crvkit::MayHaveUndefinedSymbols(object.substr(0, le32(8) + le32(12) * 18 - 1)));
        EXPECT_TRUE(crvkit::MayHaveUndefinedSymbols(std::string(1, 'x') + object.substr(1)));
    }

    // End to end: a level set that names nothing undefined builds without
    // nm (an nm that always fails stands first in PATH), one that does is
    // told by the real nm's list.
    const fs::path stub = base_ / "failing-nm";
    fs::create_directories(stub);
    WriteAll(stub / kTools[2], "#!/bin/sh\nexit 1\n");
    fs::permissions(stub / kTools[2], fs::perms::owner_all);
    const std::string path = "PATH=" + stub.string() + ":" + std::getenv("PATH");
    AddFixture("QUICKSET.crv", root_ / "Build");
    Result r = Build({"QUICKSET"}, {path});
    EXPECT_EQ(r.status, 0) << r.err;
    Check("QUICKSET", "QUICKSET", "QUICKSET");
    AddFixture("TYPO    .crv", root_ / "Build");
    r = Build({"TYPO    "}, {path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TYPO    .crv: cannot read the assembled level set\n");
}

} // namespace
