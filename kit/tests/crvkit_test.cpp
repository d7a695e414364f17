// The kit's rules that need no assembler: calculator names, include paths,
// what a level set must hold, undefined symbols, the tools' messages, the
// assembler's dependency list, and the link files held to libtifiles'.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

#include "crvkit/LinkFiles.h"
#include "crvkit/SourceRules.h"

// libtifiles' headers use C99's restrict, which C++ spells differently.
#define restrict __restrict
#include <tifiles.h>
#undef restrict

namespace fs = std::filesystem;

namespace {

// One row of the name table: a level set's name, then the names MakeCalcNames must give for the
// TI-82/83/83 Plus files and for the TI-85/86 files, in that order.
struct NameCase {
    const char* level;
    const char* ti8x; // "" when no name can be made
    const char* ti8586;
};

// Each row is checked on its own. Only the ti8x column decides the kind of case: an empty ti8x
// means no names at all are expected, and the reason must then say so.
TEST(CalcNames, FollowEachModelsRules) {
    const NameCase cases[] = {
        {"ABC     ", "ABC", "ABC"},         // the wizard's padding goes
        {"Abc12   ", "ABC12", "Abc12"},     // TI-85/86 names keep their case
        {"my level", "MYLEVEL", "mylevel"}, // blanks inside cannot be held
        {"2FAST", "FAST", "FAST"},          // a name starts with a letter
        {"a-b.c_d!", "ABCD", "abcd"},
        {"LongLevelName", "LONGLEVE", "LongLeve"}, // at most 8 characters
        {"\xC9t\xE9", "T", "t"},                   // Latin-1 letters are not calculator letters
        {"-n [x]*", "NX", "nx"},
        {"12345678", "", ""},
        {"        ", "", ""},
        {"", "", ""},
        {"_.-", "", ""},
    };
    for (const NameCase& c : cases) {
        std::string why;
        // The result converts to false when no name can be made. `why` is read only in that case.
        auto names = crvkit::MakeCalcNames(c.level, why);
        if (*c.ti8x == '\0') {
            EXPECT_FALSE(names) << c.level;
            EXPECT_NE(why.find("cannot make a calculator name"), std::string::npos) << c.level;
        } else {
            // ASSERT ends the test here, so the dereferences below never touch an empty result.
            ASSERT_TRUE(names) << c.level;
            EXPECT_EQ(names->ti8x, c.ti8x) << c.level;
            EXPECT_EQ(names->ti8586, c.ti8586) << c.level;
        }
    }
}

// The file libtifiles writes for one variable, as the kit wrote them
// through it before: the reference for the kit's own writer.
std::string ReferenceFile(const crvkit::Model& model, const std::string& name,
                          const std::vector<std::uint8_t>& payload) {
    // A function-local static runs tifiles_library_init once per process. The comma expression
    // only gives the static a value to hold, and every later call skips the init.
    static const bool initialised = (tifiles_library_init(), true);
    (void)initialised;
    // Pairs the calculator model with the variable type the reference file stores for it.
    struct Format {
        CalcModel calc;
        std::uint8_t type;
    };
    std::string ext = model.extension;
    // The extension chooses model and type, and any extension not listed takes the last arm, the
    // TI-82 protected program.
    Format f = ext == "8xp"   ? Format{CALC_TI83P, TI83p_ASM}
               : ext == "83p" ? Format{CALC_TI83, TI83_ASM}
               : ext == "86p" ? Format{CALC_TI86, TI86_PRGM}
               : ext == "85s" ? Format{CALC_TI85, TI85_STRNG}
                              : Format{CALC_TI82, TI82_PPGM};
    FileContent* content = tifiles_content_create_regular(f.calc);
    content->model_dst = f.calc;
    // The comment field is zeroed before kComment is copied in, so every byte after the comment is
    // NUL whatever was there before.
    std::memset(content->comment, 0, sizeof content->comment);
    std::memcpy(content->comment, crvkit::kComment.data(), crvkit::kComment.size());
    VarEntry* entry = tifiles_ve_create();
    // snprintf truncates to fit entry->name and always ends it with a NUL.
    std::snprintf(entry->name, sizeof entry->name, "%s", name.c_str());
    entry->type = f.type;
    entry->attr = ATTRB_NONE;
    entry->version = 0;
    // The variable's data is the payload behind a two-byte little-endian length, so its size is
    // the payload plus 2. For example, 318 bytes gives 0x3E, 0x01 and an entry size of 320.
    entry->size = static_cast<std::uint32_t>(payload.size() + 2);
    entry->data = static_cast<std::uint8_t*>(tifiles_ve_alloc_data(entry->size));
    entry->data[0] = static_cast<std::uint8_t>(payload.size() & 0xFF);
    entry->data[1] = static_cast<std::uint8_t>(payload.size() >> 8);
    // An empty payload skips memcpy, since payload.data() may then be null.
    if (!payload.empty()) std::memcpy(entry->data + 2, payload.data(), payload.size());
    tifiles_content_add_entry(content, entry);
    // mkstemp creates a unique file and writes its name into `path`. The descriptor is closed at
    // once because libtifiles writes by path.
    char path[] = "/tmp/crvkit-reference.XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    int err = tifiles_file_write_regular(path, content, nullptr);
    tifiles_content_delete_regular(content);
    // The file is read back whole, bytes after any NUL included, before it is unlinked.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    // A failed write gives an empty string, which the caller's ASSERT_FALSE turns into a test
    // failure.
    return err == 0 ? bytes : std::string();
}

// Random payloads at edge sizes are paired with names of one to eight characters, and each of the
// five models' files must equal libtifiles' file byte for byte. The edge sizes are empty, one and
// two bytes, the 255/256 boundary of the length's low byte, and the largest allowed. The fixed
// seed gives the same payloads on every run.
TEST(LinkFiles, AreByteForByteWhatLibtifilesWrites) {
    std::mt19937 random(7);
    const std::pair<const char*, const char*> names[] = {
        {"A", "a"}, {"AB12", "Ab12"}, {"QUICKSET", "quickSet"}, {"Z9", "z9"}};
    // 65535 - 19 is 65516, the limit named in the refusal test below, so this size and kMaxPayload
    // land on the same value.
    for (std::size_t size : {0, 1, 2, 255, 256, 318, 4095, 65535 - 19, static_cast<int>(crvkit::kMaxPayload)}) {
        std::vector<std::uint8_t> payload(size);
        for (auto& b : payload) b = static_cast<std::uint8_t>(random());
        for (const auto& [ti8x, ti8586] : names) {
            std::string why;
            std::vector<std::string> files = crvkit::LinkFiles(payload, {ti8x, ti8586}, why);
            // LinkFiles gives one file per entry of Models(), and files[i] is compared with model
            // i below.
            ASSERT_EQ(files.size(), 5u) << why;
            for (std::size_t i = 0; i < 5; ++i) {
                const crvkit::Model& m = crvkit::Models()[i];
                // Extensions with '5' or '6' as their second character (85s, 86p) take the
                // TI-85/86 name; all others take the TI-8x one.
                bool eightX = m.extension[1] != '5' && m.extension[1] != '6';
                std::string reference = ReferenceFile(m, eightX ? ti8x : ti8586, payload);
                ASSERT_FALSE(reference.empty()) << m.extension;
                // EXPECT_TRUE over == keeps a failure's output to the extension, name and size
                // instead of printing both files.
                EXPECT_TRUE(files[i] == reference) << m.extension << " " << ti8x << " " << size;
            }
        }
    }
}

// Three inputs each give no files and a reason: one byte over kMaxPayload, an empty TI-8x name,
// and a nine-character TI-85/86 name. `why` is shared, so each EXPECT_EQ sees the latest call's
// reason.
TEST(LinkFiles, RefuseTooMuchDataAndNamesNoCalculatorTakes) {
    std::string why;
    std::vector<std::uint8_t> big(crvkit::kMaxPayload + 1);
    EXPECT_TRUE(crvkit::LinkFiles(big, {"A", "a"}, why).empty());
    EXPECT_EQ(why, "the level data is 65517 bytes; a calculator file holds at most 65516");
    EXPECT_TRUE(crvkit::LinkFiles({}, {"", "a"}, why).empty());
    EXPECT_EQ(why, "bad calculator name \"\"");
    EXPECT_TRUE(crvkit::LinkFiles({}, {"A", "abcdefghi"}, why).empty());
    EXPECT_EQ(why, "bad calculator name \"abcdefghi\"");
}

class IncludePaths : public ::testing::Test {
protected:
    // Builds a private temp tree with a program folder `prog` holding Build/Patterns.inc.
    // secret.inc sits one level up, outside the program folder, for the escape cases.
    void SetUp() override {
        char pattern[] = "/tmp/crvkit-test.XXXXXX";
        // mkdtemp fills in `pattern` in place. The ASSERT stops the test before a failed name is
        // used as a path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        program_ = base_ / "prog";
        fs::create_directories(program_ / "Build");
        std::ofstream(program_ / "Build" / "Patterns.inc") << "Circle: .db 0\n";
        std::ofstream(base_ / "secret.inc") << "    .db 1\n";
    }
    // remove_all takes the whole temp tree, the symbolic link of the escape test included.
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_, program_;
};

TEST_F(IncludePaths, MapsTheLevelSetsIncludeAndKeepsLineNumbers) {
    std::string source =
        "lev1:    .db    0\r\n"
        "\r\n"
        "    .include \"build\\patterns.INC\" ;patterns\r\n"
        "lab .incbin \"Build/Patterns.inc\"\r" // a lone CR ends a line too
        "    .db    \"Build\\Patterns.inc\"\r\n";
    crvkit::Prepared p = crvkit::PrepareSource(source, program_);
    // The streamed message is evaluated only when the assertion fails, so errors[0] is never read
    // from an empty vector.
    ASSERT_TRUE(p.errors.empty()) << p.errors[0].message;
    // The expected path is the canonical one, with symbolic links resolved, as the mapped path
    // must be.
    std::string mapped = fs::canonical(program_ / "Build" / "Patterns.inc").string();
    EXPECT_EQ(p.text,
              "lev1:    .db    0\r\n"
              "\r\n"
              "    .include \"" +
                  mapped +
                  "\" ;patterns\r\n"
                  "lab .incbin \"" +
                  mapped +
                  "\"\r\n"
                  "    .db    \"Build\\Patterns.inc\"\r\n");
}

TEST_F(IncludePaths, RefusesPathsThatLeaveTheProgramFolder) {
    fs::create_symlink(base_ / "secret.inc", program_ / "Build" / "link.inc");
    const std::pair<const char*, const char*> cases[] = {
        {"..\\secret.inc", "leads out of the program folder"},
        {"Build\\..\\..\\secret.inc", "leads out of the program folder"},
        {"Build\\link.inc", "leads out of the program folder"}, // through a symbolic link
        {"\\etc\\passwd", "relative to the program folder"},
        {"C:\\Corvane\\Build\\Patterns.inc", "relative to the program folder"},
        {"/etc/passwd", "relative to the program folder"},
        {"Build\\Nothing.inc", "no such file"},
        {"Build", "not a file"},
    };
    for (const auto& [path, why] : cases) {
        std::string source = std::string(";x\r\n    .include \"") + path + "\"\r\n";
        crvkit::Prepared p = crvkit::PrepareSource(source, program_);
        ASSERT_EQ(p.errors.size(), 1u) << path;
        EXPECT_EQ(p.errors[0].line, 2) << path;
        EXPECT_NE(p.errors[0].message.find(why), std::string::npos) << path << ": " << p.errors[0].message;
    }
}

TEST_F(IncludePaths, RefusesEveryOtherWayToReadAFile) {
    // Each line reads a file (or could build a directive that does) in a form
    // the mapping does not take; the path is a good one, so only the form is
    // refused.
    const char* lines[] = {
        "a1: a2: .include \"Build\\Patterns.inc\"", // labels are fine, but see below: mapped
        "x = 1 .include \"Build\\Patterns.inc\"",
        "    .db 1 .incbin \"Build\\Patterns.inc\"",
        "    .include 'Build\\Patterns.inc'",
        "    .include Build\\Patterns.inc",
        "    .include \"Build\\Patterns.inc\" \"Build\\Patterns.inc\"",
        "    .include \"Build\\Patterns.inc\" .include \"Build\\Patterns.inc\"",
        "lab.include \"Build\\Patterns.inc\"",
        "\v.include \"Build\\Patterns.inc\"",
        "'\\': .include \"Build\\Patterns.inc\"",
        "    .macro m",
        "    .IRP x,1",
        "    irpc x,ab",
        "m macro",
    };
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        crvkit::Prepared p = crvkit::PrepareSource(std::string(";x\r\n") + lines[i] + "\r\n", program_);
        // The first line is the one allowed form. Its labels stay and its path becomes absolute,
        // beginning with "/".
        if (i == 0) {
            EXPECT_TRUE(p.errors.empty()) << lines[i];
            EXPECT_NE(p.text.find("a1: a2: .include \"/"), std::string::npos) << p.text;
            continue;
        }
        ASSERT_EQ(p.errors.size(), 1u) << lines[i];
        EXPECT_EQ(p.errors[0].line, 2) << lines[i];
        // Macro lines are told apart by "ac" (macro) or "rp"/"RP" (irp, irpc). None of the
        // file-reading lines in the table contains these letters.
        bool macro = std::string(lines[i]).find("ac") != std::string::npos ||
                     std::string(lines[i]).find("rp") != std::string::npos ||
                     std::string(lines[i]).find("RP") != std::string::npos;
        EXPECT_NE(p.errors[0].message.find(macro ? "macros (.macro, .irp, .irpc) cannot be used"
                                                 : "cannot read a file with `"),
                  std::string::npos)
            << lines[i] << ": " << p.errors[0].message;
    }
}

