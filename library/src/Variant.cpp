/*
 * Implements the value model behind the library. It has a tagged value with accessors that demand
 * its exact kind, a one-dimensional array with a movable lower bound, Latin-1 and UTF-8 text
 * conversion, number reading, the C-style conversions, the comparison, and the logical operators
 * that carry Null. Compare is the single source of ordering: IsEqual, IsGreater and the Eq, Lt
 * family are thin readings of its Order result. ReadNumber decides when a text counts as a number,
 * both for Compare and for the conversions. Every failure leaves through Fail as a RuntimeError
 * carrying an error number, and no function returns a sentinel.
 */
#include "kestrix/Variant.h"

#include "platform/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrix {

using platform::RuntimeError;
namespace err = platform::err;

namespace {
// The scode automation uses for an optional argument that was left out.
constexpr int64_t kParamNotFound = static_cast<int32_t>(0x80020004u);

// Marked noreturn so that switch cases ending in Fail need no return after them.
[[noreturn]] void Fail(int number) { throw RuntimeError(number); }

// Only space and tab count as blanks, so a text with a trailing newline or other whitespace does
// not read as a number.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Widens each byte to one code unit; used only on the ASCII text that to_chars and to_string
// produce here.
std::u16string Ascii(std::string_view s) { return {s.begin(), s.end()}; }

} // namespace

// Boolean True becomes -1. Any kind that is not a number gives 0, so callers such as Compare must
// test for Empty and String before relying on this.
double NumberOf(const Variant& v) {
    switch (v.Type()) {
    case VarType::Boolean: return v.Bool() ? -1.0 : 0.0;
    case VarType::Integer: return v.Int();
    case VarType::Long: return v.Long();
    case VarType::Single: return v.Sng();
    case VarType::Double: return v.Dbl();
    default: return 0.0;
    }
}

// Any value outside the listed kinds falls out of the switch and names itself "Unknown".
const char* TypeName(VarType type) {
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return "Integer";
    case VarType::Long: return "Long";
    case VarType::Single: return "Single";
    case VarType::Double: return "Double";
    case VarType::Currency: return "Currency";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    case VarType::Object: return "Object";
    case VarType::Error: return "Error";
    case VarType::Boolean: return "Boolean";
    case VarType::Variant: return "Variant";
    case VarType::Array: return "Array";
    }
    return "Unknown";
}

// ---- VariantArray -------------------------------------------------------------

VariantArray::VariantArray() = default;

// The upper bound lower + Count() - 1 is computed in 64 bits and must fit int32. For example,
// lower 2147483647 with 2 items gives 2147483648 and fails with Subscript out of range.
VariantArray::VariantArray(int32_t lower, std::vector<Variant> items)
    : dimensioned_(true), lower_(lower), items_(std::move(items)) {
    if (static_cast<int64_t>(lower) + Count() - 1 > std::numeric_limits<int32_t>::max()) Fail(err::SubscriptOutOfRange);
}

// Built through ReDim so that it shares ReDim's count check.
VariantArray VariantArray::Bounds(int32_t lower, int32_t upper) {
    VariantArray a;
    a.ReDim(lower, upper);
    return a;
}

// An array that was never dimensioned has no bounds, so both bound queries fail rather than report
// a default.
int32_t VariantArray::LBound() const {
    if (!dimensioned_) Fail(err::SubscriptOutOfRange);
    return lower_;
}

int32_t VariantArray::UBound() const {
    if (!dimensioned_) Fail(err::SubscriptOutOfRange);
    // For an empty dimensioned array this is lower - 1: lower 0 with no items gives -1.
    return static_cast<int32_t>(lower_ + Count() - 1);
}

Variant& VariantArray::At(int64_t index) {
    // The index is 64-bit, so subtracting lower_ cannot overflow. The offset from the lower bound
    // must fall inside the items.
    if (!dimensioned_ || index < lower_ || index - lower_ >= Count()) Fail(err::SubscriptOutOfRange);
    return items_[static_cast<size_t>(index - lower_)];
}

