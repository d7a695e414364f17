// The tests' link-file reader: it reads back what the layout makes, and it
// finds every kind of damage a writer could do.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LinkFileReader.h"

namespace {

// Fills n bytes with the pattern i*7+3, cut to 8 bits (3, 10, 17, …, and at i=37 the value 262
// wraps to 6), so a payload that is shifted or cut by one byte no longer compares equal.
std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return out;
}

// Gives one valid name and type for each extension. These are used to compose files here and, in
// the damage test, to pick the file each case starts from.
struct Kind {
    const char* extension;
    const char* name;
    int type;
};
const Kind kKinds[] = {
    {"82p", "QUICKSET", 0x06}, {"83p", "Q2", 0x06},  {"8xp", "QUICKSET", 0x06},
    {"85s", "quickSet", 0x0C}, {"86p", "Ab1", 0x12},
};

TEST(LinkFileReader, ReadsBackWhatTheLayoutMakes) {
    for (const Kind& k : kKinds) {
        // 0 and 1 check an empty and a one-byte payload, and 318 makes the length words' high byte
        // nonzero. 65516 is the largest .8xp payload: its entry is then 2+13+2+65518 = 65535
        // bytes, the most the 16-bit data-section length can hold.
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{318}, std::size_t{65516}}) {
            auto payload = Bytes(size);
            std::string file = linkfile::Compose(k.extension, k.name, k.type, payload, "Corvane level set");
            linkfile::Reading r = linkfile::Read(file, k.extension);
            EXPECT_TRUE(r.Ok()) << k.extension << " " << size << ":\n" << r.Problems();
            EXPECT_EQ(r.name, k.name) << k.extension;
            EXPECT_EQ(r.type, k.type) << k.extension;
            EXPECT_EQ(r.comment, "Corvane level set") << k.extension;
            EXPECT_EQ(r.payload, payload) << k.extension << " " << size;
        }
    }
    // The extension's letter case does not matter.
    std::string file = linkfile::Compose("8xp", "A", 6, Bytes(3), "");
    EXPECT_TRUE(linkfile::Read(file, "8XP").Ok());
}

// Each case names the damage and the extension of the file it starts from. It also gives the
// change to make and a piece of text that Problems() must contain afterwards.
struct Damage {
    const char* what;
    const char* extension;
    std::function<void(std::string&)> apply;
    const char* problem; // part of the problem the reader must name
};

// The int is cast to char, so arguments such as s[i] + 1 keep only their low 8 bits.
void Poke(std::string& s, std::size_t at, int value) { s[at] = static_cast<char>(value); }
// Changes a data-section byte and mends the checksum, so only the damage shows.
void PokeSection(std::string& s, std::size_t at, int value) {
    Poke(s, at, value);
    unsigned sum = 0;
    // The sum covers the bytes from 0x37 up to the two checksum bytes, the same bytes the reader
    // adds up, and is stored low byte first.
    for (std::size_t i = 0x37; i < s.size() - 2; ++i) sum += static_cast<std::uint8_t>(s[i]);
    Poke(s, s.size() - 2, static_cast<int>(sum & 0xFF));
    Poke(s, s.size() - 1, static_cast<int>((sum >> 8) & 0xFF));
}