TEST_F(IncludePaths, AnIncludedFileMayNotReadFurther) {
    std::ofstream(program_ / "Build" / "Chain.inc") << "    .db 1\n    .include \"/etc/passwd\"\n";
    std::ofstream(program_ / "Build" / "Macro.inc") << "  .macro m\n  .endm\n";
    std::ofstream(program_ / "Build" / "Plain.inc") << "; include nothing\nx: .db \"incbin\"\n";
    for (const char* file : {"Chain.inc", "Macro.inc"}) {
        crvkit::Prepared p = crvkit::PrepareSource(std::string("    .include \"Build\\") + file + "\"\n", program_);
        ASSERT_EQ(p.errors.size(), 1u) << file;
        EXPECT_NE(p.errors[0].message.find("reads further files or makes macros"), std::string::npos)
            << p.errors[0].message;
    }
    EXPECT_TRUE(crvkit::PrepareSource("    .include \"Build\\Plain.inc\"\n", program_).errors.empty());
    // An .incbin'd file is data: what it holds does not matter.
    EXPECT_TRUE(crvkit::PrepareSource("    .incbin \"Build\\Chain.inc\"\n", program_).errors.empty());
}

// A folder name with a blank, a double quote and a backslash still gives one quoted path. The
// quote and backslash are written as the octal escapes \042 and \134, and the blank as it is.
TEST_F(IncludePaths, WritesOddFolderNamesAsAssemblerEscapes) {
    fs::path odd = base_ / "odd \"q\\";
    fs::create_directories(odd / "Build");
    std::ofstream(odd / "Build" / "P.inc") << "\n";
    crvkit::Prepared p = crvkit::PrepareSource("    .include \"Build\\P.inc\"\n", odd);
    ASSERT_TRUE(p.errors.empty());
    EXPECT_NE(p.text.find("odd \\042q\\134/Build/P.inc\""), std::string::npos) << p.text;
}

