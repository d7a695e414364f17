// Fuzz target: the literal reader of `kestrix call CLASS.MEMBER ARG...`.
//
// Invariants:
// - Any argument either reads as a value or fails with BadRequest (a usage
//   error, exit status 2) whose message is UTF-8; nothing else escapes.
// - The value's literal (Literal) reads back to the very same value, and
//   printing that again gives the same text (one canonical form).
// - The value's JSON form reads back to the same value too.
#include "FuzzSupport.h"
#include "literals.h"
#include "platform/error.h"

#include <nlohmann/json.hpp>

using namespace kestrix;
using json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    Variant value;
    try {
        value = ParseLiteral(text);
    } catch (const BadRequest& e) {
        FUZZ_CHECK(IsUtf8(e.what()), "a message that is not UTF-8");
        return 0;
    }
    const std::string literal = Literal(value);
    Variant again;
    try {
        again = ParseLiteral(literal);
    } catch (const std::exception& e) {
        fuzz::Broken(__FILE__, __LINE__,
                     "the literal " + fuzz::Shown(literal) + " of " + fuzz::Shown(text) +
                         " cannot be read: " + e.what());
    }
    FUZZ_CHECK(again == value,
               "the literal " + fuzz::Shown(literal) + " of " + fuzz::Shown(text) + " reads back as another value");
    FUZZ_CHECK(Literal(again) == literal,
               "the literal " + fuzz::Shown(literal) + " prints as " + fuzz::Shown(Literal(again)));

    const std::string jsonText = ToJson(value).dump(-1, ' ', false, json::error_handler_t::strict);
    Variant fromJson;
    try {
        fromJson = FromJson(ParseRequest(jsonText));
    } catch (const std::exception& e) {
        fuzz::Broken(__FILE__, __LINE__,
                     "the JSON " + fuzz::Shown(jsonText) + " of " + fuzz::Shown(text) + " cannot be read: " + e.what());
    }
    FUZZ_CHECK(fromJson == value,
               "the JSON " + fuzz::Shown(jsonText) + " of " + fuzz::Shown(text) + " reads back as another value");
    return 0;
}
