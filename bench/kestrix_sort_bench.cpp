// SearchAndSort.BubbleSort, InsertionSort and BinarySearch against the
// step-by-step algorithms that define their answers, on random arrays of
//   kind 0: Integers,
//   kind 1: Strings of up to 6 letters,
//   kind 2: a mix the comparison does not order consistently: Integers
//           alternating with Strings that read as numbers ("10" < "9" as
//           texts, 9 < "10" by value), which the library sorts by the steps
//           themselves, on small keys.
// Each benchmark times the library on a fresh copy of the array per iteration
// and reports, from the same run, the step-by-step time once (reference_ms)
// and the ratio reference / library (speedup). The step-by-step algorithms
// take minutes on 32767 mixed elements; that reference is timed only when
// KESTRIX_SORT_BENCH_SLOW=1 (else the 4096-element mix gives the ratio).
//
// BM_BinarySearchInOrder times BinarySearch on 32767 Integers already in
// order against, in the same run: one pass over the same array comparing
// each element with the next (ratio_one_pass: the goal is close to 1), that
// pass with the value model's general comparison, and std::lower_bound on the
// same numbers as plain 16-bit integers and on the array itself with the
// value model's comparison (ratio_lower_bound, ratio_variant_lower_bound:
// what a search costs when it may assume the order, which BinarySearch may
// not, as it must leave the array as the bubble sort would).
//
// The arrays have the bounds -16383..16383 (or -(n/2)..): with an upper bound
// of 32767 the 16-bit index overflows after the sort, and with bounds whose
// sum leaves 16 bits the midpoint does.
#include "kestrix/SearchAndSort.h"

#include "ReferenceAlgorithms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using kestrix::Variant;

enum Kind { Integers, Strings, Mixed };

Variant RandomArray(Kind kind, int n) {
    std::mt19937 rng(2024);
    std::vector<Variant> items;
    for (int i = 0; i < n; ++i) {
        int value = std::uniform_int_distribution<int>(-32768, 32767)(rng);
        if (kind == Integers || (kind == Mixed && i % 2 == 0)) {
            items.emplace_back(static_cast<int16_t>(value));
        } else if (kind == Mixed) {
            std::string s = std::to_string(value);
            items.emplace_back(std::u16string(s.begin(), s.end()));
        } else {
            std::u16string s(std::uniform_int_distribution<int>(1, 6)(rng), u'a');
            for (auto& c : s) c = static_cast<char16_t>(u'a' + std::uniform_int_distribution<int>(0, 25)(rng));
            items.emplace_back(std::move(s));
        }
    }
    return Variant(kestrix::VariantArray(-(n / 2), std::move(items)));
}

const Variant& Fixture(Kind kind, int n) {
    static std::map<std::pair<int, int>, Variant> fixtures;
    auto [it, fresh] = fixtures.try_emplace({kind, n});
    if (fresh) it->second = RandomArray(kind, n);
    return it->second;
}

enum Member { Bubble, Insertion, Search };

