#pragma once
// Values on the command line: VB-like literals for people, JSON for programs.
#include "kestrix/Variant.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A request or a literal that cannot be read. The text is always valid UTF-8
// (bytes of the request that are not are shown as U+FFFD).
struct BadRequest : std::runtime_error {
    explicit BadRequest(const std::string& what);
};

// Arrays may hold arrays this many levels deep (Array(Array(1)) is 2 levels).
// Readers refuse deeper values before they build them, so that nothing that
// reads, copies or writes a value ever recurses further.
constexpr int kMaxArrayDepth = 64;

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);
// The bytes with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD: safe to print and to put into JSON.
std::string ValidUtf8(std::string_view bytes);

// A `kestrix call --json` request: JSON text whose containers nest no deeper
// than a request with arrays kMaxArrayDepth levels deep needs. Fails with
// BadRequest (too deep) or nlohmann::json::exception (not JSON; the message
// may quote bytes that are not UTF-8: pass it through ValidUtf8).
nlohmann::ordered_json ParseRequest(std::string_view text);

// One call of a `kestrix call --json` request: a member, and its arguments
// or (put) the property's new value.
struct RequestCall {
    std::string member;
    std::vector<Variant> args;
    bool put = false;
};
struct Request {
    std::string cls;
    std::vector<RequestCall> calls;
};

// Reads a whole request: {"class": C, "calls": [{"member": M, "args": [...]}
// or {"member": M, "put": V}, ...]}. Fails as ParseRequest and FromJson do,
// with BadRequest for a request of the wrong form, or platform::RuntimeError
// for a value that cannot be made.
Request ReadRequest(std::string_view text);

// {"type": T} or {"type": T, "value": X} or {"type": "Array", "lower": L, "items": [...]};
// an Array without "lower" and "items" is one that was never dimensioned.
// Every number ToJson writes reads back to the same value.
Variant FromJson(const nlohmann::ordered_json& value);
nlohmann::ordered_json ToJson(const Variant& value);

// "text" (quotes doubled inside), True, False, Empty, Null, Missing, numbers
// (12 is an Integer, 70000 a Long, 1.5 a Double; suffixes % & ! # force
// Integer, Long, Single, Double), Array(a, b, ...) with lower bound 0 or
// Array(L: a, b, ...); any other text is a string as it stands.
// Fails with BadRequest for text that is not UTF-8, arrays nested deeper than
// kMaxArrayDepth, bounds and numbers outside their kind's range.
Variant ParseLiteral(const std::string& text);
// The literal form of a value: ParseLiteral reads it back to the same kind and
// value (numbers print with as many digits as that takes). The one value the
// literal form has no text of its own for is an array never dimensioned: it
// prints as Array(), which reads as the empty array with lower bound 0 (the
// JSON form tells the two apart).
std::string Literal(const Variant& value);

} // namespace kestrix
