// `kestrix call --json -` with a 1.2 MB request on standard input (one
// FindItemIndex call on 32767 Strings, its array echoed back in the result),
// against its floors measured in the same run:
//   cat          `cat` reading the same standard input to /dev/null: starting
//                a process and reading the request in bulk
//   json         parsing the request and writing it out again in this process
//                (nlohmann-json, as kestrix does), with no process at all
// Reported: the kestrix process's CPU time (user + system) and wall time,
// each floor, and ratio = kestrix / (cat + json), CPU time, medians of 21
// interleaved runs. KESTRIX_BENCH_EXE names another kestrix to measure (an
// older build, for a before/after figure in the same run).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

const std::string& Request() {
    static const std::string text = [] {
        std::mt19937 rng(1);
        json items = json::array();
        for (int i = 0; i < 32767; ++i) {
            std::string s(std::uniform_int_distribution<int>(5, 12)(rng), 'a');
            for (char& c : s) c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 15)(rng));
            items.push_back({{"type", "String"}, {"value", s}});
        }
        json request = {
            {"class", "SearchAndSort"},
            {"calls",
             {{{"member", "FindItemIndex"},
               {"args",
                {{{"type", "Array"}, {"lower", -16383}, {"items", items}}, {{"type", "String"}, {"value", "zzz"}}}}}}}};
        return request.dump();
    }();
    return text;
}

const std::string& RequestFile() {
    static const std::string path = [] {
        std::string p = "/tmp/kestrix_json_bench_request.json";
        std::ofstream(p, std::ios::binary) << Request();
        return p;
    }();
    return path;
}

struct Times {
    double cpu = 0, wall = 0;
};

// One run of argv with the request on standard input and output discarded.
Times RunProcess(std::vector<std::string> args) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, RequestFile().c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Times t;
    auto t0 = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
        auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6; };
        t.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    posix_spawn_file_actions_destroy(&fa);
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void CallJsonFromStdin(benchmark::State& state) {
    const char* other = std::getenv("KESTRIX_BENCH_EXE");
    const std::string exe = other && *other ? other : std::string(KESTRIX_APP_DIR) + "/kestrix";
    ::setenv("KESTRIX_REGISTRY", "/tmp/kestrix_json_bench_registry.db", 1);
    std::vector<double> cpu, wall, cat, inProcess;
    for (auto _ : state) {
        for (int i = 0; i < 21; ++i) {
            Times k = RunProcess({exe, "call", "--json", "-"});
            cpu.push_back(k.cpu);
            wall.push_back(k.wall);
            cat.push_back(RunProcess({"cat"}).cpu);
            auto t0 = Clock::now();
            std::string out = json::parse(Request()).dump();
            benchmark::DoNotOptimize(out);
            inProcess.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
    }
    double floor = Median(cat) + Median(inProcess);
    state.counters["kestrix_cpu_ms"] = Median(cpu) * 1e3;
    state.counters["kestrix_wall_ms"] = Median(wall) * 1e3;
    state.counters["cat_ms"] = Median(cat) * 1e3;
    state.counters["json_ms"] = Median(inProcess) * 1e3;
    state.counters["ratio"] = Median(cpu) / floor;
    state.counters["request_MB"] = static_cast<double>(Request().size()) / 1e6;
}

} // namespace

BENCHMARK(CallJsonFromStdin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
