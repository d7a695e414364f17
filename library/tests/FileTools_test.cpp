// FileTools on small fixture files.
#include "kestrix/FileTools.h"
#include "platform/error.h"
#include "platform/files.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace kestrix;
namespace err = platform::err;
namespace fs = std::filesystem;

namespace {

class FileToolsTest : public ::testing::Test {
protected:
    void SetUp() override { tools_ = CreateObject<_FileTools>(CLSID_FileTools); }
    void TearDown() override { tools_.Reset(); }
    void File(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // Calls through dispatch with the file name and this fixture's folder;
    // gives the result, or the error number as an Integer in `error`.
    Variant Run(const char* member, const std::string& name, int* error) {
        std::vector<Variant> args = {Variant(FromUtf8(name)), Variant(FromUtf8(dir_))};
        *error = 0;
        try {
            return CallByName(tools_.Get(), member, DISPATCH_METHOD, args);
        } catch (const platform::RuntimeError& e) {
            *error = e.Number();
            return Variant();
        }
    }
    testsupport::TempDir temp_{"filetools_test"};
    std::string dir_ = temp_.Path();
    ComPtr<_FileTools> tools_;
};

Variant Int(int16_t v) { return Variant(v); }

} // namespace

TEST_F(FileToolsTest, ReadsAndCountsFixtures) {
    struct Case {
        const char* name;
        std::string bytes;
        Variant text;
        int lines, chars;
    } cases[] = {
        {"empty", "", Variant(), 0, 0},
        {"leading-empty", "\r\n\r\nabc", Variant(u"abc"), 3, 3},
        {"two-lines", "a\r\nb", Variant(u"a\r\nb"), 2, 2},
        {"two-lines-crlf", "a\r\nb\r\n", Variant(u"a\r\nb"), 2, 2},
        {"last-line-empty", "abc\r\n\r\n", Variant(u"abc\r\n"), 2, 3},
        {"cr-only", "a\rb\rc", Variant(u"a\r\nb\r\nc"), 3, 3},
        {"lf-only", "a\nb\nc\n", Variant(u"a\nb\nc\n"), 1, 6},
        {"only-empty-lines", "\r\n\r\n", Variant(u""), 2, 0},
        {"middle-empty", "a\r\n\r\nb", Variant(u"a\r\n\r\nb"), 3, 2},
        {"latin1", "caf\xE9\xFF", Variant(u"caf\u00E9\u00FF"), 1, 5},
    };
    for (const auto& c : cases) {
        File(c.name, c.bytes);
        int e1, e2, e3;
        EXPECT_EQ(Run("LoadData", c.name, &e1), c.text) << c.name;
        EXPECT_EQ(Run("NumLines", c.name, &e2), Int(static_cast<int16_t>(c.lines))) << c.name;
        EXPECT_EQ(Run("NumChars", c.name, &e3), Int(static_cast<int16_t>(c.chars))) << c.name;
        EXPECT_EQ(e1 + e2 + e3, 0) << c.name;
    }
    EXPECT_FALSE(platform::FileIsOpen(1));
}

TEST_F(FileToolsTest, CountsStopAt32767AndCloseTheFileOnOverflow) {
    std::string lines32767, lines32768;
    for (int i = 0; i < 32767; ++i) lines32767 += "\r\n";
    lines32768 = lines32767 + "\r\n";
    File("l32767", lines32767);
    File("l32768", lines32768);
    File("c32767", std::string(32767, 'x'));
    File("c32768", std::string(16384, 'x') + "\r\n" + std::string(16384, 'y'));
    struct Case {
        const char* member;
        const char* name;
        Variant result;
        int error;
    } cases[] = {
        {"NumLines", "l32767", Int(32767), 0},
        {"NumLines", "l32768", Variant(), err::Overflow},
        {"NumChars", "c32767", Int(32767), 0},
        {"NumChars", "c32768", Variant(), err::Overflow},
    };
    for (const auto& c : cases) {
        int error;
        EXPECT_EQ(Run(c.member, c.name, &error), c.result) << c.member << " " << c.name;
        EXPECT_EQ(error, c.error) << c.member << " " << c.name;
        // The file was closed on the way out: its number is free again.
        EXPECT_EQ(platform::FreeFile(), 1) << c.member << " " << c.name;
    }
}

TEST_F(FileToolsTest, OpeningErrorsAndBadArguments) {
    fs::create_directory(dir_ + "/sub");
    struct Case {
        const char* member;
        Variant name, folder;
        int error;
    } cases[] = {
        {"LoadData", Variant(u"missing.txt"), Variant(FromUtf8(dir_)), err::FileNotFound},
        {"NumLines", Variant(u"x.txt"), Variant(FromUtf8(dir_ + "/nofolder")), err::PathNotFound},
        {"NumChars", Variant(u"sub"), Variant(FromUtf8(dir_)), err::PermissionDenied},
        {"LoadData", Variant::Null(), Variant(FromUtf8(dir_)), err::InvalidUseOfNull},
        {"NumLines", Variant(VariantArray(0, {})), Variant(FromUtf8(dir_)), err::TypeMismatch},
    };
    for (const auto& c : cases) {
        std::vector<Variant> args = {c.name, c.folder};
        int error = 0;
        try {
            CallByName(tools_.Get(), c.member, DISPATCH_METHOD, args);
        } catch (const platform::RuntimeError& e) {
            error = e.Number();
        }
        EXPECT_EQ(error, c.error) << c.member;
    }
    // A number as the file name is its decimal text.
    File("42", "a\r\nb");
    int error;
    std::vector<Variant> args = {Variant(int16_t{42}), Variant(FromUtf8(dir_))};
    EXPECT_EQ(CallByName(tools_.Get(), "NumLines", DISPATCH_METHOD, args), Int(2));
    EXPECT_EQ(args[0], Variant(int16_t{42})) << "arguments come back unchanged";
    (void)error;
}

TEST_F(FileToolsTest, ExistForms) {
    File("here.txt", "x");
    fs::create_directory(dir_ + "/sub");
    const std::u16string folder = FromUtf8(dir_);
    struct Case {
        std::u16string name;
        Optional<std::u16string> folder;
        bool exists;
    } cases[] = {
        {u"here.txt", folder, true},
        {u"gone.txt", folder, false},
        {u"sub", folder, false}, // a folder is no file
        // "" + "/" + a full path is "//full/path", a network-style name: no file
        {folder + u"/here.txt", Optional<std::u16string>(u""), false},
        {folder + u"/here.txt", {}, false},                  // current folder + "/" + full path
        {u"here.txt", Optional<std::u16string>(u""), false}, // the root folder
        {u"", folder, false},
        {std::u16string(u"a\0b", 3), folder, false},
    };
    for (auto& c : cases) {
        std::u16string name = c.name;
        Optional<std::u16string> where = c.folder;
        EXPECT_EQ(tools_->Exist(name, where), c.exists) << ToUtf8(c.name);
    }
    // With the current folder set to the fixture folder, a left-out folder finds the file.
    auto old = fs::current_path();
    fs::current_path(dir_);
    std::u16string name = u"here.txt";
    Optional<std::u16string> none;
    EXPECT_TRUE(tools_->Exist(name, none));
    fs::current_path(old);
    EXPECT_FALSE(platform::FileIsOpen(1));
}

namespace {

// A Unix socket bound at `path`; -1 when the system refuses one.
int BindSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs a call that must not wait on the pipe `fifo`. Should it still be
// running after a generous deadline, the test becomes the writer it waits
// for, so the call ends and the case fails instead of hanging.
template <class F>
auto WithoutBlocking(F call, const std::string& fifo, const std::string& what) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end within the deadline";
        int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    }
    return done.get();
}

} // namespace

