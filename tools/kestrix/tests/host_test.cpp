// The kestrix host as users and programs run it.
#include "KestrixRun.h"
#include "literals.h"
#include "testsupport/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrix;
using json = nlohmann::ordered_json;

namespace {

using namespace kestrix_tests;

// Each test runs against its own PrivateRegistry. Its folder, dir_, also holds the test's files
// and the standard input and standard error of its runs.
class Host : public ::testing::Test {
protected:
    // AppDir gives CORVANE_APP_DIR when set, else the folder the build used.
    void SetUp() override { exe_ = AppDir() + "/kestrix"; }
    // Runs kestrix with the arguments (and standard input from `input`, if
    // given); gives standard output and the exit status, and keeps standard
    // error in err_ for failure messages.
    std::string Run(const std::vector<std::string>& args, int* status, const std::string* input = nullptr) {
        // Standard input is written to a file first and redirected. Standard error goes to the
        // same file on every run, so err_ always holds the last run's.
        if (input) std::ofstream(dir_ + "/stdin", std::ios::binary) << *input;
        Result r = RunProgram(exe_, args, dir_ + "/stderr", input ? dir_ + "/stdin" : std::string());
        *status = r.status;
        err_ = std::move(r.err);
        return std::move(r.out);
    }
    testsupport::PrivateRegistry registry_;
    // dir_ is initialised from registry_, which works only because members are initialised in
    // declaration order and registry_ is declared first.
    std::string exe_, dir_ = registry_.Folder(), err_;
};

} // namespace