// The dependency text ends in a backslash-newline continuation, which must be joined to give three
// names; src.o before the colon is not among them. Of the three, only secret.inc is reported, and
// src.asm, passed in the last argument, is not.
TEST_F(IncludePaths, FlagsFilesReadOutsideTheProgramFolder) {
    std::string dep = "src.o: " + (program_ / "Build" / "Patterns.inc").string() + " " +
                      (base_ / "secret.inc").string() + " \\\n  src.asm\n";
    auto deps = crvkit::ReadDependencies(dep);
    ASSERT_EQ(deps.size(), 3u);
    EXPECT_EQ(deps[2], "src.asm");
    auto outside = crvkit::FilesOutside(deps, program_, base_, {"src.asm"});
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0], (base_ / "secret.inc").string());
}

// One shape case. `line` is the 1-based line that the single diagnostic must name.
struct ShapeCase {
    const char* what;
    const char* source;
    int line;            // 0: the level set is fine
    const char* message; // part of the message
};

// Accepted: a quoted name line (.db, .byte or defb, in any case, after labels, equates or an
// include) followed by a table (.dw, .word or defw). Refusals point at the line concerned. For
// input with no name line that is the last line: 3 for three CR LFs, 3 for the comment lines. An
// empty .dw counts as no table.
TEST(LevelSetShape, NeedsANameLineAndALevelTable) {
    const ShapeCase cases[] = {
        {"wizard header, name, table",
         ";Programmed By: A\r\n;E-Mail: \r\n\r\n    .db \"ABC     \"\r\n\r\n"
         "    .dw    lev1\r\n    .dw    _game_finished\r\n",
         0, ""},
        {"tabs, capitals, no dot", "\tDB\t\"X\"\n\tDW\tl1\n", 0, ""},
        {"labels and equates first", "count = 3\nname: .db 'NAME'\ntable .dw lev1,lev2\n", 0, ""},
        {"other spellings", "    .byte \"NAME\"\n    .word lev1\n", 0, ""},
        {"defb and defw", "    defb \"NAME\"\n    defw lev1\n", 0, ""},
        {"an include before the name", "    .include \"x.inc\"\n    .db \"N\"\n    .dw l\n", 0, ""},
        {"lone CRs", "    .db \"N\"\r\r    .dw l\r", 0, ""},
        {"empty", "", 1, "the level set is empty"},
        {"blank lines", "\r\n\r\n\r\n", 3, "the level set is empty"},
        {"comments only", ";a\r\n;b\r\n   ; c", 3, "holds only comments"},
        {"labels and equates only", "x = 1\r\nlab:\r\n", 2, "has no name line"},
        {"table without a name line", ";c\r\n    .dw    lev1\r\n", 2, "the level table comes before any name line"},
        {"name without quotes", "    .db 1\r\n    .dw lev1\r\n", 1, "begins with its name line"},
        {"name line only", "\r\n    .db \"ABC     \"\r\n\r\n", 3, "ends after its name line"},
        {"bytes after the name", "    .db \"ABC\"\r\nlev1:    .db    0\r\n    .dw x\r\n", 2,
         "no level table after the name line"},
        {"a .dw with nothing", "    .db \"ABC\"\r\n    .dw\r\n", 2, "ends after its name line"},
        {"a commented-out name", ";    .db \"ABC\"\r\n    .dw lev1\r\n", 2, "comes before any name line"},
    };
    for (const ShapeCase& c : cases) {
        auto d = crvkit::CheckLevelSetShape(c.source);
        if (c.line == 0) {
            // The ternary reads d[0] only when d is not empty.
            EXPECT_TRUE(d.empty()) << c.what << ": " << (d.empty() ? "" : d[0].message);
            continue;
        }
        ASSERT_EQ(d.size(), 1u) << c.what;
        EXPECT_EQ(d[0].line, c.line) << c.what;
        EXPECT_NE(d[0].message.find(c.message), std::string::npos) << c.what << ": " << d[0].message;
    }
}