// Pipes, devices, folders and sockets: nothing blocks on opening, a pipe or a
// device is read as a stream to its end, and every count stops at its limit.
TEST_F(FileToolsTest, FilesThatAreNoRegularFiles) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_ + "/sub");
    int sock = BindSocket(dir_ + "/sock");
    ASSERT_GE(sock, 0);

    struct Case {
        const char* member;
        std::string folder, name;
        Variant result;
        int error;
    } cases[] = {
        // A pipe with no writer has nothing to read: an empty file.
        {"LoadData", dir_, "fifo", Variant(), 0},
        {"NumLines", dir_, "fifo", Int(0), 0},
        {"NumChars", dir_, "fifo", Int(0), 0},
        {"LoadData", "/dev", "null", Variant(), 0},
        {"NumLines", "/dev", "null", Int(0), 0},
        {"NumChars", "/dev", "null", Int(0), 0},
        // An endless device: the character count stops at 32767; the line
        // count and the text stop where a pipe or a device may take them.
        {"NumChars", "/dev", "zero", Variant(), err::Overflow},
        {"NumLines", "/dev", "zero", Variant(), err::Overflow},
        {"LoadData", "/dev", "zero", Variant(), err::Overflow},
        // A folder and a socket cannot be read.
        {"LoadData", dir_, "sub", Variant(), err::PermissionDenied},
        {"LoadData", dir_, "sock", Variant(), err::PermissionDenied},
        {"NumLines", dir_, "sock", Variant(), err::PermissionDenied},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.member) + " " + c.folder + "/" + c.name;
        int error = 0;
        Variant result = WithoutBlocking(
            [&] {
                std::vector<Variant> args = {Variant(FromUtf8(c.name)), Variant(FromUtf8(c.folder))};
                try {
                    return CallByName(tools_.Get(), c.member, DISPATCH_METHOD, args);
                } catch (const platform::RuntimeError& e) {
                    error = e.Number();
                    return Variant();
                }
            },
            fifo, what);
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(error, c.error) << what;
        EXPECT_EQ(platform::FreeFile(), 1) << what << ": the file was closed";
    }

    struct ExistCase {
        std::string folder, name;
        bool exists;
    } exists[] = {
        {dir_, "fifo", true}, {"/dev", "null", true}, {"/dev", "zero", true},
        {dir_, "sub", false}, {dir_, "sock", false},
    };
    for (const auto& c : exists) {
        bool answer = WithoutBlocking(
            [&] {
                std::u16string name = FromUtf8(c.name);
                Optional<std::u16string> folder(FromUtf8(c.folder));
                return tools_->Exist(name, folder);
            },
            fifo, "Exist " + c.name);
        EXPECT_EQ(answer, c.exists) << c.folder << "/" << c.name;
    }
    ::close(sock);
}