// Reuses the checking overload through const_cast. That overload only reads the element or throws,
// so the object is never modified.
const Variant& VariantArray::At(int64_t index) const { return const_cast<VariantArray*>(this)->At(index); }

void VariantArray::ReDim(int32_t lower, int32_t upper) {
    // Example: upper equal to lower - 1 gives count 0, an empty but dimensioned array. Any smaller
    // upper fails.
    int64_t count = static_cast<int64_t>(upper) - lower + 1;
    if (count < 0) Fail(err::SubscriptOutOfRange);
    std::vector<Variant> fresh(static_cast<size_t>(count));
    // The fresh items are allocated before anything changes, so a failing allocation leaves the
    // old array intact. The old items are dropped rather than kept.
    items_.swap(fresh);
    lower_ = lower;
    dimensioned_ = true;
}

bool operator==(const VariantArray& a, const VariantArray& b) {
    // Two undimensioned arrays are equal whatever their stored lower bound. Dimensioned ones
    // compare the bound and then the items with Variant identity.
    if (a.dimensioned_ != b.dimensioned_) return false;
    if (!a.dimensioned_) return true;
    return a.lower_ == b.lower_ && a.items_ == b.items_;
}

// ---- Variant --------------------------------------------------------------------

Variant Variant::Null() {
    Variant v;
    v.type_ = VarType::Null;
    return v;
}

// A left-out argument is an Error-kind value holding that scode. IsMissing checks both the kind
// and the bits.
Variant Variant::Missing() { return Opaque(VarType::Error, kParamNotFound); }

// Stores raw bits in the integer alternative under any kind tag given.
Variant Variant::Opaque(VarType type, int64_t bits) {
    Variant v;
    v.type_ = type;
    v.v_ = bits;
    return v;
}

bool Variant::IsMissing() const { return type_ == VarType::Error && std::get<int64_t>(v_) == kParamNotFound; }

// Boolean counts as a number. Currency, Date, Object and Error do not, so Compare rejects them.
bool Variant::IsNumber() const {
    switch (type_) {
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double: return true;
    default: return false;
    }
}

// The accessors never convert. For example, Int() on a Long or Dbl() on a Single throws Type
// mismatch.
#define KESTRIX_EXACT(kind, T)                                                                                         \
    if (type_ != VarType::kind) throw RuntimeError(err::TypeMismatch);                                                 \
    return std::get<T>(v_)

bool Variant::Bool() const { KESTRIX_EXACT(Boolean, bool); }
int16_t Variant::Int() const { KESTRIX_EXACT(Integer, int16_t); }
int32_t Variant::Long() const { KESTRIX_EXACT(Long, int32_t); }
float Variant::Sng() const { KESTRIX_EXACT(Single, float); }
double Variant::Dbl() const { KESTRIX_EXACT(Double, double); }
const std::u16string& Variant::Str() const { KESTRIX_EXACT(String, std::u16string); }
std::u16string& Variant::Str() { KESTRIX_EXACT(String, std::u16string); }
const VariantArray& Variant::Array() const { KESTRIX_EXACT(Array, VariantArray); }
VariantArray& Variant::Array() { KESTRIX_EXACT(Array, VariantArray); }
#undef KESTRIX_EXACT

// Checks which alternative is held rather than the kind tag, since Opaque may store bits under any
// tag.
int64_t Variant::OpaqueBits() const {
    if (!std::holds_alternative<int64_t>(v_)) throw RuntimeError(err::TypeMismatch);
    return std::get<int64_t>(v_);
}

