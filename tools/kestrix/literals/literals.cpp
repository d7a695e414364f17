#include "literals.h"

#include "platform/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace kestrix {

using json = nlohmann::ordered_json;

BadRequest::BadRequest(const std::string& what) : std::runtime_error(ValidUtf8(what)) {}

bool IsUtf8(std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    // The JSON writer checks UTF-8 strictly (overlong forms, surrogates and
    // cut sequences included) and fails on the first bad byte.
    try {
        (void)json(std::string(bytes)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

std::string ValidUtf8(std::string_view bytes) {
    if (IsUtf8(bytes)) return std::string(bytes);
    std::string quoted = json(std::string(bytes)).dump(-1, ' ', false, json::error_handler_t::replace);
    return json::parse(quoted).get<std::string>();
}

namespace {

const char* const kTooDeep = "nested too deeply (arrays may hold arrays at most 64 levels deep)";
static_assert(kMaxArrayDepth == 64, "kTooDeep names the limit");

// The deepest container a request with arrays kMaxArrayDepth levels deep has:
// the request (depth 0), "calls" (1), a call (2), "args" (3), an argument (4);
// an array value at level k is an object at depth 2 + 2k and its "items" at
// 3 + 2k, whose elements (depth 4 + 2k) hold no further container unless
// they are arrays themselves.
constexpr int kMaxJsonDepth = 4 + 2 * kMaxArrayDepth;

// A Single's JSON or literal text may be the shortest text of the float,
// which can lie a little beyond the largest float (3.4028235e+38): every
// magnitude below the point halfway to the next power of two rounds to a
// finite float.
constexpr double kSingleLimit = 0x1.ffffffp+127;

double Number(const json& v, const std::string& type) {
    if (!v.is_number()) throw BadRequest("a " + type + " value must be a number");
    return v.get<double>();
}

int64_t Whole(const json& v, const std::string& type, int64_t lo, int64_t hi) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi))
            throw BadRequest(type + " value out of range");
        int64_t n = v.get<int64_t>();
        if (n < lo || n > hi) throw BadRequest(type + " value out of range");
        return n;
    }
    double d = Number(v, type);
    if (d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
        throw BadRequest("an " + type + " value must be a whole number in its range");
    return static_cast<int64_t>(d);
}

// The double written for a Single: the one whose shortest text is the
// float's shortest text (1.1f -> 1.1), unless that double rounds to another
// float (one float does: 7.038531e-26), then the float's exact value.
double FloatAsDouble(float f) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    if (ec == std::errc() && std::from_chars(buf, end, d).ec == std::errc() && static_cast<float>(d) == f) return d;
    return f;
}

} // namespace

namespace {

// The library's own document builder, refusing containers deeper than a
// request needs as they open. (The parser-callback form of json::parse would
// do the same, but it rescans a container's elements at the end of each
// object in it: quadratic in the length of an array of values.)
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<json>;
    using Base::Base;
    bool start_object(std::size_t size) {
        Open();
        return Base::start_object(size);
    }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t size) {
        Open();
        return Base::start_array(size);
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

private:
    void Open() {
        if (depth_++ > kMaxJsonDepth) throw BadRequest(std::string("the request is ") + kTooDeep);
    }
    int depth_ = 0; // containers open around the one that starts
};

} // namespace

json ParseRequest(std::string_view text) {
    json request;
    DepthLimitedBuilder builder(request);
    json::sax_parse(text, &builder);
    return request;
}

