// Fuzz target: the value model's numeric text and conversion rules
// (library/src/Variant.cpp).
//
// The input is read two ways: as a text for the numeric-text test, and as a
// recipe for two values of any kind (numbers from raw bit patterns, texts,
// small arrays), which every conversion, comparison and logical operator is
// applied to.
//
// Invariants:
// - The numeric-text test (ReadNumber) reads a text it accepts to the value
//   the C library's strtod gives the same digits: both round correctly, and
//   a magnitude beyond the double range is an infinity.
// - Conversions, comparisons and logical operators never crash: each gives a
//   value or fails with one of the model's run-time errors (5, 6, 9, 13, 94).
// - A text converts as the number it reads as: IsNumeric says whether CDbl
//   can read it, and CInt/CLng round what CDbl reads.
// - A number's printed text (CStr) reads back: exactly for Integer and Long,
//   to 15 significant digits for a Double and 7 for a Single (and it reads
//   as an infinity only for a Double within that rounding of the largest).
// - Comparison is antisymmetric, and Eq/Lt/Gt agree with it; And, Or and
//   Xor do not depend on the order of their operands; Not undoes itself.
// - 16-bit text survives UTF-8 and back (lone surrogates aside), and bytes
//   survive Latin-1 and back.
#include "FuzzSupport.h"
#include "kestrix/Variant.h"
#include "platform/error.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace kestrix;

