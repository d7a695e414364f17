#pragma once
// Running the kestrix program from a test: where the build put it, and one
// run through the shell with its standard output, standard error and exit
// status.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace kestrix_tests {

// `s` as one word for the shell.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program folder: CORVANE_APP_DIR, else where the build put the host.
inline std::string AppDir() {
    const char* app = std::getenv("CORVANE_APP_DIR");
    return app && *app ? app : KESTRIX_APP_DIR;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
    std::string out, err;
    int status = -1; // the exit status, -1 when it did not exit
};

// Runs `exe ARGS`, standard error through the file `errPath` and standard
// input from the file `inPath` when one is given.
inline Result RunProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& errPath,
                         const std::string& inPath = {}) {
    std::string cmd = Quote(exe);
    for (const auto& a : args) cmd += " " + Quote(a);
    if (!inPath.empty()) cmd += " <" + Quote(inPath);
    cmd += " 2>" + Quote(errPath);
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int rc = pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = ReadAll(errPath);
    return r;
}

} // namespace kestrix_tests