// Messages are turned to refer to A.crv instead of src.asm. "Error:" is dropped, and Warning and
// Info become "warning:" and "note:". The header line gives nothing, and a path under /p is shown
// relative to it. The linker's tool prefix and "src.o:" are cut. A line with no file and number
// keeps its text behind "A.crv: ".
TEST(ToolMessages, ShowTheLevelSetsFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"src.asm: Assembler messages:", nullptr},
        {"src.asm:4: Error: unknown pseudo-op: `.bogus'", "A.crv:4: unknown pseudo-op: `.bogus'"},
        {"src.asm:5: Warning: 8-bit overflow (+300)", "A.crv:5: warning: 8-bit overflow (+300)"},
        {"src.asm:3:  Info: macro invoked from here", "A.crv:3: note: macro invoked from here"},
        {"src.asm: Warning: end of file in string; '\"' inserted",
         "A.crv: warning: end of file in string; '\"' inserted"},
        {"/p/Build/Patterns.inc:7: Error: junk", "Build/Patterns.inc:7: junk"},
        {"/elsewhere/x.inc:7: Error: junk", "/elsewhere/x.inc:7: junk"},
        {"z80-unknown-coff-ld: src.o:fake:(.text+0x1): undefined reference to `lev9'",
         "A.crv: fake:(.text+0x1): undefined reference to `lev9'"},
        {"z80-unknown-coff-ld: cannot open output file src.bin: Permission denied",
         "cannot open output file src.bin: Permission denied"},
        {"no colon at all", "A.crv: no colon at all"},
        {":leading colon", "A.crv: :leading colon"},
        {"src.asm:x2: Error: odd", "A.crv: x2: Error: odd"},
    };
    for (const auto& [in, expected] : cases) {
        // Each case gets a trailing newline. The arguments are the level set's file name, the
        // program folder "/p" and the linker's name.
        auto out = crvkit::ToolMessages(std::string(in) + "\n", "A.crv", "/p", "z80-unknown-coff-ld");
        if (!expected) {
            EXPECT_TRUE(out.empty()) << in;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << in;
        EXPECT_EQ(out[0], expected) << in;
    }
    // The last line needs no line end; NUL bytes are dropped.
    auto out =
        crvkit::ToolMessages(std::string("src.asm:1: Error: a\nsrc.asm:2: Error: b\0c", 41), "A.crv", "/p", "ld");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], "A.crv:2: bc");
}