// A pipe holding data is read like a file with that text.
TEST_F(FileToolsTest, APipeIsReadToItsEnd) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* member : {"LoadData", "NumLines", "NumChars"}) {
        // A reader of our own keeps the pipe's data alive once the writer has gone.
        int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(keep, 0);
        ASSERT_GE(w, 0);
        ASSERT_EQ(::write(w, "\r\nab\rc\r\n", 8), 8);
        ::close(w);
        int error;
        Variant result = WithoutBlocking([&] { return Run(member, "fifo", &error); }, fifo, member);
        ::close(keep);
        EXPECT_EQ(error, 0) << member;
        Variant expected = std::string_view(member) == "LoadData"   ? Variant(u"ab\r\nc")
                           : std::string_view(member) == "NumLines" ? Int(3)
                                                                    : Int(3);
        EXPECT_EQ(result, expected) << member;
    }
}

namespace {

// The members' results by the documented line-by-line algorithm: a line ends
// at CR or CR LF; LoadData joins the lines with CR LF once the text is not
// empty. Counts past 32767 are Overflow (-1 here).
struct Expected {
    Variant text;
    int lines = 0, chars = 0;
};

Expected ByLines(const std::string& bytes) {
    Expected e;
    std::u16string text;
    bool anyLine = false;
    long lines = 0, chars = 0;
    for (size_t i = 0; i < bytes.size();) {
        size_t j = i;
        while (j < bytes.size() && bytes[j] != '\r') ++j;
        anyLine = true;
        ++lines;
        chars += static_cast<long>(j - i);
        if (!text.empty()) text += u"\r\n";
        for (size_t k = i; k < j; ++k) text += static_cast<char16_t>(static_cast<unsigned char>(bytes[k]));
        if (j < bytes.size()) {
            ++j;
            if (j < bytes.size() && bytes[j] == '\n') ++j;
        }
        i = j;
    }
    e.text = anyLine ? Variant(std::move(text)) : Variant();
    e.lines = lines > 32767 ? -1 : static_cast<int>(lines);
    e.chars = chars > 32767 ? -1 : static_cast<int>(chars);
    return e;
}

constexpr size_t kBlock = 128 * 1024; // FileTools' read size: cases sit on both sides of it

} // namespace

