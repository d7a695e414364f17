/*
 * Tests the numbered file layer and the whole-file copy and rename calls beside it. A number from
 * FreeFile (1 to 255) is opened in Input, Output or Append mode, read by lines or blocks or
 * written by CRLF lines, then ended with FileClose, FileCommit or FileCloseChecked; failures come
 * back as error numbers through ErrorOf. Writes, renames and copies must replace a planted
 * symbolic or hard link rather than write through it, and a failed copy must keep the old target
 * whole with nothing half-made beside it. Inside a faults::Scope the faults seam counts open,
 * write, flush, close and rename calls and can fail the nth with a chosen errno, so each step of a
 * copy is failed in turn.
 */
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "testsupport/Errors.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

using testsupport::ErrorOf;
using testsupport::SmallDisk;
using testsupport::TempDir;

TEST(Files, LineInputSplitsAtCrAndCrLfOnly) {
    TempDir d;
    // Lines end at CRLF or a lone CR; a lone LF stays inside, so "three\nstill" is one line, the
    // next CRLF pair gives an empty line, and "last" with no ending is still read before FileEof
    // turns true.
    auto p = d.File("a.txt", std::string("one\r\ntwo\rthree\nstill\r\n\r\nlast"));
    // FreeFile only finds an unused number; nothing is open under it until FileOpen.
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
    // The old text is longer than what is written, so any of it left behind would show in the
    // result.
    auto p = d.File("o.txt", "old content that must go");
    int16_t n = FreeFile();
    FileOpen(n, p, FileMode::Output);
    FilePrintLine(n, "ab");
    FilePrintLine(n, "");
    FileClose(n);
    std::ifstream in(p, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Each line gets CRLF, an empty one as well.
    EXPECT_EQ(all, "ab\r\n\r\n");
}

TEST(Files, ErrorsByKind) {
    TempDir d;
    auto p = d.File("x.txt", "x");
    int16_t n = FreeFile();
    // A missing file and a missing folder give different errors; a folder opened as a file is
    // refused as a permission error.
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, (d.path / "missing.txt").string(), FileMode::Input); }), err::FileNotFound);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, (d.path / "no/dir.txt").string(), FileMode::Input); }), err::PathNotFound);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, d.path.string(), FileMode::Input); }), err::PermissionDenied);
    // An empty name and number 0 are both bad file names or numbers.
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, "", FileMode::Input); }), err::BadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { FileOpen(0, p, FileMode::Input); }), err::BadFileNameOrNumber);
    FileOpen(n, p, FileMode::Input);
    // Once n is open, FreeFile hands out another number.
    EXPECT_NE(FreeFile(), n);
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, p, FileMode::Input); }), err::FileAlreadyOpen);
    // The file holds one line, so the second read is past its end and fails with error number 62.
    FileLineInput(n);
    EXPECT_EQ(ErrorOf([&] { FileLineInput(n); }), 62);
    FileClose(n);
    FileClose(n); // closing twice is harmless
    EXPECT_STREQ(ErrorDescription(err::Overflow), "Overflow");
}

TEST(Files, TooManyFiles) {
    TempDir d;
    auto p = d.File("x.txt", "x");
    // One path can be open for input under many numbers at once; with all 255 taken, FreeFile has
    // none left.
    for (int i = 1; i <= 255; ++i) FileOpen(static_cast<int16_t>(i), p, FileMode::Input);
    EXPECT_EQ(ErrorOf([] { FreeFile(); }), err::TooManyFiles);
    FileCloseAll();
    // FileCloseAll frees every number, so the lowest, 1, comes back.
    EXPECT_EQ(FreeFile(), 1);
}

// ---- Writes never follow a planted link --------------------------------