double ReferenceSeconds(Member member, Kind kind, int n) {
    Variant a = Fixture(kind, n);
    Variant find = a.Array().Items()[100];
    auto t0 = Clock::now();
    switch (member) {
    case Bubble: kestrix::reference::BubbleSort(a); break;
    case Insertion: kestrix::reference::InsertionSort(a); break;
    case Search: benchmark::DoNotOptimize(kestrix::reference::BinarySearch(a, find)); break;
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Run(benchmark::State& state, Member member) {
    auto kind = static_cast<Kind>(state.range(0));
    int n = static_cast<int>(state.range(1));
    // Timed once per process: Google Benchmark calls this function several
    // times while it settles the iteration count.
    static std::map<std::tuple<int, int, int>, double> reference;
    const char* slow = std::getenv("KESTRIX_SORT_BENCH_SLOW");
    bool timeReference = kind != Mixed || n <= 4096 || (slow && std::string(slow) == "1");
    double& ref = reference[{member, kind, n}];
    if (ref == 0 && timeReference) ref = ReferenceSeconds(member, kind, n);

    auto sorter = kestrix::CreateObject<kestrix::_SearchAndSort>(kestrix::CLSID_SearchAndSort);
    Variant find = Fixture(kind, n).Array().Items()[100];
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Variant a = Fixture(kind, n);
        state.ResumeTiming();
        auto t0 = Clock::now();
        switch (member) {
        case Bubble: sorter->BubbleSort(a); break;
        case Insertion: sorter->InsertionSort(a); break;
        case Search: benchmark::DoNotOptimize(sorter->BinarySearch(a, find)); break;
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (ref != 0) {
        state.counters["reference_ms"] = ref * 1e3;
        state.counters["speedup"] = ref / (seconds / static_cast<double>(state.iterations()));
    }
}

void BM_BubbleSort(benchmark::State& state) { Run(state, Bubble); }
void BM_InsertionSort(benchmark::State& state) { Run(state, Insertion); }
void BM_BinarySearch(benchmark::State& state) { Run(state, Search); }
void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "n"})->Unit(benchmark::kMillisecond);
    b->Args({Integers, 32767})->Args({Strings, 32767})->Args({Mixed, 4096})->Args({Mixed, 32767});
}
BENCHMARK(BM_BubbleSort)->Apply(Cases);
BENCHMARK(BM_InsertionSort)->Apply(Cases);
BENCHMARK(BM_BinarySearch)->Apply(Cases);

// BinarySearch on an array already in order, and its floors in the same run.
void BM_BinarySearchInOrder(benchmark::State& state) {
    Variant sorted = Fixture(Integers, 32767);
    kestrix::reference::InsertionSort(sorted);
    std::vector<int16_t> plain;
    for (const Variant& v : sorted.Array().Items()) plain.push_back(v.Int());
    const auto& items = sorted.Array().Items();
    auto sorter = kestrix::CreateObject<kestrix::_SearchAndSort>(kestrix::CLSID_SearchAndSort);
    std::mt19937 rng(9);
    auto seconds = [](auto&& f, int rounds) {
        auto t0 = Clock::now();
        for (int r = 0; r < rounds; ++r) f();
        return std::chrono::duration<double>(Clock::now() - t0).count() / rounds;
    };
    double library = 0, onePass = 0, valueModelPass = 0, lowerBound = 0, variantLowerBound = 0;
    for (auto _ : state) {
        Variant find(static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng)));
        library += seconds([&] { benchmark::DoNotOptimize(sorter->BinarySearch(sorted, find)); }, 20);
        // One pass over the same array, reading each element once.
        onePass += seconds(
            [&] {
                size_t out = 0;
                for (size_t j = 0; j + 1 < items.size(); ++j) out += items[j].Int() > items[j + 1].Int();
                benchmark::DoNotOptimize(out);
            },
            20);
        // The same pass with the value model's general comparison.
        valueModelPass += seconds(
            [&] {
                size_t out = 0;
                for (size_t j = 0; j + 1 < items.size(); ++j) out += kestrix::IsGreater(items[j], items[j + 1]);
                benchmark::DoNotOptimize(out);
            },
            20);
        int16_t f = find.Int();
        lowerBound += seconds([&] { benchmark::DoNotOptimize(std::lower_bound(plain.begin(), plain.end(), f)); }, 2000);
        variantLowerBound += seconds(
            [&] {
                benchmark::DoNotOptimize(
                    std::lower_bound(items.begin(), items.end(), find,
                                     [](const Variant& a, const Variant& b) { return kestrix::IsLess(a, b); }));
            },
            2000);
    }
    double k = static_cast<double>(state.iterations());
    state.counters["library_us"] = library / k * 1e6;
    state.counters["one_pass_us"] = onePass / k * 1e6;
    state.counters["value_model_pass_us"] = valueModelPass / k * 1e6;
    state.counters["lower_bound_us"] = lowerBound / k * 1e6;
    state.counters["variant_lower_bound_us"] = variantLowerBound / k * 1e6;
    state.counters["ratio_one_pass"] = library / onePass;
    state.counters["ratio_lower_bound"] = library / lowerBound;
    state.counters["ratio_variant_lower_bound"] = library / variantLowerBound;
}
BENCHMARK(BM_BinarySearchInOrder)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