// Registration, an exact export of the class key, spot checks of the ProgID, interface and type
// library keys, then unregistration.
TEST_F(Host, RegisterExportUnregister) {
    int status;
    Run({"register"}, &status);
    ASSERT_EQ(status, 0);
    // The InprocServer32 and win32 values are compared with the canonical path of libkestrix.so,
    // so registration must write that resolved path.
    const std::string lib = std::filesystem::canonical(AppDir() + "/libkestrix.so").string();
    std::string clsid =
        Run({"reg", "export", "HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(clsid,
              "REGEDIT4\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}]\r\n@=\"Kestrix.FileTools\"\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\InprocServer32]\r\n@=\"" +
                  lib +
                  "\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n\r\n"
                  "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\ProgID]\r\n@=\"Kestrix."
                  "FileTools\"\r\n\r\n"
                  "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\TypeLib]\r\n"
                  "@=\"{DB687A86-14AD-4390-8D40-D727CD0E7745}\"\r\n\r\n"
                  "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\Version]\r\n@=\"5.1\"\r\n\r\n");
    // The short root name HKCR is accepted; the export prints the full name HKEY_CLASSES_ROOT.
    std::string progId = Run({"reg", "export", "HKCR\\Kestrix.FileTools"}, &status);
    EXPECT_NE(
        progId.find("[HKEY_CLASSES_ROOT\\Kestrix.FileTools\\CLSID]\r\n@=\"{799C310F-191E-4FA6-89A7-DED8F7C4B868}\""),
        std::string::npos);
    std::string iface = Run({"reg", "export", "HKCR\\Interface\\{1E7160E1-61A0-48EC-A024-99DA6E394E7F}"}, &status);
    EXPECT_NE(iface.find("@=\"_FileTools\""), std::string::npos);
    EXPECT_NE(iface.find("\\ProxyStubClsid32]\r\n@=\"{00020424-0000-0000-C000-000000000046}\""), std::string::npos);
    std::string typeLib = Run({"reg", "export", "HKCR\\TypeLib\\{DB687A86-14AD-4390-8D40-D727CD0E7745}"}, &status);
    EXPECT_NE(typeLib.find("\\5.1]\r\n@=\"Kestrix Library\""), std::string::npos);
    EXPECT_NE(typeLib.find("\\5.1\\0\\win32]\r\n@=\"" + lib + "\""), std::string::npos);

    Run({"unregister"}, &status);
    ASSERT_EQ(status, 0);
    // After unregistering, each of the four keys is absent: nothing on standard output and exit 1.
    for (const char* key : {"HKCR\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}", "HKCR\\Kestrix.FileTools",
                            "HKCR\\Interface\\{1E7160E1-61A0-48EC-A024-99DA6E394E7F}",
                            "HKCR\\TypeLib\\{DB687A86-14AD-4390-8D40-D727CD0E7745}"}) {
        EXPECT_EQ(Run({"reg", "export", key}, &status), "") << key;
        EXPECT_EQ(status, 1) << key;
    }
}

TEST_F(Host, JsonCalls) {
    // Two line breaks, then abc: NumLines gives 3 and loaddata gives "abc".
    std::ofstream(dir_ + "/three.txt", std::ios::binary) << "\r\n\r\nabc";
    const json folder = {{"type", "String"}, {"value", dir_}};
    const json name = {{"type", "String"}, {"value", "three.txt"}};
    // Six calls go to one FileTools object. The member name loaddata matches regardless of case. A
    // Null file name fails with 94, a Missing optional argument is accepted, one argument too few
    // fails with 450 and an unknown member fails with 438. No failure stops the calls after it.
    const json request = {{"class", "FileTools"},
                          {"calls",
                           {{{"member", "NumLines"}, {"args", {name, folder}}},
                            {{"member", "loaddata"}, {"args", {name, folder}}},
                            {{"member", "NumChars"}, {"args", {{{"type", "Null"}}, folder}}},
                            {{"member", "Exist"}, {"args", {name, {{"type", "Missing"}}}}},
                            {{"member", "NumLines"}, {"args", {name}}},
                            {{"member", "Nothing"}, {"args", json::array()}}}}};
    int status;
    json out = json::parse(Run({"call", "--no-launch", "--json", request.dump()}, &status));
    EXPECT_EQ(status, 0);
    // R builds a whole result with no messages, beeps or started programs; E builds an error
    // object.
    auto R = [](json result, json args, json error) {
        return json{{"result", result},          {"args", args}, {"error", error},
                    {"messages", json::array()}, {"beeps", 0},   {"started", json::array()}};
    };
    auto E = [](int n, const char* d) { return json{{"number", n}, {"description", d}}; };
    json expected = {
        {"results",
         {R({{"type", "Integer"}, {"value", 3}}, {name, folder}, nullptr),
          R({{"type", "String"}, {"value", "abc"}}, {name, folder}, nullptr),
          R({{"type", "Empty"}}, {{{"type", "Null"}}, folder}, E(94, "Invalid use of Null")),
          R({{"type", "Boolean"}, {"value", false}}, {name, {{"type", "Missing"}}}, nullptr),
          R({{"type", "Empty"}}, {name}, E(450, "Wrong number of arguments or invalid property assignment")),
          R({{"type", "Empty"}}, json::array(), E(438, "Object doesn't support this property or method"))}}};
    EXPECT_EQ(out, expected) << out.dump(1);
}

TEST_F(Host, JsonRequestsThatCannotBeCarriedOut) {
    int status;
    // A class no copy of the library has: every call fails, none stops the others.
    json out = json::parse(Run(
        {"call", "--json",
         R"({"class":"NoSuchClass","calls":[{"member":"Pi","args":[]},{"member":"Pi","put":{"type":"Double","value":3}}]})"},
        &status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(out["results"].size(), 2u);
    // 429 is the number Call records when there is no object, for the put as for the get.
    for (const auto& r : out["results"]) EXPECT_EQ(r["error"]["number"], 429);
    // Malformed requests: exit status 2.
    for (const char* bad :
         {"not json", R"({"calls":[]})", R"({"class":"FileTools","calls":[{"args":[]}]})",
          R"({"class":"FileTools","calls":[{"member":"Exist","args":[{"type":"Integer","value":40000}]}]})",
          R"({"class":"FileTools","calls":[{"member":"Exist","args":[{"type":"Date"}]}]})"}) {
        Run({"call", "--json", bad}, &status);
        EXPECT_EQ(status, 2) << bad;
    }
}

TEST_F(Host, FriendlyCallsAndMembers) {
    std::ofstream(dir_ + "/notes.txt", std::ios::binary) << "a\r\nb\r\n";
    int status;
    // A bare word that is not a number reads as a string, so notes.txt and the folder path need no
    // quotes.
    EXPECT_EQ(Run({"call", "FileTools.NumLines", "notes.txt", dir_}, &status), "2\n");
    EXPECT_EQ(status, 0);
    // The ProgID form Kestrix.FileTools works as a class, and the printed literal keeps the CR LF
    // inside its quotes.
    EXPECT_EQ(Run({"call", "Kestrix.FileTools.LoadData", "\"notes.txt\"", dir_}, &status), "\"a\r\nb\"\n");
    // A missing file is a member error, so the run exits with 1.
    Run({"call", "FileTools.NumLines", "missing.txt", dir_}, &status);
    EXPECT_EQ(status, 1);
    std::string members = Run({"members", "FileTools"}, &status);
    EXPECT_NE(
        members.find("0x60030007  Function Exist(ByRef FileName As String, [ByRef FilePath As String]) As Boolean"),
        std::string::npos);
    // An unknown class given to members exits with 1.
    Run({"members", "Nothing"}, &status);
    EXPECT_EQ(status, 1);
}

// --version gives the library's version, the one its registration and type
// information carry; it takes nothing after it.
TEST_F(Host, Version) {
    int status;
    EXPECT_EQ(Run({"--version"}, &status), "kestrix 5.1\n");
    EXPECT_EQ(status, 0);
    // With anything after --version, nothing is printed and the exit status is 2.
    EXPECT_EQ(Run({"--version", "x"}, &status), "");
    EXPECT_EQ(status, 2);
    EXPECT_NE(Run({"--help"}, &status).find("kestrix --version"), std::string::npos);
}

// Each case is read with ParseLiteral and written with Literal. A number without a suffix takes
// the narrowest kind that fits, so 12 is an Integer and 70000 a Long written with &. The suffixes
// & # ! force Long, Double and Single. A word that is neither number nor keyword is a string, and
// a quote inside a string is doubled. Array takes an optional lower bound before a colon.
TEST(Literals, ReadAndWrite) {
    struct Case {
        const char* text;
        Variant value;
        const char* written;
    } cases[] = {
        {"12", Variant(int16_t{12}), "12"},
        {"70000", Variant(int32_t{70000}), "70000&"},
        {"12&", Variant(int32_t{12}), "12&"},
        {"1.5", Variant(1.5), "1.5"},
        {"2#", Variant(2.0), "2#"},
        {"1.5!", Variant(1.5f), "1.5!"},
        {"-3", Variant(int16_t{-3}), "-3"},
        {"true", Variant(true), "True"},
        {"Null", Variant::Null(), "Null"},
        {"Empty", Variant(), "Empty"},
        {"Missing", Variant::Missing(), "Missing"},
        {"\"say \"\"hi\"\"\"", Variant(u"say \"hi\""), "\"say \"\"hi\"\"\""},
        {"notes.txt", Variant(u"notes.txt"), "\"notes.txt\""},
        {"", Variant(u""), "\"\""},
        {"1e", Variant(u"1e"), "\"1e\""},
        {"Array(3, \"a,b\", Array())",
         Variant(VariantArray(0, {Variant(int16_t{3}), Variant(u"a,b"), Variant(VariantArray(0, {}))})),
         "Array(3, \"a,b\", Array())"},
        {"Array(1: 5, 6)", Variant(VariantArray(1, {Variant(int16_t{5}), Variant(int16_t{6})})), "Array(1: 5, 6)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLiteral(c.text), c.value) << c.text;
        EXPECT_EQ(Literal(c.value), c.written) << c.text;
    }
    // % forces an Integer, and 40000 lies outside its 16-bit range.
    EXPECT_THROW(ParseLiteral("40000%"), BadRequest);
}

// ToJson(FromJson(j)) must give j back exactly. An Array with no lower bound or items must stay
// distinct from one with lower 0 and no items, and Integer and Long keep their range ends.
TEST(Literals, JsonValuesRoundTrip) {
    for (
        const char* text :
        {R"({"type":"Empty"})", R"({"type":"Null"})", R"({"type":"Missing"})", R"({"type":"Boolean","value":true})",
         R"({"type":"Integer","value":-32768})", R"({"type":"Long","value":2147483647})",
         R"({"type":"Single","value":1.1})", R"({"type":"Double","value":0.1})",
         R"({"type":"String","value":"caf\u00e9 \r\n"})", R"({"type":"Array"})",
         R"({"type":"Array","lower":-2,"items":[{"type":"Integer","value":1},{"type":"Array","lower":0,"items":[]}]})"}) {
        json j = json::parse(text);
        EXPECT_EQ(ToJson(FromJson(j)), j) << text;
    }
}

namespace {

// A request with one BubbleSort call on `argument` (JSON text).
std::string SortRequest(const std::string& argument) {
    // The argument is pasted in as it stands, so it must already be JSON text.
    return R"({"class":"SearchAndSort","calls":[{"member":"BubbleSort","args":[)" + argument + "]}]}";
}

// {"type":"Array",...} holding `inner`, `levels` times over.
std::string NestedJson(int levels, std::string inner = R"({"type":"Integer","value":1})") {
    // NestedJson(2) gives
    // {"type":"Array","lower":0,"items":[{"type":"Array","lower":0,"items":[INNER]}]}; an inner
    // value that is itself an array adds one more level.
    std::string open, close;
    for (int k = 0; k < levels; ++k) {
        open += R"({"type":"Array","lower":0,"items":[)";
        close += "]}";
    }
    return open + inner + close;
}

// NestedLiteral(2) gives "Array(Array(1))".
std::string NestedLiteral(int levels) {
    std::string s;
    for (int k = 0; k < levels; ++k) s += "Array(";
    s += "1";
    return s + std::string(static_cast<size_t>(levels), ')');
}

} // namespace

// Whatever its bytes, a request that cannot be read gets a JSON error object
// (itself valid UTF-8) and exit status 2, never an abort.
TEST_F(Host, MalformedRequestsWhateverTheirBytes) {
    // The cases put bytes that are not UTF-8 in a string value, a member name, a key, a type name
    // and the class name. They also include a request that ends early, stray bytes alone and a NUL
    // inside the class name; the explicit length keeps that NUL in the string.
    const std::string bad[] = {
        R"({"class":"Mathematical","calls":[{"member":"Pi","args":[{"type":"String","value":")"
        "\xff"
        R"("}]}]})",
        R"({"class":"Mathematical","calls":[{"member":"P)"
        "\xe9"
        R"(","args":[]}]})",
        R"({"cl)"
        "\xe9"
        R"(ss":"Mathematical","calls":[]})",
        R"({"class":"Mathematical","calls":[{"member":"Pi","args":[{"type":"Str)"
        "\xc0\xaf"
        R"("}]}]})",
        R"({"class":"Math)"
        "\xed\xa0\x80"
        R"(","calls":[]})", // a surrogate written as UTF-8
        R"({"class":"Mathematical","calls":[{"member":"Pi","args":[{"type":")"
        "\xf0\x9f\x98",
        "\x80\x81\x82",
        std::string("{\"class\":\"Ma\0th\"}", 17),
    };
    for (const std::string& request : bad) {
        for (bool fromStdin : {false, true}) {
            // A program argument ends at its first NUL, so that request goes only through standard
            // input.
            if (!fromStdin && request.find('\0') != std::string::npos) continue; // no argument holds a NUL
            int status;
            std::string out =
                fromStdin ? Run({"call", "--json", "-"}, &status, &request) : Run({"call", "--json", request}, &status);
            EXPECT_EQ(status, 2) << request << "\n" << err_;
            json error;
            ASSERT_NO_THROW(error = json::parse(out)) << out; // the parser insists on UTF-8
            // Beyond parsing, the output must carry the reason as a string under "error".
            ASSERT_TRUE(error.contains("error") && error["error"].is_string()) << out;
            EXPECT_TRUE(IsUtf8(err_)) << err_;
        }
    }
    // The literal form: a value or a name that is not UTF-8 is a usage error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"call", "Mathematical.RndInt", "\xff", "3"},
          std::vector<std::string>{"call", "SearchAndSort.BubbleSort", "Array(\"\xe9t\xe9\", 1)"},
          std::vector<std::string>{"call", "Mathem\xe1tical.RndInt", "1", "3"},
          std::vector<std::string>{"call", "Mathematical.Pi=\xff"}}) {
        int status;
        EXPECT_EQ(Run(args, &status), "") << args[2];
        EXPECT_EQ(status, 2) << args[2] << "\n" << err_;
        EXPECT_TRUE(IsUtf8(err_)) << err_;
        EXPECT_NE(err_.find("not UTF-8"), std::string::npos) << err_;
    }
}