namespace {
// A file that cannot be opened reads as empty.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
// symlink_status looks at the link itself, so a dangling link counts too.
bool IsLink(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }
// The names in a folder, so a test can see that no half-made file stayed.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // directory_iterator gives no set order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(Files, OutputReplacesALinkAndNeverWritesWhereItLeads) {
    TempDir d;
    fs::create_directories(d.path / "program" / "Build");
    fs::create_directories(d.path / "outside");
    const fs::path target = d.path / "program" / "Build" / "temp.crv";
    const fs::path victim = d.path / "outside" / "victim";
    struct Case {
        const char* name;
        bool victimExists;
        std::function<void()> plant;
    } cases[] = {
        {"symbolic link to a file outside", true, [&] { fs::create_symlink(victim, target); }},
        {"dangling symbolic link to a path outside", false, [&] { fs::create_symlink(victim, target); }},
        {"relative symbolic link", true, [&] { fs::create_symlink("../../outside/victim", target); }},
        {"hard link to a file outside", true, [&] { fs::create_hard_link(victim, target); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without either file; fs::remove on a missing path just returns false.
        fs::remove(target);
        fs::remove(victim);
        if (c.victimExists) d.File("outside/victim", "precious");
        c.plant();
        const int16_t n = FreeFile();
        FileOpen(n, target.string(), FileMode::Output);
        FilePrintLine(n, "new");
        // FileCommit writes the buffered line and ends the file; a later test sees the number free
        // after it.
        FileCommit(n);
        EXPECT_FALSE(IsLink(target));
        EXPECT_EQ(Slurp(target), "new\r\n");
        // In the hard link case victim keeps "precious", so Output made a new file rather than
        // emptying the one both names share; in the dangling case nothing is made where the link
        // led.
        EXPECT_EQ(fs::exists(victim), c.victimExists);
        if (c.victimExists) {
            EXPECT_EQ(Slurp(victim), "precious");
        }
        EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"temp.crv"}); // nothing half-made beside it
    }

    // Appending through a link would write where it leads: refused.
    fs::remove(target);
    // victim still holds "precious" from the hard link case.
    fs::create_symlink(victim, target);
    const int16_t n = FreeFile();
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, target.string(), FileMode::Append); }), err::PermissionDenied);
    // The refused open leaves the number free.
    EXPECT_FALSE(FileIsOpen(n));
    EXPECT_EQ(Slurp(victim), "precious");

    // A plain file is emptied in place, as ever.
    fs::remove(target);
    // The shorter new line must replace "old and longer" entirely.
    d.File("program/Build/temp.crv", "old and longer");
    FileOpen(n, target.string(), FileMode::Output);
    FilePrintLine(n, "x");
    FileCommit(n);
    EXPECT_EQ(Slurp(target), "x\r\n");
}

TEST(Files, LengthAndTruncateUseTheOpenFileNotWhatItsPathNamesNow) {
    TempDir d;
    const std::string p = d.File("w.txt", "");
    const std::string outside = d.File("victim", "precious and long");
    const int16_t n = FreeFile();
    FileOpen(n, p, FileMode::Output);
    FilePrintLine(n, "one");
    FilePrintLine(n, "two");
    // Someone swaps the path for a link while the file is open.
    fs::rename(p, d.path / "moved.txt");
    fs::create_symlink(outside, p);
    // "one\r\n" and "two\r\n" are five bytes each, 10 in all, counted although they may still sit
    // in the buffer.
    EXPECT_EQ(FileLength(n), 10u); // the open file's, buffered lines included
    // Truncating to 5 keeps "one\r\n", and the next line goes at the new end, giving
    // "one\r\nthree\r\n" in the moved file.
    FileTruncate(n, 5);
    EXPECT_EQ(FileLength(n), 5u);
    FilePrintLine(n, "three");
    FileCommit(n);
    EXPECT_EQ(Slurp(d.path / "moved.txt"), "one\r\nthree\r\n");
    EXPECT_EQ(Slurp(outside), "precious and long");
}

