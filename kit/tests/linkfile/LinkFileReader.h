// The tests' own reader of the five calculator link-file formats the kit
// writes (.82p, .83p, .8xp, .85s, .86p), written from the formats' published
// layout and independent of the library the kit writes them with. It checks
// every byte the layout fixes and reports each rule a file breaks.
//
// Layout (all words little-endian):
//   0x00  8   signature ("**TI82**", "**TI83**", "**TI83F*", "**TI85**", "**TI86**")
//   0x08  2   1A 0A (TI-85: 1A 0C)
//   0x0A  1   00
//   0x0B  42  comment, NUL-terminated, NULs after it
//   0x35  2   N = length of the data section = file size - 57
//   0x37  N   the data section: one variable entry
//   0x37+N 2  checksum = sum of the N data-section bytes mod 65536
// Variable entry:
//   TI-82/83:  u16 0x0B, u16 size, u8 type, name[8] NUL-padded, u16 size, data
//   TI-83 Plus: u16 0x0D, u16 size, u8 type, name[8] NUL-padded, u8 version 0,
//              u8 flag (00 RAM, 80 archived), u16 size, data
//   TI-85:     u16 4+L, u16 size, u8 type, u8 L, name[L], u16 size, data
//   TI-86:     u16 0x0C, u16 size, u8 type, u8 L, name[L] blank-padded to 8,
//              u16 size, data
// A program's or string's data is a u16 length word, then that many bytes:
// the payload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linkfile {

struct Reading {
    std::string extension; // "8xp"
    std::string model;     // "TI-83 Plus"
    std::string comment;   // up to its NUL
    std::string name;      // without its padding
    int type = -1;
    std::vector<std::uint8_t> payload;
    std::vector<std::string> problems; // empty: the file keeps every rule

    bool Ok() const { return problems.empty(); }
    // Every problem, one a line, for a failing test's message.
    std::string Problems() const;
};

// Reads a file's bytes as the format its extension ("8xp", any case) names.
Reading Read(std::string_view bytes, std::string_view extension);
// Reads the file at `path`, its format from its extension.
Reading ReadFile(const std::string& path);

// The type ids each extension may carry: a program (plain or protected) for
// .82p/.83p/.8xp, a program for .86p, a string for .85s.
bool TypeAllowed(std::string_view extension, int type);

// A file as the layout above makes it, for tests of this reader and to
// check the kit's files byte for byte: one variable of `type` named `name`
// holding `payload`, with `comment`.
std::string Compose(std::string_view extension, std::string_view name, int type,
                    const std::vector<std::uint8_t>& payload, std::string_view comment);

} // namespace linkfile