TEST(Literals, ValidUtf8ReplacesOnlyWhatIsNotUtf8) {
    // A valid two-byte and a valid four-byte sequence pass IsUtf8, and valid text comes back from
    // ValidUtf8 unchanged.
    EXPECT_TRUE(IsUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_EQ(ValidUtf8("caf\xc3\xa9"), "caf\xc3\xa9");
    // Each bad text fails IsUtf8, and ValidUtf8 makes it valid with U+FFFD (bytes EF BF BD)
    // somewhere in it.
    for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"}) {
        EXPECT_FALSE(IsUtf8(bad)) << bad;
        EXPECT_TRUE(IsUtf8(ValidUtf8(bad))) << bad;
        EXPECT_NE(ValidUtf8(bad).find("\xef\xbf\xbd"), std::string::npos) << bad;
    }
}

// Arrays may hold arrays 64 levels deep; deeper ones are refused before they
// are built, in both forms, however deep (no reader, writer or copy recurses
// further).
TEST_F(Host, NestingIsLimitedTo64Levels) {
    int status;
    // 64 levels are accepted in both JSON and literal form. The argument comes back unchanged, so
    // the literal run prints only the Empty result.
    std::string request = SortRequest(NestedJson(64));
    json out = json::parse(Run({"call", "--json", "-"}, &status, &request));
    EXPECT_EQ(status, 0) << err_;
    EXPECT_EQ(out["results"][0]["args"][0], json::parse(NestedJson(64))) << err_;
    EXPECT_EQ(Run({"call", "SearchAndSort.BubbleSort", NestedLiteral(64)}, &status), "Empty\n");
    EXPECT_EQ(status, 0) << err_;

    // 100000 nested brackets under an extra "note" key: the limit holds while the JSON text itself
    // is parsed, not only for the values built from it.
    std::string deepJunk = SortRequest(R"({"type":"Integer","value":1,"note":)" + std::string(100000, '[') +
                                       std::string(100000, ']') + "}");
    // Each of these is refused with exit 2 and "nested too deeply": 65 arrays, 100000 arrays, 65
    // arrays around an empty array, the deep junk and a put value 65 deep.
    for (const std::string& deep :
         {SortRequest(NestedJson(65)), SortRequest(NestedJson(100000)),
          SortRequest(NestedJson(65, R"({"type":"Array"})")), deepJunk,
          std::string(R"({"class":"SearchAndSort","calls":[{"member":"BubbleSort","put":)") + NestedJson(65) + "}]}"}) {
        out = json::parse(Run({"call", "--json", "-"}, &status, &deep));
        EXPECT_EQ(status, 2) << deep.substr(0, 200) << "\n" << err_;
        EXPECT_NE(out.value("error", "").find("nested too deeply"), std::string::npos) << out.dump();
    }
    // The literal form refuses 65 levels the same way, with nothing on standard output.
    EXPECT_EQ(Run({"call", "SearchAndSort.BubbleSort", NestedLiteral(65)}, &status), "");
    EXPECT_EQ(status, 2) << err_;
    EXPECT_NE(err_.find("nested too deeply"), std::string::npos) << err_;
}

