/*
 * Builds and checks the five link-file formats, choosing each by its file extension. A file is a
 * 0x37-byte header (signature, three marker bytes, a 42-byte comment and the data-section length),
 * then a data section holding one variable entry, then a 16-bit little-endian sum of that section.
 * Read walks the header, then the length and checksum, then the entry, using a Cursor whose layout
 * depends on the format's Entry kind. It gathers problems into the Reading and returns early only
 * when later fields can no longer be found. Compose writes the same layout so tests can make a
 * valid file to damage, and ReadFile takes the extension from the path and hands the file's bytes
 * to Read.
 */
#include "LinkFileReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace linkfile {
namespace {

enum class Entry { Ti8283, Ti83Plus, Ti85, Ti86 };

// Ties an extension to the model named in problem text, the eight-byte signature, the value
// expected at byte 9 after 0x1A, and the entry layout Read and Compose follow.
struct Format {
    const char* extension;
    const char* model;
    const char* signature; // 8 bytes
    std::uint8_t second;   // 0x0A, or 0x0C for the TI-85
    Entry entry;
};

constexpr Format kFormats[] = {
    {"82p", "TI-82", "**TI82**", 0x0A, Entry::Ti8283},        {"83p", "TI-83", "**TI83**", 0x0A, Entry::Ti8283},
    {"8xp", "TI-83 Plus", "**TI83F*", 0x0A, Entry::Ti83Plus}, {"85s", "TI-85", "**TI85**", 0x0C, Entry::Ti85},
    {"86p", "TI-86", "**TI86**", 0x0A, Entry::Ti86},
};

// 0x37 = 8 signature + 3 marker bytes + 42 comment + 2 data-section length word.
constexpr std::size_t kHeader = 0x37; // bytes before the data section
// The comment occupies 0x0B through 0x34 and is padded with NUL after its text.
constexpr std::size_t kCommentAt = 0x0B, kCommentLength = 42;

// Lowercases ASCII only and ignores the locale, so "8XP" matches "8xp" in FormatOf, TypeAllowed
// and Read alike.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return out;
}

const Format* FormatOf(std::string_view extension) {
    std::string ext = Lower(extension);
    for (const Format& f : kFormats) {
        if (ext == f.extension) return &f;
    }
    return nullptr;
}

// Fixed width with leading zeros, for example Hex(0x0D, 4) gives "0x000D". Digits beyond the width
// are dropped, so Hex(0x1FF, 2) gives "0xFF".
std::string Hex(unsigned value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return "0x" + out;
}

bool Upper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool Letter(std::uint8_t c) { return Upper(c) || (c >= 'a' && c <= 'z'); }
bool Digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr std::uint8_t kTheta = 0x5B; // the TI-82/83 character set's theta

// Reads the bytes left to right, noting a problem when they run out.
struct Cursor {
    std::string_view bytes;
    std::size_t at = 0;
    // Sticky: once a read runs short, Has stays false, so every later Byte returns 0 and every
    // Take returns empty. Read can therefore check it once after the whole entry.
    bool shortOf = false;

    bool Has(std::size_t n) const { return !shortOf && at + n <= bytes.size(); }
    std::uint8_t Byte() {
        if (!Has(1)) {
            shortOf = true;
            return 0;
        }
        return static_cast<std::uint8_t>(bytes[at++]);
    }
    unsigned Word() {
        // The low byte is read in its own statement because the order of the two operands of | is
        // unspecified, and both calls advance the cursor.
        unsigned lo = Byte();
        return lo | (static_cast<unsigned>(Byte()) << 8);
    }
    std::string_view Take(std::size_t n) {
        if (!Has(n)) {
            shortOf = true;
            return {};
        }
        std::string_view out = bytes.substr(at, n);
        at += n;
        return out;
    }
};