// This is identity, not the value comparison: Integer 1 and Long 1 differ here but are equal under
// IsEqual.
bool operator==(const Variant& a, const Variant& b) {
    if (a.type_ != b.type_) return false;
    // Compare reals by bit pattern so that identity is exact (NaN == NaN, 0 != -0).
    if (a.type_ == VarType::Double) {
        double x = a.Dbl(), y = b.Dbl();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a.v_ == b.v_;
}

// ---- text ------------------------------------------------------------------------

std::u16string Latin1ToText(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    // Goes through unsigned char so that bytes above 0x7F map to 0x80–0xFF instead of
    // sign-extending.
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
    return out;
}

std::string TextToLatin1(std::u16string_view text) {
    std::string out(text.size(), '\0');
    // Code units above 0xFF have no Latin-1 byte and become '?', so the round trip loses them.
    for (size_t i = 0; i < text.size(); ++i) out[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
    return out;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one makes one code point. For example, D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        // The range of the code point picks one, two, three or four bytes.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        uint32_t c = 0xFFFD;
        // The lead byte fixes the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. Continuation bytes and F8 or higher give 0.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i; // a stray or cut byte stands for itself as a replacement character
        } else {
            // The mask 0x7F >> len keeps the lead byte's payload bits: 0x1F for 2, 0x0F for 3,
            // 0x07 for 4.
            c = len == 1 ? b : b & (0x7F >> len);
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                auto n = static_cast<unsigned char>(s[i + k]);
                if ((n & 0xC0) != 0x80) ok = false;
                c = (c << 6) | (n & 0x3F);
            }
            // The shortest form only: a longer one ("overlong", C0 AF for
            // "/") is ill-formed, else two byte strings would read the same.
            static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            // A bad sequence consumes only its lead byte, so reading resumes at the next one. For
            // example, E2 41 gives U+FFFD then 'A'.
            if (!ok || c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                c = 0xFFFD;
                ++i;
            } else {
                i += len;
            }
        }
        // Code points beyond the basic plane are written back as a surrogate pair.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Yields nullopt for any text not of the form below, including the empty text, "+", "." and "E5".
// D is accepted as an exponent letter and is copied as 'e'.
std::optional<double> ReadNumber(std::u16string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    // Copy to ASCII while checking the form: [sign] digits [. digits] [E|D [sign] digits]
    std::string ascii;
    size_t i = b;
    bool negative = false;
    // The sign is kept out of the copy, because from_chars takes no '+'. It is applied only at the
    // very end.
    if (i < e && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int digits = 0;
    // Where the value lies: the power of ten of its first digit that is not
    // 0 (1 for "12", -3 for "0.005"), before the exponent.
    int64_t lead = 0;
    bool significant = false;
    // Example: for "0012", lead counts 1 and 2 from the first nonzero digit, and the decrement
    // below makes it 1.
    while (i < e && text[i] >= u'0' && text[i] <= u'9') {
        if (text[i] != u'0' && !significant) significant = true;
        if (significant) ++lead;
        ascii.push_back(static_cast<char>(text[i++])), ++digits;
    }
    if (significant) --lead;
    // Example: in "0.005" the first nonzero digit is at place 3, so lead is -3.
    if (i < e && text[i] == u'.') {
        ascii.push_back('.');
        ++i;
        int64_t place = 0;
        while (i < e && text[i] >= u'0' && text[i] <= u'9') {
            ++place;
            if (text[i] != u'0' && !significant) {
                significant = true;
                lead = -place;
            }
            ascii.push_back(static_cast<char>(text[i++])), ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    int64_t exponent = 0;
    if (i < e && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        ascii.push_back('e');
        ++i;
        bool negativeExponent = false;
        if (i < e && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ascii.push_back(static_cast<char>(text[i++]));
        }
        int expDigits = 0;
        while (i < e && text[i] >= u'0' && text[i] <= u'9') {
            // The clamp keeps a long run of exponent digits from overflowing int64. The copy keeps
            // every digit, so from_chars still sees the real exponent.
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - u'0'), 1000000000); // far beyond any double
            ascii.push_back(static_cast<char>(text[i++])), ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    // Anything left over, such as letters, inner blanks or a second point, means the text is not a
    // number.
    if (i != e) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // When from_chars reports out of range, lead + exponent decides the value. For example,
    // "1E400" has 0 + 400 >= 0 and gives infinity, while "0.001E-400" has -3 - 400 and gives 0.
    if (ec == std::errc::result_out_of_range)
        // Too large or too small for a double, as the digits and the exponent
        // together say (many zeros after the point are a small number).
        value = significant && lead + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc() || ptr != ascii.data() + ascii.size())
        return std::nullopt;
    // Negating last makes "-1E400" negative infinity and "-0" give -0.0.
    return negative ? -value : value;
}

bool IsNumeric(const Variant& v) {
    // Empty counts as numeric and Null does not. Texts count when ReadNumber accepts them.
    if (v.IsNumber() || v.IsEmpty()) return true;
    return v.IsString() && ReadNumber(v.Str()).has_value();
}

// ---- conversions -------------------------------------------------------------------

std::u16string NumberText(double d, bool single) {
    // Both zeros print as "0". Otherwise the value gets 7 significant digits for a Single or 15
    // for a Double, with the exponent letter upper-cased: 1e20 becomes "1E+20". If to_chars fails
    // the text is empty.
    if (d == 0) return u"0";
    char buf[64];
    auto [end, ec] = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d), std::chars_format::general, 7)
                            : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string s(buf, ec == std::errc() ? end : buf);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return Ascii(s);
}

int16_t RoundToInt16(double d) {
    // nearbyint follows the current rounding mode, which by default sends ties to even: 2.5 gives
    // 2 and 3.5 gives 4. The negated range test also sends NaN to Overflow.
    double r = std::nearbyint(d);
    if (!(r >= -32768.0 && r <= 32767.0)) Fail(err::Overflow);
    return static_cast<int16_t>(r);
}

int32_t RoundToInt32(double d) {
    double r = std::nearbyint(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) Fail(err::Overflow);
    return static_cast<int32_t>(r);
}

namespace {
// The numeric value of a variant for conversions: Null 94, arrays and carried
// kinds 13, texts that do not read 13.
double ConvertToDouble(const Variant& v) {
    // Empty is 0 and a text must read as a number. A text whose number is out of range comes back
    // infinite, which CDbl then rejects.
    switch (v.Type()) {
    case VarType::Empty: return 0.0;
    case VarType::Null: Fail(err::InvalidUseOfNull);
    case VarType::String: {
        auto n = ReadNumber(v.Str());
        if (!n) Fail(err::TypeMismatch);
        return *n;
    }
    default:
        if (v.IsNumber()) return NumberOf(v);
        Fail(err::TypeMismatch);
    }
}
} // namespace

std::u16string CStr(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty: return u"";
    // Null cannot become text, and neither can arrays or the carried kinds.
    case VarType::Null: Fail(err::InvalidUseOfNull);
    case VarType::String: return v.Str();
    case VarType::Boolean: return v.Bool() ? u"True" : u"False";
    case VarType::Integer: return Ascii(std::to_string(v.Int()));
    case VarType::Long: return Ascii(std::to_string(v.Long()));
    case VarType::Single: return NumberText(v.Sng(), true);
    case VarType::Double: return NumberText(v.Dbl());
    default: Fail(err::TypeMismatch);
    }
}