TEST(Literals, NestingIsLimitedInProcess) {
    // The same limits hold in process: ParseLiteral and ParseRequest accept 64 levels and throw
    // BadRequest at 65 and at 100000.
    EXPECT_NO_THROW(ParseLiteral(NestedLiteral(64)));
    for (int levels : {65, 100000}) {
        EXPECT_THROW(ParseLiteral(NestedLiteral(levels)), BadRequest) << levels;
        EXPECT_THROW(ParseRequest(SortRequest(NestedJson(levels))), BadRequest) << levels;
    }
    json deepest = json::parse(NestedJson(64));
    // The deepest value allowed survives a JSON round trip and a literal round trip unchanged.
    EXPECT_EQ(ToJson(FromJson(deepest)), deepest);
    EXPECT_EQ(ParseLiteral(Literal(ParseLiteral(NestedLiteral(64)))), ParseLiteral(NestedLiteral(64)));
}

// Bounds and numbers outside their kind's range are usage errors (exit 2),
// as any other literal that cannot be read.
TEST_F(Host, LiteralsOutOfRange) {
    // A lower bound must fit a Long, and so must the upper bound it implies: Array(2147483647: 1,
    // 2) would end at 2147483648. A Single must not exceed 3.4028235E+38, the text the next test
    // expects for its largest value, and the range check reaches into nested arrays.
    for (const char* literal :
         {"Array(2147483647: 1, 2)", "Array(-2147483649: 1)", "Array(1e10: 1)", "Array(40000%: 1)",
          "Array(2147483648&: 1)", "1e999", "-1e400#", "1e39!", "3.4028236e38!", "40000%", "Array(1, Array(1e999))"}) {
        int status;
        EXPECT_EQ(Run({"call", "SearchAndSort.BubbleSort", literal}, &status), "") << literal;
        EXPECT_EQ(status, 2) << literal << "\n" << err_;
        EXPECT_NE(err_.find("out of range"), std::string::npos) << err_;
    }
    // The largest bounds that fit are read; the sort then fails (16-bit indices).
    int status;
    // Lower bound 2147483646 with two items ends at 2147483647, which fits. The literal is read,
    // so the error comes from the member, with exit 1.
    EXPECT_EQ(Run({"call", "SearchAndSort.BubbleSort", "Array(2147483646: 2, 1)"}, &status), "");
    EXPECT_EQ(status, 1) << err_;
    EXPECT_EQ(err_, "Error 6: Overflow\n");
}