// A name must have 1 to 8 characters. .85s and .86p names take letters of either case; the other
// formats take upper case and kTheta. Digits are allowed anywhere except first, so "1Q" is
// reported as 0x31 at 0. Only the first bad character is reported.
void CheckName(Reading& r, Entry entry) {
    const std::string& n = r.name;
    if (n.empty() || n.size() > 8) {
        r.problems.push_back("the name \"" + n + "\" is " + std::to_string(n.size()) +
                             " characters; 1 to 8 are allowed");
        return;
    }
    for (std::size_t i = 0; i < n.size(); ++i) {
        auto c = static_cast<std::uint8_t>(n[i]);
        bool ok = (entry == Entry::Ti85 || entry == Entry::Ti86) ? (Letter(c) || (i > 0 && Digit(c)))
                                                                 : (Upper(c) || c == kTheta || (i > 0 && Digit(c)));
        if (!ok) {
            r.problems.push_back("the name \"" + n + "\" holds " + Hex(c, 2) + " at " + std::to_string(i) +
                                 ", which a " + r.model + " name cannot");
            return;
        }
    }
}

} // namespace

std::string Reading::Problems() const {
    std::string out;
    // Each problem gets its own line ending in a newline; with no problems the result is empty.
    for (const std::string& p : problems) out += p + "\n";
    return out;
}

// .82p, .83p and .8xp take type 0x05 or 0x06, .85s only 0x0C and .86p only 0x12; any other
// extension takes none.
bool TypeAllowed(std::string_view extension, int type) {
    std::string ext = Lower(extension);
    if (ext == "82p" || ext == "83p" || ext == "8xp") return type == 0x05 || type == 0x06;
    if (ext == "85s") return type == 0x0C;
    if (ext == "86p") return type == 0x12;
    return false;
}