// Files made so that line ends, the CR LF pairs and the 16-bit limits fall on
// and around the edges of the blocks FileTools reads, each checked against
// the line-by-line algorithm.
TEST_F(FileToolsTest, BlockEdgesAndLimitsMatchTheLineByLineAlgorithm) {
    std::vector<std::pair<std::string, std::string>> files;
    auto add = [&](std::string what, std::string bytes) { files.emplace_back(std::move(what), std::move(bytes)); };
    const std::string x(kBlock - 1, 'x');
    add("CR LF split over the block edge", x + "\r\nab");
    add("CR at the block's last byte, LF alone after it", x + "\r" + "\n");
    add("CR at the block's last byte, file ends there", x + "\r");
    add("CR at the block's last byte, text after it", x + "\rab");
    add("CR CR over the block edge", x + "\r\rb");
    add("LF at the block's first byte", std::string(kBlock, 'x') + "\nz");
    add("empty lines across the edge only", std::string(kBlock - 1, '\r') + "\n\r\n");
    add("leading empty lines across the edge", std::string(kBlock + 7, '\r') + "abc\r\n\r\n");
    add("CR LF pairs across the edge", [] {
        std::string s;
        while (s.size() < kBlock + 9) s += "\r\n";
        return s.substr(1) + "q";
    }());
    add("last lines empty after two blocks", std::string(2 * kBlock, 'y') + "\r\n\r\n");
    // The 16-bit limits exactly, in files longer than one block.
    auto repeat = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    add("32767 lines over several blocks", repeat("abc\r\n", 32767));
    add("32768 lines over several blocks", repeat("abc\r\n", 32767) + "d");
    add("32767 lines, the last without its end", repeat("abcd\r", 32766) + "e");
    add("32767 characters between many empty lines", repeat("\r\n", 70000) + std::string(32767, 'c') + "\r\n");
    add("32768 characters between many empty lines", repeat("\r\n", 70000) + std::string(32768, 'c'));
    add("32767 characters, CR LF split at the edge",
        std::string(32767 - 3, 'c') + std::string(kBlock - 32767 + 2, '\r') + "\nccc");
    // CR LF lines with one CR alone, at each place the widening works in
    // steps of 16 or 32 bytes, pieces of 4096 and blocks of 128 KiB.
    for (size_t at : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 4094, 4095, 4096, 4097, 8191, 131070, 131071, 131072}) {
        std::string s;
        while (s.size() < kBlock + 300) s += "abcdefg\r\n";
        s[at] = '\r';
        s[at + 1] = 'z';
        add("one CR alone at " + std::to_string(at), s);
    }
    // Random bytes of CR, LF and letters, up to three blocks long.
    std::mt19937 rng(20240611);
    for (size_t size : {1, 2, 3, 17, 4095, 4096, 4097, 65536, 131071, 131072, 131073, 262143, 262145, 393216}) {
        for (int round = 0; round < 2; ++round) {
            std::string s(size, 'a');
            for (char& c : s) {
                unsigned r = rng() % 8;
                c = r < 3 ? '\r' : r < 5 ? '\n' : static_cast<char>('a' + r);
            }
            add("random " + std::to_string(size), s);
        }
    }
    int n = 0;
    for (const auto& [what, bytes] : files) {
        const std::string name = "f" + std::to_string(n++);
        File(name, bytes);
        Expected e = ByLines(bytes);
        int error;
        EXPECT_EQ(Run("LoadData", name, &error), e.text) << what;
        EXPECT_EQ(error, 0) << what;
        Variant lines = Run("NumLines", name, &error);
        EXPECT_EQ(e.lines < 0 ? Variant() : Int(static_cast<int16_t>(e.lines)), lines) << what;
        EXPECT_EQ(error, e.lines < 0 ? err::Overflow : 0) << what;
        Variant chars = Run("NumChars", name, &error);
        EXPECT_EQ(e.chars < 0 ? Variant() : Int(static_cast<int16_t>(e.chars)), chars) << what;
        EXPECT_EQ(error, e.chars < 0 ? err::Overflow : 0) << what;
        fs::remove(dir_ + "/" + name);
    }
    EXPECT_FALSE(platform::FileIsOpen(1));
}

// The same through a pipe, whose data comes in pieces of whatever size the
// writer and the system make.
TEST_F(FileToolsTest, APipeInPiecesMatchesTheLineByLineAlgorithm) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes;
    std::mt19937 rng(7);
    for (int i = 0; i < 300000; ++i) {
        unsigned r = rng() % 64;
        bytes += r == 0 ? '\r' : r == 1 ? '\n' : static_cast<char>('a' + r % 26);
    }
    const Expected e = ByLines(bytes);
    for (const char* member : {"LoadData", "NumLines", "NumChars"}) {
        // The writer is there before the member opens the pipe, so the member
        // reads until the writer closes its end.
        int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(keep, 0);
        ASSERT_GE(w, 0);
        ::fcntl(w, F_SETFL, 0);
        std::thread writer([&] {
            for (size_t at = 0; at < bytes.size();) {
                size_t piece = std::min<size_t>(bytes.size() - at, 1 + at % 9001);
                ssize_t put = ::write(w, bytes.data() + at, piece);
                if (put <= 0) break;
                at += static_cast<size_t>(put);
            }
            ::close(w);
        });
        int error;
        Variant result = Run(member, "fifo", &error);
        // A member that stopped early leaves data behind: take it, so the writer can finish.
        ::fcntl(keep, F_SETFL, 0);
        char sink[65536];
        while (::read(keep, sink, sizeof sink) > 0) {}
        writer.join();
        ::close(keep);
        std::string_view m(member);
        Variant expected = m == "LoadData" ? e.text : m == "NumLines" ? Int(static_cast<int16_t>(e.lines)) : Variant();
        EXPECT_EQ(result, expected) << member;
        EXPECT_EQ(error, m == "NumChars" ? err::Overflow : 0) << member;
    }
}