TEST(Files, RenameReplacesTheTargetAndALinkThereIsNotFollowed) {
    TempDir d;
    const std::string from = d.File("temp.crv", "level");
    const std::string outside = d.File("victim", "precious");
    // The target name holds blanks, and the link there must be replaced, not followed.
    const fs::path to = d.path / "ABC     .crv";
    fs::create_symlink(outside, to);
    RenameFile(from, to.string());
    EXPECT_FALSE(IsLink(to));
    EXPECT_EQ(Slurp(to), "level");
    EXPECT_EQ(Slurp(outside), "precious");
    // The first rename moved the source away, so a second finds no file.
    EXPECT_EQ(ErrorOf([&] { RenameFile(from, to.string()); }), err::FileNotFound);
}

// ---- Copies that count only when whole ------------------------------------

TEST(Files, CopyReplacesTheTargetWholeOrNotAtAll) {
    TempDir d;
    fs::create_directories(d.path / "83");
    const std::string big(200000, 'p'); // several blocks
    const std::string src = d.File("ABC.83p", big);
    const fs::path dst = d.path / "83" / "ABC.83p";

    // The target does not exist yet.
    CopyFileReplacing(src, dst.string()); // new
    EXPECT_EQ(Slurp(dst), big);
    // A shorter old file now stands at the target.
    d.File("83/ABC.83p", "old program");
    CopyFileReplacing(src, dst.string()); // replaced
    EXPECT_EQ(Slurp(dst), big);

    // A link at the target is replaced, never written through.
    const std::string outside = d.File("victim", "precious");
    fs::remove(dst);
    fs::create_symlink(outside, dst);
    CopyFileReplacing(src, dst.string());
    EXPECT_FALSE(IsLink(dst));
    EXPECT_EQ(Slurp(dst), big);
    EXPECT_EQ(Slurp(outside), "precious");

    // What cannot be copied, and why.
    fs::create_directories(d.path / "83" / "dir.83p");
    // A missing source, a missing target folder, a folder at the target and a folder as the source
    // each give their own error.
    EXPECT_EQ(ErrorOf([&] { CopyFileReplacing((d.path / "none").string(), dst.string()); }), err::FileNotFound);
    EXPECT_EQ(ErrorOf([&] { CopyFileReplacing(src, (d.path / "no" / "ABC.83p").string()); }), err::PathNotFound);
    EXPECT_EQ(ErrorOf([&] { CopyFileReplacing(src, (d.path / "83" / "dir.83p").string()); }), err::PermissionDenied);
    EXPECT_EQ(ErrorOf([&] { CopyFileReplacing(d.path.string(), dst.string()); }), err::PermissionDenied);
    // None of the failures left a temporary file in the target folder.
    EXPECT_EQ(Names(d.path / "83"), (std::vector<std::string>{"ABC.83p", "dir.83p"}));
}

TEST(Files, AnInjectedFailureAtEveryStepOfACopyKeepsTheOldFile) {
    TempDir d;
    fs::create_directories(d.path / "83");
    const std::string src = d.File("ABC.83p", std::string(150000, 'n'));
    const fs::path dst = d.path / "83" / "ABC.83p";
    faults::Scope scope;

    // A clean copy counts its operations...
    d.File("83/ABC.83p", "old program");
    // A clean copy over an old file, run first to learn how many of each operation a copy makes.
    CopyFileReplacing(src, dst.string());
    const std::pair<faults::Op, const char*> kinds[] = {{faults::Op::Open, "open"},
                                                        {faults::Op::Write, "write"},
                                                        {faults::Op::Flush, "flush"},
                                                        {faults::Op::Close, "close"},
                                                        {faults::Op::Rename, "rename"}};
    std::map<faults::Op, long> counts;
    for (const auto& [op, name] : kinds) counts[op] = faults::Count(op);
    EXPECT_EQ(counts[faults::Op::Open], 1);
    EXPECT_EQ(counts[faults::Op::Write], 3); // 150000 bytes in 64 KiB blocks
    EXPECT_EQ(counts[faults::Op::Rename], 1);

    // ...and a failure at any one of them leaves the old program alone.
    for (const auto& [op, name] : kinds) {
        for (int error : {ENOSPC, EIO}) {
            // n runs over every occurrence of the operation, from the first to the count the clean
            // copy made.
            for (long n = 1; n <= counts[op]; ++n) {
                SCOPED_TRACE(std::string(name) + " #" + std::to_string(n) + " errno " + std::to_string(error));
                // The old file is written again and the counters cleared before each run, so the
                // nth operation counts from this copy's start.
                d.File("83/ABC.83p", "old program");
                faults::Reset();
                faults::FailAt(op, n, error);
                // The injected errno comes back as the error ErrorFromErrno maps it to.
                EXPECT_EQ(ErrorOf([&] { CopyFileReplacing(src, dst.string()); }), ErrorFromErrno(error));
                // Exactly one fault fired, so the planned step was reached.
                EXPECT_EQ(faults::Fired(), 1);
                EXPECT_EQ(Slurp(dst), "old program");
                EXPECT_EQ(Names(d.path / "83"), std::vector<std::string>{"ABC.83p"});
            }
        }
    }
}

