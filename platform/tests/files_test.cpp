#include "platform/error.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/files_testXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

int ErrorOf(auto&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}
} // namespace

TEST(Files, LineInputSplitsAtCrAndCrLfOnly) {
    TempDir d;
    auto p = d.File("a.txt", std::string("one\r\ntwo\rthree\nstill\r\n\r\nlast"));
    int16_t n = FreeFile();
    FileOpen(n, p, FileMode::Input);
    std::vector<std::string> lines;
    while (!FileEof(n)) lines.push_back(FileLineInput(n));
    FileClose(n);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three\nstill", "", "last"}));
    EXPECT_FALSE(FileIsOpen(n));
}

TEST(Files, PrintLineWritesCrLfAndOutputEmptiesOldContent) {
    TempDir d;
    auto p = d.File("o.txt", "old content that must go");
    int16_t n = FreeFile();
    FileOpen(n, p, FileMode::Output);
    FilePrintLine(n, "ab");
    FilePrintLine(n, "");
    FileClose(n);
    std::ifstream in(p, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "ab\r\n\r\n");
}

TEST(Files, ErrorsByKind) {
    TempDir d;
    auto p = d.File("x.txt", "x");
    int16_t n = FreeFile();
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, (d.path / "missing.txt").string(), FileMode::Input); }), err::FileNotFound);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, (d.path / "no/dir.txt").string(), FileMode::Input); }), err::PathNotFound);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, d.path.string(), FileMode::Input); }), err::PermissionDenied);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, "", FileMode::Input); }), err::BadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { FileOpen(0, p, FileMode::Input); }), err::BadFileNameOrNumber);
    FileOpen(n, p, FileMode::Input);
    EXPECT_NE(FreeFile(), n);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, p, FileMode::Input); }), err::FileAlreadyOpen);
    FileLineInput(n);
    EXPECT_EQ(ErrorOf([&] { FileLineInput(n); }), 62);
    FileClose(n);
    FileClose(n); // closing twice is harmless
    EXPECT_STREQ(ErrorDescription(err::Overflow), "Overflow");
}

TEST(Files, TooManyFiles) {
    TempDir d;
    auto p = d.File("x.txt", "x");
    for (int i = 1; i <= 255; ++i) FileOpen(static_cast<int16_t>(i), p, FileMode::Input);
    EXPECT_EQ(ErrorOf([] { FreeFile(); }), err::TooManyFiles);
    FileCloseAll();
    EXPECT_EQ(FreeFile(), 1);
}

TEST(Files, BlockReadsLengthAndLinesMix) {
    TempDir d;
    auto p = d.File("b.txt", "first\r\nsecond block of bytes");
    int16_t n = FreeFile();
    FileOpen(n, p, FileMode::Input);
    EXPECT_EQ(FileInputLength(n), 28);
    char buf[8];
    ASSERT_EQ(FileReadBytes(n, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "fir");
    // A line read after a block read goes on where the block stopped ...
    EXPECT_EQ(FileLineInput(n), "st");
    // ... and a block read after a line read where the line stopped.
    ASSERT_EQ(FileReadBytes(n, buf, 6), 6u);
    EXPECT_EQ(std::string(buf, 6), "second");
    std::string rest;
    for (size_t got; (got = FileReadBytes(n, buf, sizeof buf)) > 0;) rest.append(buf, got);
    EXPECT_EQ(rest, " block of bytes");
    EXPECT_EQ(FileReadBytes(n, buf, sizeof buf), 0u);
    FileClose(n);

    FileOpen(n, p, FileMode::Output);
    EXPECT_EQ(ErrorOf([&] { FileReadBytes(n, buf, 1); }), err::BadFileNameOrNumber);
    FileClose(n);
    EXPECT_EQ(ErrorOf([&] { FileReadBytes(n, buf, 1); }), err::BadFileNameOrNumber);
}

// Opening never waits: a pipe without a writer opens at once and reads as
// empty; a device is a stream of unknown length; a socket cannot be read.
TEST(Files, PipesDevicesAndSocketsOpenWithoutWaiting) {
    TempDir d;
    const std::string fifo = (d.path / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int16_t n = FreeFile();
    FileOpen(n, fifo, FileMode::Input); // would wait for a writer if it blocked
    EXPECT_EQ(FileInputLength(n), -1);
    char buf[4];
    EXPECT_EQ(FileReadBytes(n, buf, sizeof buf), 0u);
    EXPECT_TRUE(FileEof(n));
    FileClose(n);

    FileOpen(n, "/dev/zero", FileMode::Input);
    EXPECT_EQ(FileInputLength(n), -1);
    ASSERT_EQ(FileReadBytes(n, buf, sizeof buf), sizeof buf);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    FileClose(n);

    const std::string sock = (d.path / "sock").string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, sock, FileMode::Input); }), err::PermissionDenied);
    EXPECT_FALSE(FileIsOpen(n));
    ::close(fd);
}
