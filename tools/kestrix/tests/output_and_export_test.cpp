// The kestrix host with large results and registry exports: output that
// streams, REGEDIT4 text that reads back to what the store holds, stores the
// user may only read.
#include "literals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace kestrix;
namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string AppDir() {
    const char* app = std::getenv("CORVANE_APP_DIR");
    return app && *app ? app : KESTRIX_APP_DIR;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
    std::string out, err;
    int status = -1;
};

class HostOutput : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/host_output_testXXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("KESTRIX_REGISTRY", (dir_ + "/registry.db").c_str(), 1);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // Runs `kestrix ARGS` (through `prefix`, e.g. another user's shell, when given).
    Result Run(const std::vector<std::string>& args, const std::string& exe = "") {
        std::string cmd = Quote(exe.empty() ? AppDir() + "/kestrix" : exe);
        for (const auto& a : args) cmd += " " + Quote(a);
        Result r;
        cmd += " 2>" + Quote(dir_ + "/stderr.txt");
        FILE* p = popen(cmd.c_str(), "r");
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        int rc = pclose(p);
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.err = ReadAll(dir_ + "/stderr.txt");
        return r;
    }
    // Runs `kestrix ARGS` with its output thrown away; gives its peak resident
    // memory in bytes, or -1 when it failed.
    long PeakMemory(const std::vector<std::string>& args) {
        std::string exe = AppDir() + "/kestrix";
        std::vector<char*> argv = {exe.data()};
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // Freed memory that a sanitizer keeps back would count as in use.
        std::string asan = "ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0";
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 13) != "ASAN_OPTIONS=") env.push_back(*e);
        env.push_back(asan.data());
        env.push_back(nullptr);
        pid_t pid;
        if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), env.data()) != 0) return -1;
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        rusage use{};
        if (::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        return use.ru_maxrss * 1024L;
    }
    std::string dir_;
};

} // namespace

// A text far longer than one piece of output comes out exactly as the literal
// of the whole text, quotes doubled and Latin-1 letters in UTF-8, also where
// a quote or a two-byte letter sits on the edge of a piece.
TEST_F(HostOutput, LongTextsStreamAsTheirWholeLiteral) {
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) bytes += i % 7 == 0 ? "\"q\"\xE9" : "abc\r\n";
    for (size_t edge : {65535u, 65536u, 131071u, 131072u}) bytes[edge] = (edge % 2) ? '"' : '\xE9';
    bytes += "end"; // no line end after the last line: the text is the bytes as they are
    std::ofstream(dir_ + "/long.txt", std::ios::binary) << bytes;
    std::u16string text;
    for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    Result r = Run({"call", "FileTools.LoadData", "long.txt", dir_});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected = Literal(Variant(text)) + "\n";
    EXPECT_EQ(r.out.size(), expected.size()) << r.err;
    EXPECT_TRUE(r.out == expected) << "the streamed literal differs from the whole literal";
}

// LoadData of a large file through the host holds the text (two bytes a
// character) and little more: the printed literal is not built whole.
TEST_F(HostOutput, LoadDataOfALargeFileNeedsLittleMoreThanItsText) {
    const long size = 16L << 20;
    {
        std::ofstream out(dir_ + "/big.txt", std::ios::binary);
        std::string line(4000, 'x');
        line += "\r\n";
        for (long at = 0; at < size; at += static_cast<long>(line.size())) out << line;
    }
    std::ofstream(dir_ + "/small.txt", std::ios::binary) << "x";
    long base = PeakMemory({"call", "FileTools.LoadData", "small.txt", dir_});
    long peak = PeakMemory({"call", "FileTools.LoadData", "big.txt", dir_});
    ASSERT_GT(base, 0);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - base, size * 5 / 2) << "peak " << peak / 1048576 << " MiB, without the file "
                                           << base / 1048576 << " MiB, for a file of " << size / 1048576 << " MiB";
}