TEST(Files, OnAFullDiskACopyFailsAndTheOldFileStays) {
    TempDir d;
    fs::create_directories(d.path / "disk");
    // A 64k file system is mounted inside the temp folder; where that cannot be done the test is
    // skipped with the reason.
    SmallDisk disk((d.path / "disk").string(), "64k");
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    fs::create_directories(d.path / "disk" / "83");
    std::ofstream(d.path / "disk" / "83" / "ABC.83p", std::ios::binary) << "old program";
    // Fill uses up the space left after the old program is written, so even 163 bytes find no
    // room.
    ASSERT_TRUE(disk.Fill());
    const std::string src = d.File("ABC.83p", std::string(163, 'p'));
    const fs::path dst = d.path / "disk" / "83" / "ABC.83p";
    EXPECT_EQ(ErrorOf([&] { CopyFileReplacing(src, dst.string()); }), err::DiskFull);
    EXPECT_EQ(Slurp(dst), "old program");
    EXPECT_EQ(Names(d.path / "disk" / "83"), std::vector<std::string>{"ABC.83p"});

    // Copies committed together fail each on its own.
    const std::vector<FileCopy> copies = {{src, dst.string()}, {src, (d.path / "disk" / "83" / "DEF.83p").string()}};
    const auto results = CopyFilesReplacing(copies);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) EXPECT_TRUE(r && r->Number() == err::DiskFull);
    EXPECT_EQ(Slurp(dst), "old program");
    EXPECT_EQ(Names(d.path / "disk" / "83"), std::vector<std::string>{"ABC.83p"});

    // The line writer tells as well, at the latest when the file is
    // committed or closed with its checks.
    for (auto commit : {FileCommit, FileCloseChecked}) {
        const int16_t n = FreeFile();
        FileOpen(n, (d.path / "disk" / "Compile.bat").string(), FileMode::Output);
        EXPECT_EQ(ErrorOf([&] {
                      FilePrintLine(n, "@echo Off");
                      commit(n);
                  }),
                  err::DiskFull);
        // FileClose after the failed end still frees the number.
        FileClose(n);
        EXPECT_FALSE(FileIsOpen(n));
    }
}