Reading Read(std::string_view bytes, std::string_view extension) {
    Reading r;
    r.extension = Lower(extension);
    const Format* format = FormatOf(extension);
    if (!format) {
        r.problems.push_back("." + r.extension + " is not one of the five formats");
        return r;
    }
    r.model = format->model;
    // 57 is 0x37 plus the two checksum bytes. Rejecting shorter files here keeps the fixed-offset
    // reads of bytes 8 to 10 and of the comment inside the file.
    if (bytes.size() < kHeader + 2) {
        r.problems.push_back("the file is " + std::to_string(bytes.size()) +
                             " bytes, shorter than a header and a checksum (57)");
        return r;
    }

    // The header.
    if (bytes.substr(0, 8) != format->signature) {
        r.problems.push_back("the signature is \"" + std::string(bytes.substr(0, 8)) + "\", not \"" +
                             format->signature + "\"");
    }
    if (static_cast<std::uint8_t>(bytes[8]) != 0x1A || static_cast<std::uint8_t>(bytes[9]) != format->second) {
        r.problems.push_back("bytes 8 and 9 are not 0x1A " + Hex(format->second, 2));
    }
    if (bytes[10] != 0) r.problems.push_back("byte 10 is " + Hex(static_cast<std::uint8_t>(bytes[10]), 2) + ", not 0");
    std::string_view comment = bytes.substr(kCommentAt, kCommentLength);
    std::size_t nul = comment.find('\0');
    // With no NUL, npos keeps all 42 bytes as the comment.
    r.comment = std::string(comment.substr(0, nul));
    if (nul != std::string_view::npos && comment.find_first_not_of('\0', nul) != std::string_view::npos) {
        r.problems.push_back("the comment has bytes other than NUL after its end");
    }
    // A byte of 0x80 or above is rejected whether char is signed (below 0x20) or unsigned (above
    // 0x7E).
    for (char c : r.comment) {
        if (c < 0x20 || c > 0x7E) {
            r.problems.push_back("the comment holds an unprintable byte");
            break;
        }
    }

    // The data section and its checksum.
    Cursor head{bytes, 0x35};
    // The length must match the file size exactly: a 118-byte file needs 59. Otherwise the section
    // and checksum cannot be located, so Read stops here.
    std::size_t length = head.Word();
    if (length != bytes.size() - kHeader - 2) {
        r.problems.push_back("the data-section length is " + std::to_string(length) + " but the file holds " +
                             std::to_string(bytes.size() - kHeader - 2));
        return r;
    }
    std::string_view section = bytes.substr(kHeader, length);
    unsigned sum = 0;
    for (char c : section) sum += static_cast<std::uint8_t>(c);
    Cursor tail{bytes, kHeader + length};
    unsigned stored = tail.Word();
    // A bad checksum does not stop the read; the entry is still parsed so its problems are listed
    // as well.
    if ((sum & 0xFFFF) != stored) {
        r.problems.push_back("the checksum is " + Hex(stored, 4) + " but the data section sums to " +
                             Hex(sum & 0xFFFF, 4));
    }

    // The one variable entry.
    Cursor e{section};
    unsigned headerLength = e.Word();
    unsigned size = e.Word();
    r.type = e.Byte();
    unsigned expectedHeader = 0;
    switch (format->entry) {
    case Entry::Ti8283:
    case Entry::Ti83Plus: {
        // 0x0B counts the size word (2), type (1) and 8-byte name; .8xp adds the version and flag
        // bytes, making 0x0D.
        expectedHeader = format->entry == Entry::Ti83Plus ? 0x0D : 0x0B;
        std::string_view field = e.Take(8);
        // With no NUL, all 8 bytes form the name.
        std::size_t end = field.find('\0');
        r.name = std::string(field.substr(0, end));
        if (end != std::string_view::npos && field.find_first_not_of('\0', end) != std::string_view::npos) {
            r.problems.push_back("the name field has bytes other than NUL after the name");
        }
        if (format->entry == Entry::Ti83Plus) {
            std::uint8_t version = e.Byte(), flag = e.Byte();
            if (version != 0) r.problems.push_back("the version byte is " + Hex(version, 2) + ", not 0");
            if (flag != 0x00 && flag != 0x80) r.problems.push_back("the flag byte is " + Hex(flag, 2));
        }
        break;
    }
    case Entry::Ti85:
    case Entry::Ti86: {
        std::size_t nameLength = e.Byte();
        r.name = std::string(e.Take(nameLength));
        if (format->entry == Entry::Ti85) {
            // The size word (2), type (1), length byte (1) and name, so "quickSet" needs 12.
            expectedHeader = static_cast<unsigned>(4 + nameLength);
        } else {
            expectedHeader = 0x0C;
            // A longer name skips the padding check; CheckName then reports its length.
            if (nameLength <= 8) {
                std::string_view padding = e.Take(8 - nameLength);
                if (padding.find_first_not_of(' ') != std::string_view::npos) {
                    r.problems.push_back("the name is not padded with blanks to 8 bytes");
                }
            }
        }
        break;
    }
    }
    if (headerLength != expectedHeader) {
        r.problems.push_back("the entry header length is " + Hex(headerLength, 4) + ", not " + Hex(expectedHeader, 4));
    }
    // The second size word sits right before the data, and the first size word decides how many
    // bytes are taken.
    unsigned size2 = e.Word();
    if (size2 != size) r.problems.push_back("the two size words disagree: " + Hex(size, 4) + " and " + Hex(size2, 4));
    std::string_view data = e.Take(size);
    // After a short read, the name, the data and the leftover count rest on zero bytes, so Read
    // reports the overrun and stops.
    if (e.shortOf) {
        r.problems.push_back("the variable entry runs past the end of the data section");
        return r;
    }
    // Any bytes after the one variable are counted, for example 3 when a section ends in "abc".
    if (e.at != section.size()) {
        r.problems.push_back(std::to_string(section.size() - e.at) +
                             " bytes follow the variable in the data section (one variable expected)");
    }
    if (!TypeAllowed(r.extension, r.type)) {
        r.problems.push_back("the type id " + Hex(static_cast<unsigned>(r.type), 2) + " is not allowed in ." +
                             r.extension);
    }
    CheckName(r, format->entry);
    if (data.size() < 2) {
        r.problems.push_back("the variable holds " + std::to_string(data.size()) + " bytes, no length word");
        return r;
    }
    // The data begins with its own little-endian length: a 40-byte payload gives 42 data bytes and
    // an inner length of 40.
    unsigned inner = static_cast<std::uint8_t>(data[0]) | static_cast<unsigned>(static_cast<std::uint8_t>(data[1]))
                                                              << 8;
    if (inner != data.size() - 2) {
        r.problems.push_back("the length word says " + std::to_string(inner) + " bytes but " +
                             std::to_string(data.size() - 2) + " follow it");
    }
    // The payload is everything after the length word, even when the word disagrees.
    r.payload.assign(data.begin() + 2, data.end());
    return r;
}

