// FileTools.NumLines, NumChars and LoadData against their floors, measured
// side by side in one run on the same files, from 1 KB to 100 MB:
//   NumLines, NumChars  vs  read + memchr: read the file in 128 KiB blocks
//                           and find every CR with memchr
//   LoadData            vs  read + widen:  read the file in 128 KiB blocks
//                           and widen every byte into a UTF-16 buffer the
//                           size of the file
// Each iteration runs the member and then its floor on the same file, so both
// see the same machine; the counters give the medians (ms, floor_ms) and
// `ratio` = member / floor (goals: counts within 2x, LoadData within 1.5x).
//
// Two files per size:
//   lines  32767 lines (fewer below 1 MB) of equal length, CR LF after each:
//          the largest line count NumLines accepts, long lines at 100 MB.
//   blank  one character on each of the first lines, up to 32767 characters,
//          then empty lines: a file NumChars must read to its end.
// NumChars on a `lines` file above 32 KB stops at its 32767-character limit
// (Overflow) long before the end; that row shows how early it stops.
#include "kestrix/FileTools.h"
#include "platform/error.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 128 * 1024;

enum class Kind { Lines, Blank };

std::string FixtureDir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrix_filetools_benchXXXXXX";
        std::string d = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
        std::atexit([] { std::filesystem::remove_all(FixtureDir()); });
        return d;
    }();
    return dir;
}

std::string MakeLines(size_t size) {
    size_t lines = std::min<size_t>(32767, size / 32);
    size_t len = size / lines - 2;
    std::string line;
    for (size_t i = 0; i < len; ++i) line += static_cast<char>('a' + i % 26);
    line += "\r\n";
    std::string all;
    all.reserve(lines * line.size());
    for (size_t i = 0; i < lines; ++i) all += line;
    return all;
}

std::string MakeBlank(size_t size) {
    std::string all;
    all.reserve(size);
    for (size_t i = 0; i < 32767 && all.size() + 3 <= size; ++i) all += "x\r\n";
    while (all.size() + 2 <= size) all += "\r\n";
    return all;
}

// The fixture's file name in FixtureDir(), written on first use.
std::string Fixture(Kind kind, size_t size) {
    static std::map<std::pair<Kind, size_t>, std::string> made;
    auto& name = made[{kind, size}];
    if (name.empty()) {
        name = (kind == Kind::Lines ? "lines_" : "blank_") + std::to_string(size) + ".txt";
        std::string bytes = kind == Kind::Lines ? MakeLines(size) : MakeBlank(size);
        int fd = ::open((FixtureDir() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t done = 0; fd >= 0 && done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    return name;
}

// ---- floors ----

size_t ReadMemchr(const std::string& path) {
    static std::vector<char> buf(kBlock);
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t crs = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) {
        const char* end = buf.data() + n;
        for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p) ++crs;
    }
    ::close(fd);
    return crs;
}

size_t ReadWiden(const std::string& path) {
    static std::vector<char> buf(kBlock);
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    std::unique_ptr<char16_t[]> text(new char16_t[static_cast<size_t>(st.st_size) + 1]);
    size_t at = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) {
        const auto* src = reinterpret_cast<const unsigned char*>(buf.data());
        char16_t* dst = text.get() + at;
        for (ssize_t i = 0; i < n; ++i) dst[i] = src[i];
        at += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(text.get());
    return at;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using Member = kestrix::Variant (kestrix::_FileTools::*)(kestrix::Variant&, kestrix::Variant&);

void Measure(benchmark::State& state, Member member, Kind kind, bool widenFloor) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string name = Fixture(kind, size), path = FixtureDir() + "/" + name;
    auto tools = kestrix::CreateObject<kestrix::_FileTools>(kestrix::CLSID_FileTools);
    kestrix::Variant fileName(kestrix::FromUtf8(name)), folder(kestrix::FromUtf8(FixtureDir()));
    std::vector<double> ours, floor;
    bool overflow = false;
    for (auto _ : state) {
        auto t0 = Clock::now();
        try {
            benchmark::DoNotOptimize(((*tools).*member)(fileName, folder));
        } catch (const platform::RuntimeError& e) {
            overflow = e.Number() == platform::err::Overflow;
            if (!overflow) state.SkipWithError(e.what());
        }
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(widenFloor ? ReadWiden(path) : ReadMemchr(path));
        auto t2 = Clock::now();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    double a = Median(ours), b = Median(floor);
    state.counters["ms"] = a * 1e3;
    state.counters["floor_ms"] = b * 1e3;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.counters["MB"] = static_cast<double>(size) / 1e6;
    if (overflow) state.SetLabel("stops at its limit: Overflow");
}

void BM_NumLines_lines(benchmark::State& s) { Measure(s, &kestrix::_FileTools::NumLines, Kind::Lines, false); }
void BM_NumChars_blank(benchmark::State& s) { Measure(s, &kestrix::_FileTools::NumChars, Kind::Blank, false); }
void BM_NumChars_lines(benchmark::State& s) { Measure(s, &kestrix::_FileTools::NumChars, Kind::Lines, false); }
void BM_LoadData_lines(benchmark::State& s) { Measure(s, &kestrix::_FileTools::LoadData, Kind::Lines, true); }
void BM_LoadData_blank(benchmark::State& s) { Measure(s, &kestrix::_FileTools::LoadData, Kind::Blank, true); }

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : {1000, 64'000, 1'000'000, 10'000'000, 100'000'000}) b->Arg(size);
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

} // namespace

BENCHMARK(BM_NumLines_lines)->Apply(Sizes);
BENCHMARK(BM_NumChars_blank)->Apply(Sizes);
BENCHMARK(BM_NumChars_lines)->Apply(Sizes);
BENCHMARK(BM_LoadData_lines)->Apply(Sizes);
BENCHMARK(BM_LoadData_blank)->Apply(Sizes);
BENCHMARK_MAIN();
