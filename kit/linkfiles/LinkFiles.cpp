#include "crvkit/LinkFiles.h"

#include <array>

namespace crvkit {

std::span<const Model> Models() {
    static constexpr std::array<Model, 5> kModels{{
        {"8xp", "TI-83 Plus"},
        {"83p", "TI-83"},
        {"86p", "TI-86"},
        {"85s", "TI-85"},
        {"82p", "TI-82"},
    }};
    return kModels;
}

// The five formats share one layout (all words little-endian): an 8-byte
// signature, 1A 0A (the TI-85: 1A 0C), 00, a 42-byte comment, the length of
// the data section, the data section (here one variable entry), and the sum
// of the data section's bytes mod 65536. The entry's header differs by
// model; see LinkFileBytes. Written here rather than through libtifiles:
// that library brings some twenty shared libraries into every build, which
// cost as much time as assembling and linking a small level set. The tests
// hold the output to libtifiles' byte for byte.
namespace {

struct LinkFormat {
    const char* signature;
    char second;       // 0x0A, or 0x0C for the TI-85
    std::uint8_t type; // the variable's type id
    enum { Ti8283, Ti83Plus, Ti85, Ti86 } entry;
    bool eightX; // takes the TI-82/83/83 Plus name
};

LinkFormat FormatOf(std::string_view extension) {
    if (extension == "8xp") return {"**TI83F*", 0x0A, 0x06, LinkFormat::Ti83Plus, true}; // protected program
    if (extension == "83p") return {"**TI83**", 0x0A, 0x06, LinkFormat::Ti8283, true};   // protected program
    if (extension == "86p") return {"**TI86**", 0x0A, 0x12, LinkFormat::Ti86, false};    // program
    if (extension == "85s") return {"**TI85**", 0x0C, 0x0C, LinkFormat::Ti85, false};    // string
    return {"**TI82**", 0x0A, 0x06, LinkFormat::Ti8283, true};                           // protected program
}

void PutWord(std::string& out, std::size_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

std::string LinkFileBytes(const Model& model, std::string_view name, std::span<const std::uint8_t> payload) {
    const LinkFormat f = FormatOf(model.extension);
    const std::size_t size = payload.size() + 2; // the variable: its length word and the bytes
    std::string entry;
    switch (f.entry) {
    case LinkFormat::Ti8283:
    case LinkFormat::Ti83Plus:
        // header length, size, type, name NUL-padded to 8 [, version, flag]
        PutWord(entry, f.entry == LinkFormat::Ti83Plus ? 0x0D : 0x0B);
        PutWord(entry, size);
        entry += static_cast<char>(f.type);
        entry.append(name);
        entry.append(8 - name.size(), '\0');
        if (f.entry == LinkFormat::Ti83Plus) entry.append(2, '\0'); // version 0, in RAM
        break;
    case LinkFormat::Ti85:
        // header length 4 + name length, size, type, name length, name
        PutWord(entry, 4 + name.size());
        PutWord(entry, size);
        entry += static_cast<char>(f.type);
        entry += static_cast<char>(name.size());
        entry.append(name);
        break;
    case LinkFormat::Ti86:
        // header length 12, size, type, name length, name blank-padded to 8
        PutWord(entry, 0x0C);
        PutWord(entry, size);
        entry += static_cast<char>(f.type);
        entry += static_cast<char>(name.size());
        entry.append(name);
        entry.append(8 - name.size(), ' ');
        break;
    }
    PutWord(entry, size);
    PutWord(entry, payload.size());
    entry.append(reinterpret_cast<const char*>(payload.data()), payload.size());

    std::string file;
    file.reserve(entry.size() + 57);
    file.append(f.signature, 8);
    file += '\x1A';
    file += f.second;
    file += '\0';
    file.append(kComment);
    file.append(42 - kComment.size(), '\0'); // nothing after the comment: no date, no stale bytes
    PutWord(file, entry.size());
    file.append(entry);
    unsigned sum = 0;
    for (char c : entry) sum += static_cast<std::uint8_t>(c);
    PutWord(file, sum & 0xFFFF);
    return file;
}

std::vector<std::string> LinkFiles(std::span<const std::uint8_t> payload, const CalcNames& names, std::string& why) {
    if (payload.size() > kMaxPayload) {
        why = "the level data is " + std::to_string(payload.size()) + " bytes; a calculator file holds at most " +
              std::to_string(kMaxPayload);
        return {};
    }
    for (const std::string* n : {&names.ti8x, &names.ti8586}) {
        if (n->empty() || n->size() > 8) {
            why = "bad calculator name \"" + *n + "\"";
            return {};
        }
    }
    std::vector<std::string> files;
    for (const Model& m : Models()) {
        files.push_back(LinkFileBytes(m, FormatOf(m.extension).eightX ? names.ti8x : names.ti8586, payload));
    }
    return files;
}

} // namespace crvkit