// An Integer is returned as it is. Anything else is rounded through a double, so "2.5" gives 2 and
// "40000" fails with Overflow.
int16_t CInt(const Variant& v) {
    if (v.Type() == VarType::Integer) return v.Int();
    return RoundToInt16(ConvertToDouble(v));
}

int32_t CLng(const Variant& v) {
    if (v.Type() == VarType::Long) return v.Long();
    return RoundToInt32(ConvertToDouble(v));
}

bool CBool(const Variant& v) {
    if (v.Type() == VarType::Boolean) return v.Bool();
    if (v.IsString()) {
        std::u16string_view s = v.Str();
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
        // Matches the word after trimming blanks, folding only ASCII lower-case letters: " true "
        // and "True" are both True.
        auto same = [&](std::u16string_view word) {
            if (s.size() != word.size()) return false;
            for (size_t i = 0; i < s.size(); ++i) {
                char16_t c = s[i] >= u'a' && s[i] <= u'z' ? s[i] - 32 : s[i];
                if (c != word[i]) return false;
            }
            return true;
        };
        if (same(u"TRUE")) return true;
        if (same(u"FALSE")) return false;
    }
    // Any other value is true when its number is nonzero. Empty is False, and a text that neither
    // is a word nor reads as a number fails with Type mismatch.
    double d = ConvertToDouble(v);
    return d != 0.0;
}