TEST(LinkFileReader, FindsEveryKindOfDamage) {
    // Offsets follow the composed layout. The comment starts at 0x0B and the data-section length
    // at 0x35. The entry starts at 0x37 with its header length word, then the size word at +2 and
    // the type id at +4. The name is at +5, except in .85s and .86p, where +5 holds the name
    // length and the name starts at +6.
    const Damage cases[] = {
        {"signature of another model", "8xp", [](std::string& s) { s.replace(0, 8, "**TI83**"); }, "signature"},
        {"TI-85 marker in a TI-86 file", "86p", [](std::string& s) { Poke(s, 9, 0x0C); }, "bytes 8 and 9"},
        {"product id", "83p", [](std::string& s) { Poke(s, 10, 1); }, "byte 10"},
        {"a date left after the comment's NUL", "8xp", [](std::string& s) { Poke(s, 0x0B + 30, '2'); },
         "after its end"},
        {"control byte in the comment", "82p", [](std::string& s) { Poke(s, 0x0B + 2, 7); }, "unprintable"},
        {"data-section length off by one", "8xp", [](std::string& s) { Poke(s, 0x35, s[0x35] + 1); },
         "data-section length"},
        {"a byte cut off the end", "85s", [](std::string& s) { s.pop_back(); }, "data-section length"},
        {"checksum", "86p", [](std::string& s) { Poke(s, s.size() - 1, s.back() ^ 1); }, "checksum"},
        {"payload byte changed, checksum not", "82p", [](std::string& s) { Poke(s, 0x37 + 20, s[0x37 + 20] ^ 0x40); },
         "checksum"},
        {"TI-83 Plus entry header of a TI-83", "8xp", [](std::string& s) { PokeSection(s, 0x37, 0x0B); },
         "entry header length"},
        {"TI-85 header length", "85s", [](std::string& s) { PokeSection(s, 0x37, 0x0D); }, "entry header length"},
        {"size words disagree", "83p", [](std::string& s) { PokeSection(s, 0x37 + 2, s[0x37 + 2] + 1); },
         "size words disagree"},
        {"type id of a string in a program file", "8xp", [](std::string& s) { PokeSection(s, 0x37 + 4, 0x04); },
         "type id"},
        {"lower-case TI-83 name", "83p", [](std::string& s) { PokeSection(s, 0x37 + 5, 'q'); }, "name"},
        {"digit first", "82p", [](std::string& s) { PokeSection(s, 0x37 + 5, '1'); }, "name"},
        {"junk after the name's NUL", "83p", [](std::string& s) { PokeSection(s, 0x37 + 5 + 7, 'Z'); },
         "after the name"},
        {"TI-86 name padded with NULs", "86p", [](std::string& s) { PokeSection(s, 0x37 + 6 + 3, 0); }, "padded"},
        {"TI-83 Plus version byte", "8xp", [](std::string& s) { PokeSection(s, 0x37 + 13, 1); }, "version"},
        {"TI-83 Plus flag byte", "8xp", [](std::string& s) { PokeSection(s, 0x37 + 14, 0x40); }, "flag"},
        {"length word of the data", "85s", [](std::string& s) { PokeSection(s, 0x37 + 2 + 2 + 1 + 1 + 8 + 2, 9); },
         "length word"},
        {"bytes after the variable", "8xp",
         [](std::string& s) {
             // Copies the section without its checksum and appends three bytes, then rewrites the
             // length word at 0x35 for the longer section. ".." only reserves the checksum's two
             // bytes: PokeSection rewrites 0x37 with its existing 0x0D and mends the sum, so the
             // extra bytes are the only damage.
             std::string section = s.substr(0x37, s.size() - 0x37 - 2) + "abc";
             s = s.substr(0, 0x35);
             s += static_cast<char>(section.size() & 0xFF);
             s += static_cast<char>(section.size() >> 8);
             s += section + "..";
             PokeSection(s, 0x37, 0x0D);
         },
         "follow the variable"},
        {"only a header", "86p", [](std::string& s) { s.resize(40); }, "shorter than a header"},
    };
    for (const Damage& d : cases) {
        // Finds the Kind whose extension matches the case, so the file is composed with that
        // format's valid name and type.
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds) {
            if (std::string(k.extension) == d.extension) kind = &k;
        }
        ASSERT_NE(kind, nullptr) << d.what;
        std::string file = linkfile::Compose(kind->extension, kind->name, kind->type, Bytes(40), "Corvane level set");
        // Reading the undamaged file first shows that any later failure comes from the applied
        // change, not from Compose.
        ASSERT_TRUE(linkfile::Read(file, d.extension).Ok()) << d.what;
        d.apply(file);
        linkfile::Reading r = linkfile::Read(file, d.extension);
        EXPECT_FALSE(r.Ok()) << d.what;
        EXPECT_NE(r.Problems().find(d.problem), std::string::npos) << d.what << ":\n" << r.Problems();
    }
}

TEST(LinkFileReader, NamesAFileItCannotRead) {
    // 8xp is a known extension, so the failure here can only come from opening the file.
    linkfile::Reading r = linkfile::ReadFile("/nonexistent/x.8xp");
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.Problems().find("cannot open /nonexistent/x.8xp"), std::string::npos);
    // "txt" matches no format, so Read fails before it looks at the bytes at all.
    EXPECT_FALSE(linkfile::Read("whatever", "txt").Ok());
}

} // namespace
