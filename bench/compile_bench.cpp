// Compile speed against its floor, measured side by side in one run:
//   vantrel --compile   the whole command as a script runs it: the editor
//                       starts, writes and runs the build script, the kit
//                       assembles, links and packs five programs, the
//                       collection sorts them into their folders;
//   kit alone           Build NAME in Build/Tools, as the build script calls it;
//   as + ld             the assembler and the linker alone on the same
//                       source (its include path already mapped), the floor;
//   start               vantrel --version: the editor's program starting and
//                       ending with nothing to do, the part of the whole
//                       command that is neither kit nor collection;
//   sync                five new files the size of the kit's programs,
//                       written beside the level set and committed to the
//                       disk side by side, then renamed: what the
//                       collection must wait for before it may report a
//                       program collected (in this process, no program
//                       started).
// for level sets of 3 and 100 levels and the largest that fits (3764
// levels, about 616 KB of source). They are run in turn, round after
// round, so the machine's load falls on all alike; medians and their ratios
// are printed. Goals: vantrel --compile within 4x of as + ld for 3 and 100
// levels and within 1.3x for the largest.
//
// Then a run of many: vantrel --compile of a folder of 20 level sets of 100
// levels each (one process, one build lock), its time divided by 20 against
// as + ld on one of them, in turn round after round. Goal: 2x.
//
//   compile_bench [ROUNDS]
// CORVANE_BENCH_APP_DIR=DIR measures the program folder DIR instead of this
// build's. CORVANE_BENCH_BEFORE_DIR=DIR measures the vantrel of the program
// folder DIR (an older build) in the same rounds as well, for before and
// after figures from one run; it compiles the same level sets in a program
// folder of its own, so neither build finds the other's kit there and lays
// its own again.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path AppDir() {
    const char* dir = std::getenv("CORVANE_BENCH_APP_DIR");
    return dir && *dir ? fs::path(dir) : fs::path(CORVANE_APP_DIR);
}

// The older build to compare with, or empty.
fs::path BeforeDir() {
    const char* dir = std::getenv("CORVANE_BENCH_BEFORE_DIR");
    return dir && *dir ? fs::path(dir) : fs::path();
}

// Runs a program (found in PATH when it has no slash) in `cwd`, output to
// /dev/null; its exit status.
int Run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 127;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "compile_bench: %s\n", why.c_str());
    std::exit(1);
}

struct Subject {
    std::string label;
    int levels;
    std::string name; // the level name, 8 characters
    fs::path crv;
};

struct Operation {
    std::string label;
    std::function<int()> run;
    std::vector<double> ms;
};