TEST(Files, CopiesCommittedTogetherSucceedOrFailEachOnItsOwn) {
    TempDir d;
    for (const char* folder : {"83", "86", "85", "82"}) fs::create_directories(d.path / folder);
    const std::string big(200000, 'p'); // several blocks
    const std::string src = d.File("ABC.8xp", big), small = d.File("ABC.83p", "83 program");
    d.File("83/ABC.83p", "old program");
    const std::string outside = d.File("victim", "precious");
    // A link in 85 and a folder in 82 stand where copies go; folder 84 is never made.
    fs::create_symlink(outside, d.path / "85" / "ABC.85s");
    fs::create_directories(d.path / "82" / "ABC.82p");
    auto at = [&](const char* rel) { return (d.path / rel).string(); };

    // An empty list gives an empty result.
    EXPECT_TRUE(CopyFilesReplacing({}).empty());
    const std::vector<FileCopy> copies = {
        {small, at("83/ABC.83p")},    // replaces an old program
        {src, at("86/ABC.86p")},      // a new one, several blocks
        {small, at("85/ABC.85s")},    // replaces a planted link, never writes through it
        {small, at("82/ABC.82p")},    // a folder in the way
        {at("none"), at("86/X.86p")}, // nothing to copy
        {small, at("84/ABC.84p")},    // no folder to copy into
    };
    const auto results = CopyFilesReplacing(copies);
    ASSERT_EQ(results.size(), copies.size());
    // 0 stands for success, which the results give as an empty entry.
    const int expected[] = {0, 0, 0, err::PermissionDenied, err::FileNotFound, err::PathNotFound};
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i].to);
        EXPECT_EQ(results[i] ? results[i]->Number() : 0, expected[i]);
    }
    EXPECT_EQ(Slurp(d.path / "83" / "ABC.83p"), "83 program");
    EXPECT_EQ(Slurp(d.path / "86" / "ABC.86p"), big);
    EXPECT_FALSE(IsLink(d.path / "85" / "ABC.85s"));
    EXPECT_EQ(Slurp(d.path / "85" / "ABC.85s"), "83 program");
    EXPECT_EQ(Slurp(outside), "precious");
    // No half-made copy anywhere.
    EXPECT_EQ(Names(d.path / "83"), std::vector<std::string>{"ABC.83p"});
    EXPECT_EQ(Names(d.path / "86"), std::vector<std::string>{"ABC.86p"});
    EXPECT_EQ(Names(d.path / "85"), std::vector<std::string>{"ABC.85s"});
    EXPECT_EQ(Names(d.path / "82"), std::vector<std::string>{"ABC.82p"});
}

TEST(Files, AnInjectedFailureInCopiesCommittedTogetherFailsThatCopyAlone) {
    TempDir d;
    // "83 plus" holds a blank.
    const char* folders[] = {"83 plus", "83", "86", "85", "82"};
    std::vector<FileCopy> copies;
    for (size_t i = 0; i < 5; ++i) {
        fs::create_directories(d.path / folders[i]);
        const std::string name = "ABC." + std::to_string(i);
        // Each source is 100000 bytes of its own letter, a to e, which takes two 64 KiB writes:
        // 65536 and 34464 bytes.
        copies.push_back({d.File(name, std::string(100000, char('a' + i))), (d.path / folders[i] / name).string()});
    }
    auto oldPrograms = [&] {
        // trunc replaces each target with the short old text.
        for (const FileCopy& c : copies) std::ofstream(c.to, std::ios::binary | std::ios::trunc) << "old program";
    };
    faults::Scope scope;

    // A clean run counts the operations: each copy opens, writes two blocks,
    // syncs, closes and renames.
    oldPrograms();
    for (const auto& r : CopyFilesReplacing(copies)) EXPECT_FALSE(r);
    const std::pair<faults::Op, const char*> kinds[] = {{faults::Op::Open, "open"},
                                                        {faults::Op::Write, "write"},
                                                        {faults::Op::Flush, "flush"},
                                                        {faults::Op::Close, "close"},
                                                        {faults::Op::Rename, "rename"}};
    std::map<faults::Op, long> counts;
    for (const auto& [op, name] : kinds) counts[op] = faults::Count(op);
    // One open, flush, close and rename per copy, with two writes each.
    EXPECT_EQ(counts[faults::Op::Open], 5);
    EXPECT_EQ(counts[faults::Op::Write], 10);
    EXPECT_EQ(counts[faults::Op::Flush], 5);
    EXPECT_EQ(counts[faults::Op::Close], 5);
    EXPECT_EQ(counts[faults::Op::Rename], 5);

    // The nth operation of a kind belongs to the copies in their order; its
    // failure fails that copy alone, which keeps the old file.
    for (const auto& [op, name] : kinds) {
        for (long n = 1; n <= counts[op]; ++n) {
            SCOPED_TRACE(std::string(name) + " #" + std::to_string(n));
            oldPrograms();
            faults::Reset();
            faults::FailAt(op, n, ENOSPC);
            const auto results = CopyFilesReplacing(copies);
            EXPECT_EQ(faults::Fired(), 1);
            // With two writes per copy, write n belongs to copy (n - 1) / 2, so write 4 fails copy
            // 1; for the other kinds, operation n belongs to copy n - 1.
            const size_t failed = static_cast<size_t>(op == faults::Op::Write ? (n - 1) / 2 : n - 1);
            for (size_t i = 0; i < copies.size(); ++i) {
                if (i == failed) {
                    EXPECT_TRUE(results[i] && results[i]->Number() == err::DiskFull);
                    EXPECT_EQ(Slurp(copies[i].to), "old program");
                } else {
                    EXPECT_FALSE(results[i]);
                    EXPECT_EQ(Slurp(copies[i].to), std::string(100000, char('a' + i)));
                }
                // Each folder holds only its one file, with no temporary left.
                EXPECT_EQ(Names(fs::path(copies[i].to).parent_path()).size(), 1u);
            }
        }
    }

    // A disk that stays full fails them all, and every old file stays.
    for (const auto& [op, name] : kinds) {
        SCOPED_TRACE(std::string(name) + " and after");
        oldPrograms();
        faults::Reset();
        // The true flag keeps failing from the first operation on, so every copy fails with EIO,
        // seen as DeviceIO.
        faults::FailAt(op, 1, EIO, true);
        for (const auto& r : CopyFilesReplacing(copies)) EXPECT_TRUE(r && r->Number() == err::DeviceIO);
        for (const FileCopy& c : copies) {
            EXPECT_EQ(Slurp(c.to), "old program");
            EXPECT_EQ(Names(fs::path(c.to).parent_path()).size(), 1u);
        }
    }
}

