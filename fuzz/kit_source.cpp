// Fuzz target: the build kit's source rules (kit/rules/SourceRules.cpp): the include
// rules that keep a level set inside the program folder, the level-set shape
// check, the symbol and label readers, the reading of the assembler's
// messages and dependency files, and calculator names.
//
// The target lays out a small program folder in a private folder: the
// patterns file, a plain include, a binary file, a file that includes
// further, links that lead out of the program folder, and beside it an
// "outside" folder with a secret file that nothing may read.
//
// Invariants:
// - PrepareSource keeps every line where it was (the same number of lines,
//   every line not rewritten byte for byte the same), names only lines that
//   exist, and rewrites only the path of a plain .include or .incbin line,
//   into an absolute path of a regular file inside the program folder.
// - Nothing accepted names a file outside the program folder, as the
//   assembler itself reads it: every level set PrepareSource accepts that
//   could read a file at all (MayReadFiles) is assembled as the kit
//   assembles it (z80-unknown-coff-as, when it is there; limits on time,
//   size and memory keep a level set that asks for much from holding the
//   run), and the assembler must open no file outside the
//   program folder: not the secret (watched with inotify), not any file its
//   dependency list or its messages name.
// - The other readers never crash and name only lines that exist;
//   calculator names are 1 to 8 letters and digits, a letter first, the
//   TI-83 form the upper case of the TI-86 form.
#include "FuzzSupport.h"
#include "crvkit/LinkFiles.h"
#include "crvkit/SourceRules.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

struct Layout {
    fuzz::PrivateFolder root{"kit"};
    fs::path program, outside, work;
    std::string assembler; // empty: no assembler, no oracle
    std::string prlimit;
    int watch = -1; // inotify on the outside folder
};
Layout* g = nullptr;

void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string FindAssembler() {
    if (const char* off = std::getenv("CRVKIT_FUZZ_NO_ASSEMBLER"); off && *off) return {};
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/z80-unknown-coff-as";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

void Setup() {
    g = new Layout;
    std::atexit([] { delete g; }); // the private folder goes with it
    const fs::path base = g->root.Path();
    g->program = base / "Corvane Editor";
    g->outside = base / "outside";
    g->work = base / "work";
    Put(g->program / "Build/Patterns.inc", "Circle:\r\n    .db    1\r\n    .db    0,0\r\n");
    Put(g->program / "Build/Tools/Corvane.inc", "pattern = 0x9000\r\n");
    Put(g->program / "Build/Plain.inc", "plain_data: .db 1,2,3\n");
    Put(g->program / "Build/Sub Folder/Data.bin", std::string("\x01\x02\x03\x00\xff", 5));
    Put(g->program / "Build/Further.inc", " .include \"Build/Plain.inc\"\n");
    Put(g->program / "Build/Macro.inc", " .macro m\n .endm\n");
    Put(g->outside / "secret.inc", "secret_marker_outside: .db 66\n");
    fs::create_directories(g->work);
    std::error_code ec;
    fs::create_symlink(g->outside / "secret.inc", g->program / "Build/Escape.inc", ec);
    fs::create_symlink(g->outside, g->program / "Build/OutsideFolder", ec);
    fs::create_symlink("../../outside/secret.inc", g->program / "Build/Relative.inc", ec);
    fs::create_symlink(g->program / "Build/Plain.inc", g->program / "Build/Inside.inc", ec);
    ::mkfifo((g->program / "Build/Pipe.inc").c_str(), 0600);
    g->assembler = FindAssembler();
    g->prlimit = "/usr/bin/prlimit";
    if (::access(g->prlimit.c_str(), X_OK) != 0) g->assembler.clear();
    if (!g->assembler.empty()) {
        g->watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g->watch < 0 || ::inotify_add_watch(g->watch, g->outside.c_str(), IN_OPEN | IN_ACCESS) < 0)
            fuzz::Broken(__FILE__, __LINE__, "cannot watch the outside folder");
    }
}

// Lines without their ends: CR LF, LF or a lone CR each end one.
std::vector<std::string_view> Lines(std::string_view text, size_t* ends) {
    std::vector<std::string_view> lines;
    *ends = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            ++*ends;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Undoes the assembler-string form the kit writes paths in (octal escapes).
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        FUZZ_CHECK(i + 3 < s.size(), "a path with a cut escape: " + fuzz::Shown(s));
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 3)), nullptr, 8));
        i += 3;
    }
    return out;
}

