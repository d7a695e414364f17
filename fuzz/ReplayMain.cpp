// The plain driver of a fuzz target, for builds without libFuzzer (any
// compiler): runs the target once on each file named on the command line, or
// on each file of each folder named, in name order. CTest runs every target
// this way on its committed corpus, so every input that ever found a fault
// is tried again by every build.
//
//   fuzz_TARGET [-v] FILE|FOLDER...
//
// A broken invariant or a sanitizer report ends the run (abort); with -v
// each input's name is printed before it runs, to tell which one did it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    bool verbose = false;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-v") {
            verbose = true;
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> inside;
            for (const auto& entry : fs::directory_iterator(arg, ec))
                if (entry.is_regular_file()) inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            if (inside.empty()) {
                std::fprintf(stderr, "%s: the folder %s holds no input\n", argv[0], arg.c_str());
                return 2;
            }
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(arg, ec)) {
            files.emplace_back(arg);
        } else {
            std::fprintf(stderr, "%s: no file or folder %s\n", argv[0], arg.c_str());
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [-v] FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (verbose) std::fprintf(stderr, "%s (%zu bytes)\n", file.c_str(), input.size());
        bytes += input.size();
        // A copy of its own, as libFuzzer gives it: reading past the end
        // shows. An empty input is a valid pointer too, as libFuzzer's is.
        std::vector<uint8_t> copy(input.begin(), input.end());
        static uint8_t none;
        LLVMFuzzerTestOneInput(copy.empty() ? &none : copy.data(), copy.size());
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%zu inputs (%zu bytes) replayed in %lld ms\n", files.size(), bytes,
                static_cast<long long>(ms.count()));
    return 0;
}