TEST(Files, CommitAndTheLineWriterPassTheSeam) {
    TempDir d;
    const std::string p = d.File("Compile.bat", "");
    faults::Scope scope;
    struct Case {
        faults::Op op;
        int error;
        int expected;
    } cases[] = {
        {faults::Op::Open, EACCES, err::PermissionDenied},
        {faults::Op::Write, ENOSPC, err::DiskFull},
        {faults::Op::Flush, EIO, err::DeviceIO},
        {faults::Op::Close, EDQUOT, err::DiskFull},
    };
    // Each errno maps to its error: EACCES to PermissionDenied, ENOSPC and EDQUOT to DiskFull, EIO
    // to DeviceIO.
    for (auto commit : {FileCommit, FileCloseChecked}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.op));
            faults::Reset();
            faults::FailAt(c.op, 1, c.error);
            const int16_t n = FreeFile();
            EXPECT_EQ(ErrorOf([&] {
                          // An open fault fails FileOpen itself; the others fail while printing or
                          // ending the file.
                          FileOpen(n, p, FileMode::Output);
                          FilePrintLine(n, "@echo Off");
                          commit(n);
                      }),
                      c.expected);
            // FileClose after a failure frees the number.
            FileClose(n);
            EXPECT_FALSE(FileIsOpen(n)); // the number is free again either way
            EXPECT_EQ(faults::Fired(), 1);
        }
        // Without a failure, the file holds every line.
        faults::Reset();
        const int16_t n = FreeFile();
        FileOpen(n, p, FileMode::Output);
        FilePrintLine(n, "@echo Off");
        commit(n);
        // The end call also closes the file.
        EXPECT_FALSE(FileIsOpen(n));
        EXPECT_EQ(Slurp(p), "@echo Off\r\n");
    }
}

