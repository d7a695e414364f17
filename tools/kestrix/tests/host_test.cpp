// The kestrix host as users and programs run it.
#include "literals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrix;
using json = nlohmann::ordered_json;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program folder: CORVANE_APP_DIR, else where the build put the host.
std::string AppDir() {
    const char* app = std::getenv("CORVANE_APP_DIR");
    return app && *app ? app : KESTRIX_APP_DIR;
}

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = AppDir() + "/kestrix";
        char tmpl[] = "/tmp/host_testXXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("KESTRIX_REGISTRY", (dir_ + "/registry.db").c_str(), 1);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Runs kestrix with the arguments; gives standard output and the exit status.
    std::string Run(const std::vector<std::string>& args, int* status) {
        std::string cmd = Quote(exe_);
        for (const auto& a : args) cmd += " " + Quote(a);
        cmd += " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int rc = pclose(p);
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return out;
    }
    std::string exe_, dir_;
};

} // namespace

TEST_F(Host, RegisterExportUnregister) {
    int status;
    Run({"register"}, &status);
    ASSERT_EQ(status, 0);
    const std::string lib = std::filesystem::canonical(AppDir() + "/libkestrix.so").string();
    std::string clsid = Run({"reg", "export", "HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(clsid, "REGEDIT4\r\n\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}]\r\n@=\"Kestrix.FileTools\"\r\n\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\InprocServer32]\r\n@=\"" +
                         lib + "\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\ProgID]\r\n@=\"Kestrix.FileTools\"\r\n\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\TypeLib]\r\n"
                     "@=\"{DB687A86-14AD-4390-8D40-D727CD0E7745}\"\r\n\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}\\Version]\r\n@=\"5.1\"\r\n\r\n");
    std::string progId = Run({"reg", "export", "HKCR\\Kestrix.FileTools"}, &status);
    EXPECT_NE(progId.find("[HKEY_CLASSES_ROOT\\Kestrix.FileTools\\CLSID]\r\n@=\"{799C310F-191E-4FA6-89A7-DED8F7C4B868}\""),
              std::string::npos);
    std::string iface = Run({"reg", "export", "HKCR\\Interface\\{1E7160E1-61A0-48EC-A024-99DA6E394E7F}"}, &status);
    EXPECT_NE(iface.find("@=\"_FileTools\""), std::string::npos);
    EXPECT_NE(iface.find("\\ProxyStubClsid32]\r\n@=\"{00020424-0000-0000-C000-000000000046}\""), std::string::npos);
    std::string typeLib = Run({"reg", "export", "HKCR\\TypeLib\\{DB687A86-14AD-4390-8D40-D727CD0E7745}"}, &status);
    EXPECT_NE(typeLib.find("\\5.1]\r\n@=\"Kestrix Library\""), std::string::npos);
    EXPECT_NE(typeLib.find("\\5.1\\0\\win32]\r\n@=\"" + lib + "\""), std::string::npos);

    Run({"unregister"}, &status);
    ASSERT_EQ(status, 0);
    for (const char* key : {"HKCR\\CLSID\\{799C310F-191E-4FA6-89A7-DED8F7C4B868}", "HKCR\\Kestrix.FileTools",
                            "HKCR\\Interface\\{1E7160E1-61A0-48EC-A024-99DA6E394E7F}",
                            "HKCR\\TypeLib\\{DB687A86-14AD-4390-8D40-D727CD0E7745}"}) {
        EXPECT_EQ(Run({"reg", "export", key}, &status), "") << key;
        EXPECT_EQ(status, 1) << key;
    }
}