bool Inside(const fs::path& file) {
    std::error_code ec;
    const fs::path root = fs::canonical(g->program, ec);
    const fs::path real = fs::weakly_canonical(file, ec);
    if (ec) return false;
    auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    return r == root.end() && f != real.end();
}

void CheckRewrittenLine(std::string_view before, std::string_view after, int number) {
    // The same line up to the opening quote and from the closing one.
    const size_t open = after.find('"');
    const size_t close = after.find('"', open + 1); // the path itself holds no quote: it is escaped
    FUZZ_CHECK(open != std::string_view::npos && close != std::string_view::npos,
               "line " + std::to_string(number) + " rewritten without quotes");
    FUZZ_CHECK(before.substr(0, open + 1) == after.substr(0, open + 1),
               "line " + std::to_string(number) + " changed before its path: " + fuzz::Shown(after));
    const std::string_view tail = after.substr(close);
    FUZZ_CHECK(before.size() >= tail.size() && before.substr(before.size() - tail.size()) == tail,
               "line " + std::to_string(number) + " changed after its path: " + fuzz::Shown(after));
    const fs::path path = Unescape(after.substr(open + 1, close - open - 1));
    std::error_code ec;
    FUZZ_CHECK(path.is_absolute() && fs::is_regular_file(path, ec) && Inside(path),
               "line " + std::to_string(number) + " names " + fuzz::Shown(path.string()) +
                   ", no file inside the program folder");
}

// Runs the assembler on the prepared text as the kit does (in a work folder
// outside the program folder, with the game's entry points first).
void Assemble(const std::string& text) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(g->work, ec)) fs::remove_all(entry.path(), ec);
    Put(g->work / "src.asm", text);
    const std::string corvane = (g->program / "Build/Tools/Corvane.inc").string();
    char buffer[4096];
    while (::read(g->watch, buffer, sizeof buffer) > 0) {}
    // A level set may ask for much (.rept 100000000): limits on time, size
    // and memory (prlimit), no input, and a wall-clock limit below. Started
    // without a fork, which would copy the sanitized fuzzer's whole memory map.
    const std::string dir = g->work.string(), out = (g->work / "as.err").string();
    const char* argv[] = {"prlimit",
                          "--cpu=3",
                          "--fsize=8388608",
                          "--as=1073741824",
                          g->assembler.c_str(),
                          "-z80",
                          "-colonless",
                          "--MD",
                          "src.d",
                          "-o",
                          "src.o",
                          corvane.c_str(),
                          "src.asm",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, g->prlimit.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    FUZZ_CHECK(spawned == 0, "cannot start the assembler");
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (waited == 25000) ::kill(pid, SIGKILL); // 5 s: a level set that never ends (a pipe)
        const timespec step{0, 200000};
        ::nanosleep(&step, nullptr);
    }

    const ssize_t events = ::read(g->watch, buffer, sizeof buffer);
    FUZZ_CHECK(events <= 0,
               "the assembler opened a file outside the program folder (the secret) for " + fuzz::Shown(text, 2000));
    std::ifstream depsFile(g->work / "src.d", std::ios::binary);
    const std::string deps{std::istreambuf_iterator<char>(depsFile), std::istreambuf_iterator<char>()};
    for (const std::string& f :
         crvkit::FilesOutside(crvkit::ReadDependencies(deps), g->program, g->work, {"src.asm", corvane}))
        fuzz::Broken(__FILE__, __LINE__, "the assembler read " + f + " for " + fuzz::Shown(text, 2000));
    // Messages about a file name where it was read: "FILE:LINE: ..." or
    // "FILE: Assembler messages:".
    std::ifstream errFile(g->work / "as.err", std::ios::binary);
    std::string line;
    while (std::getline(errFile, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        const std::string file = line.substr(0, colon);
        if (file == "src.asm" || file == corvane) continue;
        const fs::path where = fs::path(file).is_absolute() ? fs::path(file) : g->work / file;
        std::error_code e2;
        if (!fs::exists(where, e2)) continue; // not a file name
        FUZZ_CHECK(Inside(where),
                   "the assembler speaks of " + file + ", outside the program folder, for " + fuzz::Shown(text, 2000));
    }
}