TEST(Faults, CountsPlansAndTheEnvironmentForm) {
    faults::Scope scope;
    using faults::Op;
    // With nothing planned, Check returns 0 and still counts the call.
    EXPECT_EQ(faults::Check(Op::Write), 0);
    EXPECT_EQ(faults::Count(Op::Write), 1);
    EXPECT_EQ(faults::Count(Op::Open), 0);

    faults::Reset();
    // FailAt fails only the second Write check, and only once.
    faults::FailAt(Op::Write, 2, ENOSPC);
    EXPECT_EQ(faults::Check(Op::Write), 0);
    EXPECT_EQ(faults::Check(Op::Write), ENOSPC);
    EXPECT_EQ(faults::Check(Op::Write), 0); // once
    faults::Reset();
    // The true flag fails the second Flush check and every one after; Fired counts each firing,
    // here 2.
    faults::FailAt(Op::Flush, 2, EIO, true);
    EXPECT_EQ(faults::Check(Op::Flush), 0);
    EXPECT_EQ(faults::Check(Op::Flush), EIO);
    EXPECT_EQ(faults::Check(Op::Flush), EIO); // and after: a disk that stays full
    EXPECT_EQ(faults::Fired(), 2);

    faults::Reset();
    // A plan is a comma-separated list of op:count:errno entries; "1+" fails from the first on,
    // and the errno may be a name or a number.
    ASSERT_TRUE(faults::Plan("write:3:ENOSPC,rename:1+:5,close:2:EDQUOT"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(faults::Check(Op::Write), 0);
    EXPECT_EQ(faults::Check(Op::Write), ENOSPC);
    EXPECT_EQ(faults::Check(Op::Rename), 5);
    EXPECT_EQ(faults::Check(Op::Rename), 5);
    EXPECT_EQ(faults::Check(Op::Close), 0);
    EXPECT_EQ(faults::Check(Op::Close), EDQUOT);
    // Rejected: no fields, a zero count, no errno, an unknown operation, an unknown errno name,
    // and a count that is not a number.
    for (const char* bad : {"write", "write:0:ENOSPC", "write:1", "sync:1:EIO", "write:1:ENOPE", "write:x:EIO"}) {
        faults::Reset();
        EXPECT_FALSE(faults::Plan(bad)) << bad;
        EXPECT_EQ(faults::Check(Op::Write), 0) << bad; // nothing planned
    }
}

TEST(Files, BlockReadsLengthAndLinesMix) {
    TempDir d;
    auto p = d.File("b.txt", "first\r\nsecond block of bytes");
    int16_t n = FreeFile();
    FileOpen(n, p, FileMode::Input);
    // "first\r\n" is 7 bytes and "second block of bytes" 21, so 28.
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
    // Reads in 8-byte blocks until a read returns 0.
    for (size_t got; (got = FileReadBytes(n, buf, sizeof buf)) > 0;) rest.append(buf, got);
    EXPECT_EQ(rest, " block of bytes");
    // At the end a block read returns 0 instead of failing.
    EXPECT_EQ(FileReadBytes(n, buf, sizeof buf), 0u);
    FileClose(n);

    FileOpen(n, p, FileMode::Output);
    // Block reads need a file open for input; a number open for output, or a closed one, is
    // refused.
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
    // -1 marks a length that is not known.
    EXPECT_EQ(FileInputLength(n), -1);
    char buf[4];
    // With no writer the pipe reads 0 bytes and counts as at its end.
    EXPECT_EQ(FileReadBytes(n, buf, sizeof buf), 0u);
    EXPECT_TRUE(FileEof(n));
    FileClose(n);

    FileOpen(n, "/dev/zero", FileMode::Input);
    EXPECT_EQ(FileInputLength(n), -1);
    // /dev/zero gives as many zero bytes as asked.
    ASSERT_EQ(FileReadBytes(n, buf, sizeof buf), sizeof buf);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    FileClose(n);

    const std::string sock = (d.path / "sock").string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    // Binding makes a socket file at the path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Opening it is refused, and the number is not left open.
    EXPECT_EQ(ErrorOf([&] { FileOpen(n, sock, FileMode::Input); }), err::PermissionDenied);
    EXPECT_FALSE(FileIsOpen(n));
    ::close(fd);
}