double CDbl(const Variant& v) {
    double d = ConvertToDouble(v);
    // An infinite result from ReadNumber becomes Overflow here. NaN passes through unchanged.
    if (std::isinf(d)) Fail(err::Overflow);
    return d;
}

float CSng(const Variant& v) {
    double d = CDbl(v);
    // Example: "1E39" reads within Double range but above the float maximum, so it fails with
    // Overflow.
    if (std::fabs(d) > std::numeric_limits<float>::max()) Fail(err::Overflow);
    return static_cast<float>(d);
}

// ---- comparison --------------------------------------------------------------------

Order Compare(const Variant& a, const Variant& b) {
    // Null is tested before kinds, so Compare(Null, array) gives Null rather than Type mismatch.
    if (a.IsNull() || b.IsNull()) return Order::Null;
    auto comparable = [](const Variant& v) { return v.IsEmpty() || v.IsString() || v.IsNumber(); };
    if (!comparable(a) || !comparable(b)) Fail(err::TypeMismatch);

    // When either value is NaN neither test holds, so NaN comes out Equal to every number.
    auto byValue = [](double x, double y) { return x < y ? Order::Less : x > y ? Order::Greater : Order::Equal; };
    auto byText = [](std::u16string_view x, std::u16string_view y) {
        int c = x.compare(y);
        return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
    };
    if (a.IsEmpty() && b.IsEmpty()) return Order::Equal;
    if (a.IsString() && b.IsString()) return byText(a.Str(), b.Str());
    // Empty stands for "" against a text and for 0 against a number, so Empty equals both "" and
    // 0.
    if (a.IsEmpty()) return b.IsString() ? byText(u"", b.Str()) : byValue(0.0, NumberOf(b));
    if (b.IsEmpty()) return a.IsString() ? byText(a.Str(), u"") : byValue(NumberOf(a), 0.0);
    if (a.IsNumber() && b.IsNumber()) return byValue(NumberOf(a), NumberOf(b));
    // One number, one text: by value when the text reads as a number, else
    // the number is the smaller.
    if (a.IsNumber()) {
        auto n = ReadNumber(b.Str());
        // Example: 9 against "10" reads 10 and gives Less. 9 against "abc" also gives Less,
        // because an unreadable text is greater than any number.
        return n ? byValue(NumberOf(a), *n) : Order::Less;
    }
    auto n = ReadNumber(a.Str());
    return n ? byValue(*n, NumberOf(b)) : Order::Greater;
}

// These three are all false whenever either side is Null.
bool IsEqual(const Variant& a, const Variant& b) { return Compare(a, b) == Order::Equal; }
bool IsLess(const Variant& a, const Variant& b) { return Compare(a, b) == Order::Less; }
bool IsGreater(const Variant& a, const Variant& b) { return Compare(a, b) == Order::Greater; }

namespace {
template <class Pred>
Variant Tri(const Variant& a, const Variant& b, Pred pred) {
    Order o = Compare(a, b);
    if (o == Order::Null) return Variant::Null();
    return Variant(pred(o));
}
} // namespace

Variant Eq(const Variant& a, const Variant& b) {
    return Tri(a, b, [](Order o) { return o == Order::Equal; });
}
Variant Ne(const Variant& a, const Variant& b) {
    return Tri(a, b, [](Order o) { return o != Order::Equal; });
}
Variant Lt(const Variant& a, const Variant& b) {
    return Tri(a, b, [](Order o) { return o == Order::Less; });
}
Variant Gt(const Variant& a, const Variant& b) {
    return Tri(a, b, [](Order o) { return o == Order::Greater; });
}

// ---- logical operators ----------------------------------------------------------------