// Writes `sizes.size()` new files in `dir`, commits them to the disk side by
// side and renames each over its name, as the collection places programs;
// 0, or 1 when a step failed.
int SyncedCopies(const fs::path& dir, const std::vector<std::uintmax_t>& sizes) {
    std::vector<fs::path> names, made;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%zu", i);
        names.push_back(dir / name);
        std::snprintf(name, sizeof name, "p%zu.new", i);
        made.push_back(dir / name);
    }
    std::vector<int> fds;
    int failed = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int fd = ::open(made[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 1;
        const std::vector<char> bytes(sizes[i], 'p');
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) failed = 1;
        fds.push_back(fd);
    }
    std::vector<std::thread> syncs;
    std::vector<int> results(fds.size(), 0);
    for (std::size_t i = 1; i < fds.size(); ++i) syncs.emplace_back([&, i] { results[i] = ::fsync(fds[i]); });
    if (!fds.empty()) results[0] = ::fsync(fds[0]);
    for (std::thread& t : syncs) t.join();
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (results[i] != 0 || ::close(fds[i]) != 0) failed = 1;
        if (::rename(made[i].c_str(), names[i].c_str()) != 0) failed = 1;
    }
    return failed;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    if (rounds < 1) rounds = 1;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const fs::path app = AppDir();
    if (!fs::exists(app / "vantrel")) Die("no vantrel in " + app.string());
    const fs::path before = BeforeDir();
    if (!before.empty() && !fs::exists(before / "vantrel")) Die("no vantrel in " + before.string());

    char tmpl[] = "/tmp/compile_bench.XXXXXX";
    if (!::mkdtemp(tmpl)) Die("cannot make a scratch folder");
    const fs::path base = tmpl;
    const fs::path root = base / "Corvane Editor", tools = root / "Build" / "Tools";
    fs::create_directories(tools);
    for (const auto& e : fs::directory_iterator(app / "Build" / "Tools")) {
        if (e.is_regular_file()) fs::copy_file(e.path(), tools / e.path().filename());
    }
    fs::copy_file(app / "Build" / "Patterns.inc", root / "Build" / "Patterns.inc");
    // The older build's own program folder; it lays its kit there itself.
    const fs::path rootBefore = base / "Corvane Editor before";
    if (!before.empty()) fs::create_directories(rootBefore / "Build");
    const fs::path syncDir = base / "sync";
    fs::create_directories(syncDir);

    std::vector<Subject> subjects = {{"3 levels", 3, "THREE   ", {}},
                                     {"100 levels", 100, "HUNDRED ", {}},
                                     {"3764 levels (largest)", 3764, "LARGEST ", {}}};
    for (Subject& s : subjects) {
        fs::path answers = base / "answers.json";
        std::ofstream(answers) << "{\"txtName\": \"Bench\", \"txtEmail\": \"bench@example.org\", \"txtLevelName\": \""
                               << s.name << "\", \"txtNumLevels\": \"" << s.levels
                               << "\", \"optCustom\": true, \"txtNumEnemies\": \"7\", \"txtB4Boss\": \"3\", "
                                  "\"cboPatterns\": \"ZigZag\"}";
        if (Run({(app / "vantrel").string(), "--create", answers.string(), "--root", root.string(), "--yes"}) != 0) {
            Die("vantrel --create failed for " + s.label);
        }
        s.crv = root / "Build" / (s.name + ".crv");
    }

    std::printf("compile_bench: %s, %d rounds, medians\n", app.string().c_str(), rounds);
    if (!before.empty()) std::printf("before: %s\n", before.string().c_str());
    std::printf("\n");
    std::printf("%-22s %10s %10s %10s %10s %10s %12s %12s %8s\n", "level set", "vantrel", "kit alone", "as + ld",
                "start", "sync", "vantrel/floor", "kit/floor", "goal");
    for (Subject& s : subjects) {
        // The floor's source: the level set with its include path mapped, as the kit hands it on.
        fs::path floor = base / ("floor-" + std::to_string(s.levels));
        fs::create_directories(floor);
        std::string text = ReadAll(s.crv);
        const std::string include = "Build\\Patterns.inc";
        for (std::size_t at; (at = text.find(include)) != std::string::npos;) {
            text.replace(at, include.size(), (root / "Build" / "Patterns.inc").string());
        }
        std::ofstream(floor / "src.asm", std::ios::binary) << text;
        const std::string corvaneInc = (tools / "Corvane.inc").string();
        const fs::path crvBefore = rootBefore / "Build" / s.crv.filename();
        if (!before.empty()) fs::copy_file(s.crv, crvBefore, fs::copy_options::overwrite_existing);
        // The sizes of the five programs, from the kit's own run below.
        std::vector<std::uintmax_t> programSizes;

        std::vector<Operation> ops = {
            {"vantrel",
             [&] {
                 return Run({(app / "vantrel").string(), "--compile", s.crv.string(), "--root", root.string()});
             },
             {}},
            {"kit alone",
             [&] {
                 return Run({(tools / "Build").string(), s.name}, tools);
             },
             {}},
            {"as + ld",
             [&] {
                 int rc =
                     Run({"z80-unknown-coff-as", "-z80", "-colonless", "-o", "src.o", corvaneInc, "src.asm"}, floor);
                 return rc != 0 ? rc
                                : Run({"z80-unknown-coff-ld", "--oformat", "binary", "-o", "src.bin", "src.o"}, floor);
             },
             {}},
            {"start",
             [&] {
                 return Run({(app / "vantrel").string(), "--version"});
             },
             {}},
            {"sync", [&] { return SyncedCopies(syncDir, programSizes); }, {}},
        };
        if (!before.empty()) {
            ops.push_back({"vantrel before",
                           [&] {
                               return Run({(before / "vantrel").string(), "--compile", crvBefore.string(), "--root",
                                           rootBefore.string()});
                           },
                           {}});
        }
        std::string kitData;
        for (Operation& op : ops) { // once untimed, so every file is in the page cache
            if (op.run() != 0) Die(op.label + " failed for " + s.label);
            if (&op == &ops[1]) {
                kitData = ReadAll(tools / "temp.z80"); // the kit alone's level data
                for (const char* extension : {".8xp", ".83p", ".86p", ".85s", ".82p"}) {
                    programSizes.push_back(fs::file_size(tools / (s.name + extension)));
                }
            }
        }
        // The floor made the same level data as the kit.
        if (ReadAll(floor / "src.bin") != kitData) Die("as + ld and the kit disagree on " + s.label);
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t k = 0; k < ops.size(); ++k) {
                Operation& op = ops[(k + static_cast<std::size_t>(r)) % ops.size()];
                auto start = std::chrono::steady_clock::now();
                int rc = op.run();
                auto end = std::chrono::steady_clock::now();
                if (rc != 0) Die(op.label + " failed for " + s.label);
                op.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            }
        }
        double e2e = Median(ops[0].ms), kit = Median(ops[1].ms), as = Median(ops[2].ms), start = Median(ops[3].ms),
               sync = Median(ops[4].ms);
        std::printf("%-22s %7.1f ms %7.1f ms %7.1f ms %7.1f ms %7.1f ms %11.2fx %11.2fx %7s\n", s.label.c_str(), e2e,
                    kit, as, start, sync, e2e / as, kit / as, s.levels > 100 ? "1.3x" : "4x");
        if (!before.empty()) {
            const double old = Median(ops[5].ms);
            std::printf("%-22s %7.1f ms %43s %11.2fx\n", "  before", old, "", old / as);
        }
        std::fflush(stdout);
    }
    // ---- a run of many ----
    {
        constexpr int kSets = 20;
        const fs::path folder = base / "many sets";
        fs::create_directories(folder);
        fs::path source;
        for (int i = 1; i <= kSets; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "BATCH%02d ", i);
            fs::path answers = base / "answers.json";
            std::ofstream(answers) << "{\"txtName\": \"Bench\", \"txtEmail\": \"bench@example.org\", "
                                      "\"txtLevelName\": \""
                                   << name
                                   << "\", \"txtNumLevels\": \"100\", \"optCustom\": true, \"txtNumEnemies\": \"7\", "
                                      "\"txtB4Boss\": \"3\", \"cboPatterns\": \"ZigZag\"}";
            if (Run({(app / "vantrel").string(), "--create", answers.string(), "--root", root.string(), "--yes"}) != 0)
                Die("vantrel --create failed for the run of many");
            const fs::path made = root / "Build" / (std::string(name) + ".crv");
            fs::rename(made, folder / made.filename());
            if (source.empty()) source = folder / made.filename();
        }
        const fs::path floor = base / "floor-many";
        fs::create_directories(floor);
        std::string text = ReadAll(source);
        const std::string include = "Build\\Patterns.inc";
        for (std::size_t at; (at = text.find(include)) != std::string::npos;)
            text.replace(at, include.size(), (root / "Build" / "Patterns.inc").string());
        std::ofstream(floor / "src.asm", std::ios::binary) << text;
        const std::string corvaneInc = (tools / "Corvane.inc").string();
        std::vector<Operation> ops = {
            {"run of many",
             [&] {
                 return Run({(app / "vantrel").string(), "--compile", folder.string(), "--root", root.string()});
             },
             {}},
            {"as + ld",
             [&] {
                 int rc =
                     Run({"z80-unknown-coff-as", "-z80", "-colonless", "-o", "src.o", corvaneInc, "src.asm"}, floor);
                 return rc != 0 ? rc
                                : Run({"z80-unknown-coff-ld", "--oformat", "binary", "-o", "src.bin", "src.o"}, floor);
             },
             {}},
        };
        for (Operation& op : ops)
            if (op.run() != 0) Die(op.label + " failed");
        // The run of many counts as much as the floor, though it takes 20 times as long.
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t k = 0; k < ops.size(); ++k) {
                Operation& op = ops[(k + static_cast<std::size_t>(r)) % ops.size()];
                auto start = std::chrono::steady_clock::now();
                if (op.run() != 0) Die(op.label + " failed");
                op.ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        }
        const double all = Median(ops[0].ms), perSet = all / kSets, floorMs = Median(ops[1].ms);
        std::printf("\nrun of many: vantrel --compile FOLDER of %d level sets of 100 levels\n", kSets);
        std::printf("%-22s %10s %10s %10s %12s %8s\n", "", "whole run", "a set", "as + ld", "a set/floor", "goal");
        std::printf("%-22s %7.1f ms %7.1f ms %7.1f ms %11.2fx %7s\n", "100 levels x 20", all, perSet, floorMs,
                    perSet / floorMs, "2x");
        std::fflush(stdout);
    }

    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
