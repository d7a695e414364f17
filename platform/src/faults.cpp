#include "platform/faults.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string_view>

namespace platform::faults {
namespace {

constexpr size_t kKinds = 5;

struct Planned {
    long nth = 0; // 0: nothing planned
    int error = 0;
    bool andAfter = false;
};

struct State {
    std::mutex mutex;
    std::array<Planned, kKinds> plans{};
    std::array<long, kKinds> counts{};
    long fired = 0;
    bool environmentRead = false;
};

State& S() {
    static State state;
    return state;
}

// Set by the first plan or reset, or by a plan in the environment: until
// then a checkpoint is one load of this flag.
std::atomic<bool> g_armed{false};

void Arm() { g_armed.store(true, std::memory_order_release); }

size_t Index(Op op) { return static_cast<size_t>(op); }

bool ParseKind(std::string_view s, Op& op) {
    static constexpr std::pair<std::string_view, Op> kinds[] = {
        {"open", Op::Open}, {"write", Op::Write}, {"flush", Op::Flush}, {"rename", Op::Rename}, {"close", Op::Close}};
    for (const auto& [name, kind] : kinds)
        if (s == name) {
            op = kind;
            return true;
        }
    return false;
}

bool ParseError(std::string_view s, int& error) {
    static constexpr std::pair<std::string_view, int> names[] = {
        {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EIO", EIO},       {"EACCES", EACCES},
        {"EPERM", EPERM},   {"EROFS", EROFS},   {"EMFILE", EMFILE}, {"ENOENT", ENOENT}};
    for (const auto& [name, value] : names)
        if (s == name) {
            error = value;
            return true;
        }
    if (s.empty() || s.size() > 6) return false;
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    error = value;
    return value > 0;
}

// One "kind:N[+]:error" item.
bool ParseItem(std::string_view item, Op& op, Planned& plan) {
    const size_t a = item.find(':');
    const size_t b = a == std::string_view::npos ? a : item.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    std::string_view nth = item.substr(a + 1, b - a - 1);
    plan.andAfter = !nth.empty() && nth.back() == '+';
    if (plan.andAfter) nth.remove_suffix(1);
    if (nth.empty() || nth.size() > 9) return false;
    plan.nth = 0;
    for (char c : nth) {
        if (c < '0' || c > '9') return false;
        plan.nth = plan.nth * 10 + (c - '0');
    }
    return plan.nth > 0 && ParseKind(item.substr(0, a), op) && ParseError(item.substr(b + 1), plan.error);
}

bool PlanLocked(State& s, const std::string& text) {
    std::array<Planned, kKinds> plans = s.plans;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty()) continue;
        Op op{};
        Planned plan;
        if (!ParseItem(item, op, plan)) return false;
        plans[Index(op)] = plan;
    }
    s.plans = plans;
    return true;
}

void ReadEnvironmentLocked(State& s) {
    if (s.environmentRead) return;
    s.environmentRead = true;
    if (const char* text = std::getenv("KPLATFORM_FAULTS")) PlanLocked(s, text);
}

} // namespace

bool Armed() {
    if (g_armed.load(std::memory_order_acquire)) return true;
    static const bool planned = [] {
        const char* text = std::getenv("KPLATFORM_FAULTS");
        return text && *text;
    }();
    if (planned) Arm();
    return planned;
}

void FailAt(Op op, long nth, int error, bool andAfter) {
    Arm();
    State& s = S();
    std::lock_guard lock(s.mutex);
    ReadEnvironmentLocked(s);
    s.plans[Index(op)] = Planned{nth, error, andAfter};
}

bool Plan(const std::string& text) {
    Arm();
    State& s = S();
    std::lock_guard lock(s.mutex);
    ReadEnvironmentLocked(s);
    return PlanLocked(s, text);
}

void Reset() {
    Arm();
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.environmentRead = true; // a test that resets wants only its own plans
    s.plans = {};
    s.counts = {};
    s.fired = 0;
}

long Count(Op op) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.counts[Index(op)];
}

long Fired() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.fired;
}

int Check(Op op) {
    if (!Armed()) return 0;
    State& s = S();
    std::lock_guard lock(s.mutex);
    ReadEnvironmentLocked(s);
    const long n = ++s.counts[Index(op)];
    const Planned& plan = s.plans[Index(op)];
    if (plan.nth == 0 || plan.error == 0) return 0;
    if (n == plan.nth || (plan.andAfter && n > plan.nth)) {
        ++s.fired;
        return plan.error;
    }
    return 0;
}

} // namespace platform::faults