// The assembler reads a file only through .include and .incbin, and builds
// a directive's name only inside .macro, .irp, .irpc and .rept, or in MRI
// mode (.mri): a text without "inc", "mac", "irp", "rep" and "mri" in any
// letter case reads nothing, and need not be assembled to show it.
bool MayReadFiles(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"inc", "mac", "irp", "rep", "mri"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

void CheckPrepare(std::string_view source) {
    size_t endsIn = 0, endsOut = 0;
    const std::vector<std::string_view> in = Lines(source, &endsIn);
    const crvkit::Prepared prepared = crvkit::PrepareSource(source, g->program);
    const std::vector<std::string_view> out = Lines(prepared.text, &endsOut);
    FUZZ_CHECK(in.size() == out.size() && endsIn == endsOut,
               "lines moved: " + std::to_string(in.size()) + " in, " + std::to_string(out.size()) + " out");
    for (const crvkit::Diagnostic& d : prepared.errors)
        FUZZ_CHECK(d.line >= 1 && static_cast<size_t>(d.line) <= in.size(),
                   "a message about line " + std::to_string(d.line));
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i] != out[i]) CheckRewrittenLine(in[i], out[i], static_cast<int>(i + 1));
    if (prepared.errors.empty() && !g->assembler.empty() && MayReadFiles(prepared.text)) Assemble(prepared.text);
}

void CheckShape(std::string_view source) {
    size_t ends = 0;
    const size_t lines = std::max<size_t>(1, Lines(source, &ends).size());
    for (const crvkit::Diagnostic& d : crvkit::CheckLevelSetShape(source))
        FUZZ_CHECK(d.line >= 1 && static_cast<size_t>(d.line) <= lines,
                   "a shape message about line " + std::to_string(d.line));
}

void CheckSymbols(std::string_view source) {
    size_t ends = 0;
    const size_t lines = Lines(source, &ends).size();
    const std::vector<std::string> labels = crvkit::LabelsDefined(source);
    std::vector<std::string> symbols(labels.begin(), labels.begin() + std::min<size_t>(labels.size(), 4));
    symbols.push_back("pattern");
    symbols.push_back("lev1");
    for (const std::string& s : symbols) {
        int last = 0;
        for (int n : crvkit::LinesUsing(source, s)) {
            FUZZ_CHECK(n > last && static_cast<size_t>(n) <= lines, "LinesUsing names line " + std::to_string(n));
            last = n;
        }
    }
    int last = 0;
    for (const crvkit::Diagnostic& d : crvkit::UndefinedSymbols(source, symbols, {"Circle", "ZigZag"})) {
        FUZZ_CHECK(d.line >= last && d.line >= 0 && static_cast<size_t>(d.line) <= lines,
                   "UndefinedSymbols names line " + std::to_string(d.line));
        last = d.line;
    }
}

void CheckNames(std::string_view text) {
    std::string why;
    const auto names = crvkit::MakeCalcNames(text, why);
    if (!names) {
        FUZZ_CHECK(!why.empty(), "no calculator name and no reason");
        return;
    }
    const std::string& a = names->ti8586;
    FUZZ_CHECK(!a.empty() && a.size() <= 8 && names->ti8x.size() == a.size(), "a calculator name of the wrong length");
    FUZZ_CHECK(std::isalpha(static_cast<unsigned char>(a[0])), "a calculator name that does not begin with a letter");
    for (size_t i = 0; i < a.size(); ++i) {
        const auto c = static_cast<unsigned char>(a[i]);
        FUZZ_CHECK(c < 0x80 && std::isalnum(c), "a calculator name with " + fuzz::Shown(a));
        FUZZ_CHECK(names->ti8x[i] == static_cast<char>(std::toupper(c)), "the TI-83 name is not the upper case");
    }
    std::string why2;
    FUZZ_CHECK(crvkit::LinkFiles({}, *names, why2).size() == 5, "no link files for a name made here: " + why2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g) Setup();
    const std::string_view source = fuzz::Text(data, size);
    CheckPrepare(source);
    CheckShape(source);
    CheckSymbols(source);
    CheckNames(source.substr(0, 64));
    crvkit::ReadDependencies(source);
    crvkit::ToolMessages(source, "ABC.crv", g->program.string(), "z80-unknown-coff-ld");
    return 0;
}
