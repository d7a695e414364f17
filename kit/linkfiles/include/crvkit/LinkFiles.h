// The kit's link-file writer: the five calculator files of a level set's
// assembled data, byte for byte as libtifiles writes them.
#pragma once

#include "crvkit/SourceRules.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crvkit {

// One output of the kit.
struct Model {
    const char* extension; // "8xp"
    const char* label;     // "TI-83 Plus"
};
// The five outputs in the order the editor collects them.
std::span<const Model> Models();

// The largest level data every one of the five files can carry: a link
// file's data section is at most 65535 bytes.
constexpr std::size_t kMaxPayload = 65516;

// The fixed comment of every file, so that equal level data gives equal files.
constexpr std::string_view kComment = "Corvane level set";
static_assert(kComment.size() <= 42, "a link file's comment holds 42 bytes");

// The bytes of one model's link file: one variable holding `payload` (its
// length word, then the bytes), named `name`: a protected program for the
// TI-82/83/83 Plus, a program for the TI-86, a string for the TI-85, with
// the fixed comment. `name` is 1 to 8 characters and `payload` at most
// kMaxPayload bytes (LinkFiles checks both).
std::string LinkFileBytes(const Model& model, std::string_view name, std::span<const std::uint8_t> payload);

// The five files for a level set's data, in the order of Models(); on a
// payload too large or a name no calculator takes: empty, and why.
std::vector<std::string> LinkFiles(std::span<const std::uint8_t> payload, const CalcNames& names, std::string& why);

} // namespace crvkit