// As in make's dependency output, a backslash-escaped blank belongs to the name and "$$" stands
// for one "$".
TEST(Dependencies, UnescapeBlanks) {
    auto deps = crvkit::ReadDependencies("src.o: /a\\ b/c$$d.inc src.asm\n");
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0], "/a b/c$d.inc");
}

TEST(UndefinedSymbols, NameTheLinesAndKnownPatterns) {
    std::string source =
        ";ZigZg in a comment\r\n"
        "lev1:    .db    5\r\n"
        "    .dw    ZigZg,pattern\r\n"
        "    .db    \"nowhere\"\r\n"
        "    .dw    Circle,pattern\r\n"
        "    .dw    nowhere\r\n";
    // The last list holds the known pattern names, which the unknown-pattern message offers in the
    // order given.
    auto d = crvkit::UndefinedSymbols(source, {"ZigZg", "nowhere", "Circle", "ghost"}, {"Circle", "Oval", "ZigZag"});
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].line, 0);
    EXPECT_EQ(d[0].message, "undefined symbol `ghost'");
    EXPECT_EQ(d[1].line, 3);
    EXPECT_EQ(d[1].message, "unknown pattern `ZigZg' (the patterns are Circle, Oval and ZigZag)");
    EXPECT_EQ(d[2].line, 5);
    EXPECT_NE(d[2].message.find("needs the patterns file"), std::string::npos);
    EXPECT_EQ(d[3].line, 6);
    EXPECT_EQ(d[3].message, "undefined symbol `nowhere'");
}

} // namespace