namespace {

// Reads the recipe: bytes taken from the front, zero once used up.
class Recipe {
public:
    Recipe(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <class T>
    T Bits() {
        unsigned char raw[sizeof(T)] = {};
        for (auto& b : raw) b = Byte();
        T value;
        std::memcpy(&value, raw, sizeof value);
        return value;
    }
    std::string Bytes(size_t n) {
        std::string out;
        while (n-- > 0 && at_ < size_) out += static_cast<char>(data_[at_++]);
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

Variant MakeValue(Recipe& r, int depth) {
    switch (r.Byte() % 12) {
    case 0: return Variant();
    case 1: return Variant::Null();
    case 2: return Variant((r.Byte() & 1) != 0);
    case 3: return Variant(r.Bits<int16_t>());
    case 4: return Variant(r.Bits<int32_t>());
    case 5: return Variant(r.Bits<float>());
    case 6: return Variant(r.Bits<double>());
    case 7: return Variant(FromUtf8(r.Bytes(r.Byte() % 32)));
    case 8: return Variant(Latin1ToText(r.Bytes(r.Byte() % 32)));
    case 9: { // a number's own text, the way a user types it
        const double d = r.Bits<double>();
        return Variant(NumberText(d, (r.Byte() & 1) != 0));
    }
    case 10: {
        if (depth >= 3) return Variant();
        std::vector<Variant> items;
        for (int n = r.Byte() % 4; n > 0; --n) items.push_back(MakeValue(r, depth + 1));
        return Variant(VariantArray(r.Bits<int16_t>(), std::move(items)));
    }
    default: return Variant::Opaque(VarType::Currency, r.Bits<int64_t>());
    }
}

std::string Describe(const Variant& v) {
    std::string s = TypeName(v.Type());
    switch (v.Type()) {
    case VarType::Boolean: return s + " " + (v.Bool() ? "True" : "False");
    case VarType::Integer: return s + " " + std::to_string(v.Int());
    case VarType::Long: return s + " " + std::to_string(v.Long());
    case VarType::Single:
    case VarType::Double: {
        char buf[64];
        std::snprintf(buf, sizeof buf, " %.17g", NumberOf(v));
        return s + buf;
    }
    case VarType::String: return s + " \"" + fuzz::Shown(ToUtf8(v.Str())) + "\"";
    default: return s;
    }
}

// Runs f; a run-time error must be one the value model raises.
template <class F>
auto Outcome(F f, const std::string& what) -> std::optional<decltype(f())> {
    try {
        return f();
    } catch (const platform::RuntimeError& e) {
        const int n = e.Number();
        FUZZ_CHECK(n == 5 || n == 6 || n == 9 || n == 13 || n == 94,
                   what + " fails with the unexpected error " + std::to_string(n));
        return std::nullopt;
    }
}

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

// The numeric-text test against the C library's reading of the same digits.
void CheckReadNumber(std::u16string_view text) {
    const std::optional<double> n = ReadNumber(text);
    if (!n) return;
    std::string ascii;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t') continue;
        ascii += c == u'd' || c == u'D' ? 'e' : static_cast<char>(c);
    }
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod(ascii.c_str(), &end);
    FUZZ_CHECK(end == ascii.c_str() + ascii.size(), "strtod does not take all of " + fuzz::Shown(ascii));
    FUZZ_CHECK(std::memcmp(&expected, &*n, sizeof expected) == 0 || (expected == 0 && *n == 0),
               "ReadNumber reads " + fuzz::Shown(ascii) + " as " + std::to_string(*n) + ", strtod as " +
                   std::to_string(expected));
}

void CheckConversions(const Variant& v) {
    const std::string who = Describe(v);
    const auto str = Outcome([&] { return CStr(v); }, "CStr(" + who + ")");
    const auto dbl = Outcome([&] { return CDbl(v); }, "CDbl(" + who + ")");
    const auto sng = Outcome([&] { return CSng(v); }, "CSng(" + who + ")");
    const auto i16 = Outcome([&] { return CInt(v); }, "CInt(" + who + ")");
    const auto i32 = Outcome([&] { return CLng(v); }, "CLng(" + who + ")");
    Outcome([&] { return CBool(v); }, "CBool(" + who + ")");
    Outcome([&] { return IsNumeric(v); }, "IsNumeric(" + who + ")");

    if (v.IsString()) {
        const std::optional<double> n = ReadNumber(v.Str());
        FUZZ_CHECK(IsNumeric(v) == n.has_value(), "IsNumeric and ReadNumber disagree on " + who);
        if (!n) {
            FUZZ_CHECK(ErrorOf([&] { CDbl(v); }) == 13, "CDbl of a text that is no number, " + who);
        } else if (std::isinf(*n)) {
            FUZZ_CHECK(ErrorOf([&] { CDbl(v); }) == 6, "CDbl of a text beyond the range, " + who);
        } else {
            FUZZ_CHECK(dbl && std::memcmp(&*dbl, &*n, sizeof *n) == 0, "CDbl reads " + who + " as another number");
        }
    }
    // CInt and CLng round what CDbl reads (an Integer or Long is itself).
    if (dbl && v.Type() != VarType::Integer) {
        const int e = ErrorOf([&] { RoundToInt16(*dbl); });
        FUZZ_CHECK(e ? !i16 : (i16 && *i16 == RoundToInt16(*dbl)), "CInt and CDbl disagree on " + who);
    }
    if (dbl && v.Type() != VarType::Long) {
        const int e = ErrorOf([&] { RoundToInt32(*dbl); });
        FUZZ_CHECK(e ? !i32 : (i32 && *i32 == RoundToInt32(*dbl)), "CLng and CDbl disagree on " + who);
    }
    if (sng && dbl)
        FUZZ_CHECK(*sng == static_cast<float>(*dbl) || std::isnan(*sng), "CSng and CDbl disagree on " + who);

    // Printed text reads back.
    if (!str) return;
    const std::optional<double> back = ReadNumber(*str);
    switch (v.Type()) {
    case VarType::Integer:
        FUZZ_CHECK(back && *back == v.Int(), "CStr of " + who + " reads back as another number");
        break;
    case VarType::Long:
        FUZZ_CHECK(back && *back == v.Long(), "CStr of " + who + " reads back as another number");
        break;
    case VarType::Double:
    case VarType::Single: {
        const double d = NumberOf(v);
        if (std::isnan(d) || std::isinf(d)) break;
        const bool single = v.Type() == VarType::Single;
        FUZZ_CHECK(back.has_value(), "CStr of " + who + " is no number: " + fuzz::Shown(ToUtf8(*str)));
        const double limit = single ? 5.1e-7 : 5.1e-15;
        if (std::isinf(*back)) {
            FUZZ_CHECK(!single && std::fabs(d) >= std::numeric_limits<double>::max() * (1 - limit),
                       "CStr of " + who + " reads back as an infinity");
            break;
        }
        const double tiny =
            single ? std::numeric_limits<float>::denorm_min() : std::numeric_limits<double>::denorm_min();
        FUZZ_CHECK(std::fabs(*back - d) <= std::fabs(d) * limit + tiny,
                   "CStr of " + who + " reads back as " + fuzz::Shown(ToUtf8(*str)));
        break;
    }
    default: break;
    }
}

void CheckPair(const Variant& a, const Variant& b) {
    const std::string who = Describe(a) + " and " + Describe(b);
    const auto ab = Outcome([&] { return Compare(a, b); }, "Compare(" + who + ")");
    const auto ba = Outcome([&] { return Compare(b, a); }, "Compare(" + who + ") reversed");
    FUZZ_CHECK(ab.has_value() == ba.has_value(), "Compare fails one way only for " + who);
    if (ab) {
        const Order flipped = *ba == Order::Less ? Order::Greater : *ba == Order::Greater ? Order::Less : *ba;
        FUZZ_CHECK(*ab == flipped, "Compare is not antisymmetric for " + who);
        const Variant eq = Eq(a, b), lt = Lt(a, b), gt = Gt(a, b);
        if (*ab == Order::Null) {
            FUZZ_CHECK(eq.IsNull() && lt.IsNull() && gt.IsNull(), "Eq/Lt/Gt with Null for " + who);
        } else {
            FUZZ_CHECK(eq.Bool() == (*ab == Order::Equal) && lt.Bool() == (*ab == Order::Less) &&
                           gt.Bool() == (*ab == Order::Greater),
                       "Eq/Lt/Gt disagree with Compare for " + who);
        }
    }
    using Op = Variant (*)(const Variant&, const Variant&);
    const std::pair<Op, const char*> ops[] = {{And, "And"}, {Or, "Or"}, {Xor, "Xor"}};
    for (const auto& entry : ops) {
        const Op op = entry.first;
        const char* name = entry.second;
        const auto x = Outcome([&] { return op(a, b); }, std::string(name) + "(" + who + ")");
        const auto y = Outcome([&] { return op(b, a); }, std::string(name) + "(" + who + ") reversed");
        FUZZ_CHECK(x.has_value() == y.has_value() && (!x || *x == *y),
                   std::string(name) + " depends on the order of " + who);
    }
}

void CheckNot(const Variant& v) {
    const auto once = Outcome([&] { return Not(v); }, "Not(" + Describe(v) + ")");
    if (!once) return;
    if (v.Type() == VarType::Integer || v.Type() == VarType::Long || v.Type() == VarType::Boolean || v.IsNull())
        FUZZ_CHECK(Not(*once) == v, "Not does not undo itself on " + Describe(v));
}

void CheckText(std::string_view bytes) {
    const std::u16string text = FromUtf8(bytes);
    if (text.find(u'\uFFFD') == std::u16string::npos)
        FUZZ_CHECK(ToUtf8(text) == bytes, "UTF-8 " + fuzz::Shown(bytes) + " does not come back");
    // As 16-bit units: every text without lone surrogates comes back.
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units +=
            static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    bool lone = false;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            lone = true;
    }
    if (!lone) FUZZ_CHECK(FromUtf8(ToUtf8(units)) == units, "16-bit text does not come back from UTF-8");
    FUZZ_CHECK(TextToLatin1(Latin1ToText(bytes)) == bytes, "bytes do not come back from Latin-1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::Text(data, size);
    CheckText(bytes);
    CheckReadNumber(FromUtf8(bytes));
    CheckReadNumber(Latin1ToText(bytes));

    Recipe recipe(data, size);
    const Variant a = MakeValue(recipe, 0);
    const Variant b = MakeValue(recipe, 0);
    for (const Variant* v : {&a, &b}) {
        CheckConversions(*v);
        CheckNot(*v);
        if (v->IsString()) CheckReadNumber(v->Str());
    }
    CheckPair(a, b);
    CheckPair(a, a);
    return 0;
}