namespace {

Variant FromJsonAt(const json& v, int depth) {
    if (!v.is_object() || !v.contains("type") || !v["type"].is_string())
        throw BadRequest("a value must be an object with \"type\"");
    const std::string type = v["type"].get<std::string>();
    auto value = [&]() -> const json& {
        if (!v.contains("value")) throw BadRequest("a " + type + " needs \"value\"");
        return v["value"];
    };
    if (type == "Empty") return Variant();
    if (type == "Null") return Variant::Null();
    if (type == "Missing") return Variant::Missing();
    if (type == "Boolean") {
        if (!value().is_boolean()) throw BadRequest("a Boolean value must be true or false");
        return Variant(value().get<bool>());
    }
    if (type == "Integer") return Variant(static_cast<int16_t>(Whole(value(), type, -32768, 32767)));
    if (type == "Long")
        return Variant(static_cast<int32_t>(
            Whole(value(), type, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    if (type == "Single") {
        double d = Number(value(), type);
        if (!(std::fabs(d) < kSingleLimit)) throw BadRequest("Single value out of range");
        return Variant(static_cast<float>(d));
    }
    if (type == "Double") return Variant(Number(value(), type));
    if (type == "String") {
        if (!value().is_string()) throw BadRequest("a String value must be a text");
        return Variant(FromUtf8(value().get<std::string>()));
    }
    if (type == "Array") {
        if (depth >= kMaxArrayDepth) throw BadRequest(std::string("a value is ") + kTooDeep);
        if (!v.contains("lower") && !v.contains("items")) return Variant(VariantArray());
        int64_t lower = v.contains("lower")
                            ? Whole(v["lower"], "Array lower bound", std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max())
                            : 0;
        std::vector<Variant> items;
        if (v.contains("items")) {
            if (!v["items"].is_array()) throw BadRequest("\"items\" must be a list");
            items.reserve(v["items"].size());
            for (const json& item : v["items"]) items.push_back(FromJsonAt(item, depth + 1));
        }
        if (lower + static_cast<int64_t>(items.size()) - 1 > std::numeric_limits<int32_t>::max())
            throw BadRequest("the array's upper bound is out of range");
        return Variant(VariantArray(static_cast<int32_t>(lower), std::move(items)));
    }
    throw BadRequest("unknown value type \"" + type + "\"");
}

} // namespace

Variant FromJson(const json& v) { return FromJsonAt(v, 0); }

Request ReadRequest(std::string_view text) {
    const json request = ParseRequest(text);
    if (!request.is_object() || !request.contains("class") || !request["class"].is_string())
        throw BadRequest("the request needs \"class\" (a text)");
    Request out;
    out.cls = request["class"].get<std::string>();
    if (!request.contains("calls") || !request["calls"].is_array())
        throw BadRequest("the request needs \"calls\" (a list)");
    for (const json& c : request["calls"]) {
        if (!c.is_object() || !c.contains("member") || !c["member"].is_string())
            throw BadRequest("every call needs \"member\" (a text)");
        RequestCall one;
        one.member = c["member"].get<std::string>();
        if (c.contains("put")) {
            if (c.contains("args")) throw BadRequest("a call has either \"args\" or \"put\"");
            one.put = true;
            one.args.push_back(FromJson(c["put"]));
        } else if (c.contains("args")) {
            if (!c["args"].is_array()) throw BadRequest("\"args\" must be a list");
            for (const json& a : c["args"]) one.args.push_back(FromJson(a));
        }
        out.calls.push_back(std::move(one));
    }
    return out;
}

json ToJson(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty: return {{"type", "Empty"}};
    case VarType::Null: return {{"type", "Null"}};
    case VarType::Boolean: return {{"type", "Boolean"}, {"value", v.Bool()}};
    case VarType::Integer: return {{"type", "Integer"}, {"value", v.Int()}};
    case VarType::Long: return {{"type", "Long"}, {"value", v.Long()}};
    case VarType::Single: return {{"type", "Single"}, {"value", FloatAsDouble(v.Sng())}};
    case VarType::Double: return {{"type", "Double"}, {"value", v.Dbl()}};
    case VarType::String: return {{"type", "String"}, {"value", ToUtf8(v.Str())}};
    case VarType::Array: {
        const VariantArray& a = v.Array();
        if (!a.Dimensioned()) return {{"type", "Array"}};
        // Built in place: an initializer list would copy the items, and so
        // every level its whole subtree.
        json out = {{"type", "Array"}, {"lower", a.LBound()}};
        json& items = out["items"] = json::array();
        items.get_ref<json::array_t&>().reserve(a.Items().size());
        for (const Variant& item : a.Items()) items.push_back(ToJson(item));
        return out;
    }
    default:
        if (v.IsMissing()) return {{"type", "Missing"}};
        return {{"type", TypeName(v.Type())}, {"value", v.OpaqueBits()}};
    }
}

namespace {

bool SameWord(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits "a, "b,c", Array(1, 2)" at the top-level commas.
std::vector<std::string> SplitItems(const std::string& s) {
    std::vector<std::string> items;
    size_t start = 0;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth == 0 && c == ',') {
            items.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (quoted || depth != 0) throw BadRequest("unbalanced quotes or parentheses in " + s);
    std::string last = Trim(s.substr(start));
    if (!last.empty() || !items.empty()) items.push_back(std::move(last));
    return items;
}

// A number literal, or nothing when the text is not one. A number outside
// its kind's range (a suffix's kind, or a Double beyond the double range)
// fails with BadRequest.
std::optional<Variant> NumberLiteral(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char suffix = text.back();
    bool hasSuffix = suffix == '%' || suffix == '&' || suffix == '!' || suffix == '#';
    std::string body = hasSuffix ? text.substr(0, text.size() - 1) : text;
    size_t i = 0;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t digits = 0;
    bool real = false;
    for (; i < body.size(); ++i) {
        char c = body[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' || c == 'e' || c == 'E' ||
                 ((c == '+' || c == '-') && (body[i - 1] == 'e' || body[i - 1] == 'E')))
            real = true;
        else
            return std::nullopt;
    }
    auto n = ReadNumber(FromUtf8(body));
    if (!digits || !n) return std::nullopt;
    double d = *n;
    auto outOfRange = [&] { return BadRequest("the number " + text + " is out of range for its kind"); };
    if (std::isinf(d)) throw outOfRange();
    try {
        if (hasSuffix) {
            switch (suffix) {
            case '%': return Variant(RoundToInt16(d));
            case '&': return Variant(RoundToInt32(d));
            case '!':
                if (!(std::fabs(d) < kSingleLimit)) throw outOfRange();
                return Variant(static_cast<float>(d));
            default: return Variant(d);
            }
        }
    } catch (const platform::RuntimeError&) {
        throw outOfRange();
    }
    if (!real && d >= -32768 && d <= 32767) return Variant(static_cast<int16_t>(d));
    if (!real && d >= -2147483648.0 && d <= 2147483647.0) return Variant(static_cast<int32_t>(d));
    return Variant(d);
}

Variant ParseLiteralAt(const std::string& text, int depth) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string inner;
        for (size_t i = 1; i + 1 < text.size(); ++i) {
            inner += text[i];
            if (text[i] == '"' && i + 2 < text.size() && text[i + 1] == '"') ++i;
        }
        return Variant(FromUtf8(inner));
    }
    if (SameWord(text, "True")) return Variant(true);
    if (SameWord(text, "False")) return Variant(false);
    if (SameWord(text, "Empty")) return Variant();
    if (SameWord(text, "Null")) return Variant::Null();
    if (SameWord(text, "Missing")) return Variant::Missing();
    if (text.size() >= 7 && SameWord(text.substr(0, 6), "Array(") && text.back() == ')') {
        // Refused before its items are read: nothing below recurses deeper.
        if (depth >= kMaxArrayDepth) throw BadRequest(std::string("a value is ") + kTooDeep);
        std::string inner = text.substr(6, text.size() - 7);
        int64_t lower = 0;
        size_t colon = inner.find(':');
        if (colon != std::string::npos && inner.find_first_of("\"(,") > colon) {
            std::string bound = Trim(inner.substr(0, colon));
            std::optional<Variant> l;
            try {
                l = NumberLiteral(bound);
                if (l) lower = CLng(*l);
            } catch (const std::exception&) {
                throw BadRequest("the lower bound " + bound + " in " + text + " is out of range");
            }
            if (!l) throw BadRequest("the lower bound in " + text + " is not a number");
            inner = inner.substr(colon + 1);
        }
        std::vector<Variant> items;
        for (const std::string& item : SplitItems(inner)) items.push_back(ParseLiteralAt(item, depth + 1));
        if (lower + static_cast<int64_t>(items.size()) - 1 > std::numeric_limits<int32_t>::max())
            throw BadRequest("the upper bound of " + text + " is out of range");
        return Variant(VariantArray(static_cast<int32_t>(lower), std::move(items)));
    }
    if (auto n = NumberLiteral(text)) return *n;
    return Variant(FromUtf8(text));
}

// The value model's decimal text of a number when it reads back to the very
// same value (so 1.5 stays 1.5), else the shortest text that does.
std::string NumberLiteralText(double d, bool single) {
    auto readsBack = [&](const std::string& text) {
        std::optional<double> back = ReadNumber(FromUtf8(text));
        if (!back) return false;
        if (single) {
            float f = static_cast<float>(d), g = static_cast<float>(*back);
            return std::memcmp(&f, &g, sizeof f) == 0;
        }
        return std::memcmp(&d, &*back, sizeof d) == 0; // -0 is not 0
    };
    std::string s = ToUtf8(NumberText(d, single));
    if (readsBack(s)) return s;
    auto shortest = [](auto number) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
        std::string text(buf, ec == std::errc() ? end : buf);
        for (char& c : text)
            if (c == 'e') c = 'E';
        return text;
    };
    // A Single's shortest text is read as a double first; for the one float
    // where that rounds elsewhere, its exact value as a double reads back.
    s = single ? shortest(static_cast<float>(d)) : shortest(d);
    return !single || readsBack(s) ? s : shortest(d);
}

} // namespace