Reading ReadFile(const std::string& path) {
    std::size_t dot = path.rfind('.');
    // "/nonexistent/x.8xp" gives "8xp"; a path with no dot gives an empty extension, which Read
    // rejects.
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Reading r;
        r.extension = extension;
        r.problems.push_back("cannot open " + path);
        return r;
    }
    // Reads the whole file in binary mode so NUL and 0x1A bytes come through unchanged.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Read(bytes, extension);
}

std::string Compose(std::string_view extension, std::string_view name, int type,
                    const std::vector<std::uint8_t>& payload, std::string_view comment) {
    const Format* format = FormatOf(extension);
    // An unknown extension yields an empty string, which Read would reject as too short.
    if (!format) return {};
    // Writes the low 8 bits then the next 8, for example 318 as 0x3E 0x01.
    auto word = [](std::string& s, std::size_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    // data is the inner length word followed by the payload. Its size goes into both size words of
    // the entry.
    std::string data;
    word(data, payload.size());
    data.append(payload.begin(), payload.end());

    std::string entry;
    switch (format->entry) {
    case Entry::Ti8283:
    case Entry::Ti83Plus:
        word(entry, format->entry == Entry::Ti83Plus ? 0x0D : 0x0B);
        word(entry, data.size());
        entry += static_cast<char>(type);
        // The name is NUL-padded to 8 bytes, which is what Read's find('\0') undoes.
        entry += std::string(name) + std::string(8 - name.size(), '\0');
        if (format->entry == Entry::Ti83Plus) entry += std::string(2, '\0'); // version, flag
        break;
    case Entry::Ti85:
        word(entry, 4 + name.size());
        word(entry, data.size());
        entry += static_cast<char>(type);
        entry += static_cast<char>(name.size());
        entry += name;
        break;
    case Entry::Ti86:
        word(entry, 0x0C);
        word(entry, data.size());
        entry += static_cast<char>(type);
        entry += static_cast<char>(name.size());
        // The .86p name is padded with blanks, not NUL, to 8 bytes after its length byte.
        entry += std::string(name) + std::string(8 - name.size(), ' ');
        break;
    }
    word(entry, data.size());
    entry += data;

    std::string file = format->signature;
    file += '\x1A';
    file += static_cast<char>(format->second);
    file += '\0';
    // The comment is cut to 42 bytes and padded with NUL, so the entry always starts at 0x37.
    file += std::string(comment.substr(0, kCommentLength)) +
            std::string(kCommentLength - std::min(comment.size(), kCommentLength), '\0');
    word(file, entry.size());
    file += entry;
    // The checksum covers only the entry, the same bytes Read sums as the data section, and keeps
    // the low 16 bits.
    unsigned sum = 0;
    for (char c : entry) sum += static_cast<std::uint8_t>(c);
    word(file, sum & 0xFFFF);
    return file;
}

} // namespace linkfile
