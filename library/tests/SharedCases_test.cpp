// The cases both builds run (tests/cases/members.txt): here through the
// library's dispatch path, on Windows through VBScript (tests/windows/cases.vbs).
#include "DispatchCall.h"
#include "platform/process.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace kestrix;

namespace {

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == sep && depth == 0) {
            parts.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(Trim(cur));
    return parts;
}

Variant Value(const std::string& t) {
    if (t == "E") return Variant();
    if (t == "N") return Variant::Null();
    if (t == "M") return Variant::Missing();
    if (t.rfind("I:", 0) == 0) return Variant(static_cast<int16_t>(std::stoi(t.substr(2))));
    if (t.rfind("L:", 0) == 0) return Variant(static_cast<int32_t>(std::stol(t.substr(2))));
    if (t.rfind("D:", 0) == 0) return Variant(std::stod(t.substr(2)));
    if (t.rfind("S:", 0) == 0) return Variant(FromUtf8(t.substr(2)));
    if (t == "B:True") return Variant(true);
    if (t == "B:False") return Variant(false);
    if (t.rfind("A", 0) == 0) {
        const size_t colon = t.find(':');
        const int32_t lower = std::stoi(t.substr(1, colon - 1));
        const std::string inner = t.substr(colon + 2, t.size() - colon - 3); // inside [ ]
        std::vector<Variant> items;
        if (!Trim(inner).empty())
            for (const std::string& item : Split(inner, ',')) items.push_back(Value(item));
        return Variant(VariantArray(lower, std::move(items)));
    }
    ADD_FAILURE() << "cannot read the value " << t;
    return Variant();
}

std::vector<Variant> Values(const std::string& list) {
    std::vector<Variant> values;
    if (list.empty()) return values;
    for (const std::string& t : Split(list, ';')) values.push_back(Value(t));
    return values;
}

} // namespace

TEST(SharedCases, EveryCaseGivesItsResultErrorWriteBackAndEvents) {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    ASSERT_NE(dir, nullptr);
    std::ifstream in(std::string(dir) + "/library/tests/cases/members.txt");
    ASSERT_TRUE(in) << "library/tests/cases/members.txt";
    platform::ProcessRecorder programs; // Internet starts nothing here
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (Trim(line).empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, '|');) f.push_back(Trim(part));
        while (f.size() < 6) f.emplace_back();
        SCOPED_TRACE(line);
        const ClassInfo* cls = FindClass(f[0]);
        ASSERT_NE(cls, nullptr);
        auto object = CreateObject<IDispatch>(cls->clsid);
        std::vector<Variant> args = Values(f[2]);
        kestrix::testing::Outcome out = kestrix::testing::Dispatch(object.Get(), f[1].c_str(), args);
        if (f[3].rfind("error ", 0) == 0) {
            EXPECT_EQ(out.error, std::stoi(f[3].substr(6)));
        } else {
            EXPECT_EQ(out.error, 0);
            EXPECT_EQ(out.result, Value(f[3]));
        }
        if (!f[4].empty()) {
            EXPECT_EQ(out.args, Values(f[4]));
        }
        std::string events;
        for (const auto& box : out.boxes) events += (events.empty() ? "" : "; ") + std::string("box ") + box.title;
        for (int i = 0; i < out.beeps; ++i) events += (events.empty() ? "" : "; ") + std::string("beep");
        EXPECT_EQ(events, f[5]);
        ++cases;
    }
    EXPECT_GT(cases, 40);
}