Variant ParseLiteral(const std::string& text) {
    if (!IsUtf8(text)) throw BadRequest("the argument " + text + " is not UTF-8 text");
    return ParseLiteralAt(text, 0);
}

std::string Literal(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Boolean: return v.Bool() ? "True" : "False";
    case VarType::Integer: return std::to_string(v.Int());
    case VarType::Long: return std::to_string(v.Long()) + "&";
    case VarType::Single: return NumberLiteralText(v.Sng(), true) + "!";
    case VarType::Double: {
        std::string s = NumberLiteralText(v.Dbl(), false);
        return s.find_first_of(".E") == std::string::npos ? s + "#" : s;
    }
    case VarType::String: {
        std::string s = "\"";
        for (char c : ToUtf8(v.Str())) {
            s += c;
            if (c == '"') s += '"';
        }
        return s + "\"";
    }
    case VarType::Array: {
        const VariantArray& a = v.Array();
        if (!a.Dimensioned()) return "Array()";
        std::string s = "Array(";
        if (a.LBound() != 0) s += std::to_string(a.LBound()) + ": ";
        for (size_t i = 0; i < a.Items().size(); ++i) s += (i ? ", " : "") + Literal(a.Items()[i]);
        return s + ")";
    }
    default: return v.IsMissing() ? "Missing" : std::string(TypeName(v.Type()));
    }
}

} // namespace kestrix