TEST_F(Host, JsonCalls) {
    std::ofstream(dir_ + "/three.txt", std::ios::binary) << "\r\n\r\nabc";
    const json folder = {{"type", "String"}, {"value", dir_}};
    const json name = {{"type", "String"}, {"value", "three.txt"}};
    const json request = {
        {"class", "FileTools"},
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
    auto R = [](json result, json args, json error) {
        return json{{"result", result}, {"args", args}, {"error", error}, {"messages", json::array()},
                    {"beeps", 0},       {"started", json::array()}};
    };
    auto E = [](int n, const char* d) { return json{{"number", n}, {"description", d}}; };
    json expected = {{"results",
                      {R({{"type", "Integer"}, {"value", 3}}, {name, folder}, nullptr),
                       R({{"type", "String"}, {"value", "abc"}}, {name, folder}, nullptr),
                       R({{"type", "Empty"}}, {{{"type", "Null"}}, folder}, E(94, "Invalid use of Null")),
                       R({{"type", "Boolean"}, {"value", false}}, {name, {{"type", "Missing"}}}, nullptr),
                       R({{"type", "Empty"}}, {name}, E(450, "Wrong number of arguments or invalid property assignment")),
                       R({{"type", "Empty"}}, json::array(),
                         E(438, "Object doesn't support this property or method"))}}};
    EXPECT_EQ(out, expected) << out.dump(1);
}

TEST_F(Host, JsonRequestsThatCannotBeCarriedOut) {
    int status;
    // A class no copy of the library has: every call fails, none stops the others.
    json out = json::parse(Run({"call", "--json",
                                R"({"class":"NoSuchClass","calls":[{"member":"Pi","args":[]},{"member":"Pi","put":{"type":"Double","value":3}}]})"},
                               &status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(out["results"].size(), 2u);
    for (const auto& r : out["results"]) EXPECT_EQ(r["error"]["number"], 429);
    // Malformed requests: exit status 2.
    for (const char* bad : {"not json", R"({"calls":[]})", R"({"class":"FileTools","calls":[{"args":[]}]})",
                            R"({"class":"FileTools","calls":[{"member":"Exist","args":[{"type":"Integer","value":40000}]}]})",
                            R"({"class":"FileTools","calls":[{"member":"Exist","args":[{"type":"Date"}]}]})"}) {
        Run({"call", "--json", bad}, &status);
        EXPECT_EQ(status, 2) << bad;
    }
}

TEST_F(Host, FriendlyCallsAndMembers) {
    std::ofstream(dir_ + "/notes.txt", std::ios::binary) << "a\r\nb\r\n";
    int status;
    EXPECT_EQ(Run({"call", "FileTools.NumLines", "notes.txt", dir_}, &status), "2\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Run({"call", "Kestrix.FileTools.LoadData", "\"notes.txt\"", dir_}, &status), "\"a\r\nb\"\n");
    Run({"call", "FileTools.NumLines", "missing.txt", dir_}, &status);
    EXPECT_EQ(status, 1);
    std::string members = Run({"members", "FileTools"}, &status);
    EXPECT_NE(members.find("0x60030007  Function Exist(ByRef FileName As String, [ByRef FilePath As String]) As Boolean"),
              std::string::npos);
    Run({"members", "Nothing"}, &status);
    EXPECT_EQ(status, 1);
}

// --version gives the library's version, the one its registration and type
// information carry; it takes nothing after it.
TEST_F(Host, Version) {
    int status;
    EXPECT_EQ(Run({"--version"}, &status), "kestrix 5.1\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Run({"--version", "x"}, &status), "");
    EXPECT_EQ(status, 2);
    EXPECT_NE(Run({"--help"}, &status).find("kestrix --version"), std::string::npos);
}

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
        {"Array(3, \"a,b\", Array())", Variant(VariantArray(0, {Variant(int16_t{3}), Variant(u"a,b"), Variant(VariantArray(0, {}))})),
         "Array(3, \"a,b\", Array())"},
        {"Array(1: 5, 6)", Variant(VariantArray(1, {Variant(int16_t{5}), Variant(int16_t{6})})), "Array(1: 5, 6)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLiteral(c.text), c.value) << c.text;
        EXPECT_EQ(Literal(c.value), c.written) << c.text;
    }
    EXPECT_THROW(ParseLiteral("40000%"), BadRequest);
}

TEST(Literals, JsonValuesRoundTrip) {
    for (const char* text :
         {R"({"type":"Empty"})", R"({"type":"Null"})", R"({"type":"Missing"})", R"({"type":"Boolean","value":true})",
          R"({"type":"Integer","value":-32768})", R"({"type":"Long","value":2147483647})",
          R"({"type":"Single","value":1.1})", R"({"type":"Double","value":0.1})",
          R"({"type":"String","value":"caf\u00e9 \r\n"})", R"({"type":"Array"})",
          R"({"type":"Array","lower":-2,"items":[{"type":"Integer","value":1},{"type":"Array","lower":0,"items":[]}]})"}) {
        json j = json::parse(text);
        EXPECT_EQ(ToJson(FromJson(j)), j) << text;
    }
}