namespace {

// Numbers that are hard to print: the ends of each range, the smallest
// magnitudes, values whose short texts lie outside the range, a Single whose
// shortest text reads (through a double) as another Single, negative zero.
std::vector<Variant> HardNumbers() {
    // oddOne is read from its text with from_chars.
    float oddOne = 0;
    const char* odd = "7.038531e-26";
    std::from_chars(odd, odd + std::strlen(odd), oddOne);
    std::vector<Variant> v = {
        Variant(std::numeric_limits<float>::max()),
        Variant(-std::numeric_limits<float>::max()),
        Variant(std::numeric_limits<float>::min()),
        Variant(std::numeric_limits<float>::denorm_min()),
        Variant(oddOne),
        Variant(1.1f),
        Variant(-0.0f),
        Variant(16777217.0f),
        Variant(0.1f),
        Variant(std::numeric_limits<double>::max()),
        Variant(std::numeric_limits<double>::lowest()),
        Variant(std::numeric_limits<double>::min()),
        Variant(std::numeric_limits<double>::denorm_min()),
        Variant(0.1 + 0.2),
        Variant(1.0 / 3),
        Variant(-0.0),
        Variant(1e20),
        Variant(123456789012345678.0),
        Variant(2.0),
        Variant(int16_t{-32768}),
        Variant(int32_t{-2147483647 - 1}),
    };
    // The fixed seed 7 gives the same values on every run. Each draw yields a double from all 64
    // bits and a Single from the low 32. Infinities and NaNs are skipped, so at most 4000 values
    // are added.
    std::mt19937_64 rng(7);
    for (int k = 0; k < 2000; ++k) {
        uint64_t bits = rng();
        double d;
        float f;
        auto b32 = static_cast<uint32_t>(bits);
        std::memcpy(&d, &bits, sizeof d);
        std::memcpy(&f, &b32, sizeof f);
        if (std::isfinite(d)) v.emplace_back(d);
        if (std::isfinite(f)) v.emplace_back(f);
    }
    return v;
}

// Identity with -0 told from 0 for Singles too.
bool SameBits(const Variant& a, const Variant& b) {
    // For Singles the bit patterns are compared, so -0 and 0 differ; every other pair is compared
    // with ==.
    if (a.Type() == VarType::Single && b.Type() == VarType::Single) {
        float x = a.Sng(), y = b.Sng();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

} // namespace

TEST(Literals, EveryNumberPrintedReadsBackTheSame) {
    // Each value goes through Literal and ParseLiteral, and through ToJson, dump, parse and
    // FromJson, and must come back with the same bits both ways.
    for (const Variant& v : HardNumbers()) {
        std::string literal = Literal(v);
        Variant fromLiteral;
        ASSERT_NO_THROW(fromLiteral = ParseLiteral(literal)) << literal;
        EXPECT_TRUE(SameBits(fromLiteral, v)) << literal;
        std::string text = ToJson(v).dump();
        Variant fromJson;
        ASSERT_NO_THROW(fromJson = FromJson(json::parse(text))) << text;
        EXPECT_TRUE(SameBits(fromJson, v)) << text;
    }
    // Short texts stay short.
    EXPECT_EQ(Literal(Variant(std::numeric_limits<float>::max())), "3.4028235E+38!");
    EXPECT_EQ(Literal(Variant(0.1 + 0.2)), "0.30000000000000004");
    // "-0" alone would read as an Integer, so the Double keeps its # suffix, as 2# does.
    EXPECT_EQ(Literal(Variant(-0.0)), "-0#");
    EXPECT_EQ(ToJson(Variant(std::numeric_limits<float>::max())).dump(), R"({"type":"Single","value":3.4028235e+38})");
}

// What kestrix prints, fed back to it, is the same value.
TEST_F(Host, PrintedNumbersReadBack) {
    // The first 40 hard numbers go into one array, passed with Empty to FindItemIndex; the array
    // comes back among the result's args.
    json items = json::array();
    for (const Variant& v : HardNumbers()) {
        if (items.size() == 40) break;
        items.push_back(ToJson(v));
    }
    std::string request = R"({"class":"SearchAndSort","calls":[{"member":"FindItemIndex","args":[)" +
                          json{{"type", "Array"}, {"lower", 0}, {"items", items}}.dump() + R"(,{"type":"Empty"}]}]})";
    int status;
    json first = json::parse(Run({"call", "--json", request}, &status));
    ASSERT_EQ(status, 0) << err_;
    json printed = first["results"][0]["args"][0];
    // The returned items must equal those sent, and sending the printed array again must return it
    // unchanged.
    EXPECT_EQ(printed["items"], items);
    std::string again = R"({"class":"SearchAndSort","calls":[{"member":"FindItemIndex","args":[)" + printed.dump() +
                        R"(,{"type":"Empty"}]}]})";
    json second = json::parse(Run({"call", "--json", again}, &status));
    ASSERT_EQ(status, 0) << err_;
    EXPECT_EQ(second["results"][0]["args"][0], printed);

    // The literal form: the sorted array printed, sorted again, is unchanged.
    std::string literal = "Array(3.4028235E+38!, 7.038531E-26!, -3.4028235E+38!, 0.30000000000000004, -0#, 1E+20)";
    std::string out = Run({"call", "SearchAndSort.BubbleSort", literal}, &status);
    ASSERT_EQ(status, 0) << err_;
    ASSERT_EQ(out.rfind("[argument 1] ", 0), 0u) << out;
    std::string sorted = out.substr(13, out.find('\n') - 13);
    EXPECT_EQ(ParseLiteral(sorted).Array().Count(), 6);
    // Sorting the printed array again changes nothing, so no [argument] line appears, only the
    // Empty result. That holds only if every printed number read back exactly.
    EXPECT_EQ(Run({"call", "SearchAndSort.BubbleSort", sorted}, &status), "Empty\n") << sorted;
    EXPECT_EQ(status, 0) << err_;
}