namespace {
// An operand of a logical operator: its integer value and how wide it is.
struct Operand {
    enum Width { Boolean, Integer, Long } width;
    int32_t value;
};

Operand LogicalOperand(const Variant& v) {
    switch (v.Type()) {
    // Empty acts as Integer 0. Single, Double and texts are rounded to Long width, so "1" And 3
    // gives a Long. Null never reaches here, because the callers handle it first.
    case VarType::Empty: return {Operand::Integer, 0};
    case VarType::Boolean: return {Operand::Boolean, v.Bool() ? -1 : 0};
    case VarType::Integer: return {Operand::Integer, v.Int()};
    case VarType::Long: return {Operand::Long, v.Long()};
    case VarType::Single:
    case VarType::Double:
    case VarType::String: return {Operand::Long, RoundToInt32(ConvertToDouble(v))};
    default: Fail(err::TypeMismatch);
    }
}

Variant Make(Operand::Width width, int32_t value) {
    switch (width) {
    case Operand::Boolean: return Variant(value != 0);
    // The narrowing cannot lose bits. And, Or, Xor and Not of sign-extended 16-bit values stay
    // within 16 bits.
    case Operand::Integer: return Variant(static_cast<int16_t>(value));
    case Operand::Long: break;
    }
    return Variant(value);
}

Variant Combine(const Variant& a, const Variant& b, int op) {
    // op: 0 AND, 1 OR, 2 XOR
    if (a.IsNull() || b.IsNull()) {
        if (a.IsNull() && b.IsNull()) return Variant::Null();
        Operand other = LogicalOperand(a.IsNull() ? b : a);
        if (op == 0 && other.value == 0) return Make(other.width, 0);
        if (op == 1 && other.value == -1) return Make(other.width, -1);
        return Variant::Null();
    }
    Operand x = LogicalOperand(a), y = LogicalOperand(b);
    // Two Booleans stay Boolean, and a Long on either side widens to Long. For example, True And
    // Integer 5 gives Integer 5 (-1 & 5).
    Operand::Width w = x.width == Operand::Boolean && y.width == Operand::Boolean ? Operand::Boolean
                       : x.width != Operand::Long && y.width != Operand::Long     ? Operand::Integer
                                                                                  : Operand::Long;
    int32_t r = op == 0 ? (x.value & y.value) : op == 1 ? (x.value | y.value) : (x.value ^ y.value);
    return Make(w, r);
}
} // namespace

Variant And(const Variant& a, const Variant& b) { return Combine(a, b, 0); }
Variant Or(const Variant& a, const Variant& b) { return Combine(a, b, 1); }
Variant Xor(const Variant& a, const Variant& b) { return Combine(a, b, 2); }

Variant Not(const Variant& a) {
    if (a.IsNull()) return Variant::Null();
    Operand x = LogicalOperand(a);
    // A bitwise complement in the operand's width: Not True is False (~-1 = 0), and Not of Integer
    // 5 is -6.
    return Make(x.width, ~x.value);
}

// ---- arrays ----------------------------------------------------------------------------

bool IsArray(const Variant& v) { return v.IsArray(); }

// Whatever v held is replaced by a fresh array with those bounds.
void ReDim(Variant& v, int32_t lower, int32_t upper) { v = Variant(VariantArray::Bounds(lower, upper)); }

// A value that holds no array fails with Type mismatch through Array().
int32_t LBound(const Variant& v) { return v.Array().LBound(); }
int32_t UBound(const Variant& v) { return v.Array().UBound(); }

// ---- checked arithmetic --------------------------------------------------------------

#define KESTRIX_CHECKED(name, T, op)                                                                                   \
    T name(T a, T b) {                                                                                                 \
        T r;                                                                                                           \
        if (op(a, b, &r)) Fail(err::Overflow);                                                                         \
        return r;                                                                                                      \
    }
// The compiler builtins report overflow, and the wrapped result is then discarded. For example,
// AddInt(32767, 1) and MulInt(-32768, -1) both fail with Overflow.
KESTRIX_CHECKED(AddInt, int16_t, __builtin_add_overflow)
KESTRIX_CHECKED(SubInt, int16_t, __builtin_sub_overflow)
KESTRIX_CHECKED(MulInt, int16_t, __builtin_mul_overflow)
KESTRIX_CHECKED(AddLong, int32_t, __builtin_add_overflow)
KESTRIX_CHECKED(SubLong, int32_t, __builtin_sub_overflow)
KESTRIX_CHECKED(MulLong, int32_t, __builtin_mul_overflow)
#undef KESTRIX_CHECKED

} // namespace kestrix
