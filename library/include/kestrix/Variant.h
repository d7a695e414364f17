#pragma once
// The library's value model: the variant, the one-dimensional array of
// variants, and the conversions, comparisons and logical operators that the
// members apply to them. Every failure is a platform::RuntimeError with one of
// the fixed numbers of platform/error.h (6 Overflow, 13 Type mismatch,
// 94 Invalid use of Null, 9 Subscript out of range, 5 Invalid argument).
//
// Strings are counted 16-bit texts (std::u16string). Single-byte text is
// Latin-1: byte b is character b (Latin1ToText / TextToLatin1).
#include "kestrix/Api.h"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrix {

// The kind of a variant; the numbers are the automation type codes, so type
// information and the kinds of values agree with what hosts know.
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2, // 16-bit signed
    Long = 3,    // 32-bit signed
    Single = 4,
    Double = 5,
    Currency = 6, // carried unchanged (64-bit payload)
    Date = 7,     // carried unchanged (64-bit payload)
    String = 8,
    Object = 9, // only as a parameter kind in type information
    Error = 10, // carried unchanged; also "Missing" (an optional argument left out)
    Boolean = 11,
    Variant = 12,   // only as a parameter kind in type information
    Array = 0x200C, // array of variants
};

// Name of a kind as hosts print it: "Empty", "Integer", "String", "Array"...
KESTRIX_API const char* TypeName(VarType type);

class Variant;

// One dimension, inclusive bounds, lower bound anywhere in the 32-bit range.
// An array that was never dimensioned has no bounds at all: reading them or
// an element fails with "Subscript out of range".
class KESTRIX_API VariantArray {
public:
    VariantArray(); // never dimensioned
    VariantArray(int32_t lower, std::vector<Variant> items);
    static VariantArray Bounds(int32_t lower, int32_t upper); // elements Empty

    bool Dimensioned() const { return dimensioned_; }
    int32_t LBound() const;
    int32_t UBound() const;
    int64_t Count() const; // below, where Variant is complete (clang needs it so)

    Variant& At(int64_t index);
    const Variant& At(int64_t index) const;

    // New bounds; the old elements are discarded and the new ones are Empty.
    // An upper bound more than one below the lower bound fails with 9.
    void ReDim(int32_t lower, int32_t upper);

    std::vector<Variant>& Items() { return items_; }
    const std::vector<Variant>& Items() const { return items_; }

    friend KESTRIX_API bool operator==(const VariantArray& a, const VariantArray& b);

private:
    bool dimensioned_ = false;
    int32_t lower_ = 0;
    std::vector<Variant> items_;
};

class KESTRIX_API Variant {
public:
    Variant() = default; // Empty
    Variant(bool b) : type_(VarType::Boolean), v_(b) {}
    Variant(int16_t i) : type_(VarType::Integer), v_(i) {}
    Variant(int32_t i) : type_(VarType::Long), v_(i) {}
    Variant(float f) : type_(VarType::Single), v_(f) {}
    Variant(double d) : type_(VarType::Double), v_(d) {}
    Variant(std::u16string s) : type_(VarType::String), v_(std::move(s)) {}
    Variant(const char16_t* s) : Variant(std::u16string(s)) {}
    Variant(VariantArray a) : type_(VarType::Array), v_(std::move(a)) {}
    Variant(const char*) = delete; // say u"..." for a string

    static Variant Null();
    // An optional argument left out (an Error-kind value, as automation does it).
    static Variant Missing();
    // A kind the model only carries (Currency, Date, Error): the raw payload.
    static Variant Opaque(VarType type, int64_t bits);

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }
    bool IsArray() const { return type_ == VarType::Array; }
    bool IsString() const { return type_ == VarType::String; }
    bool IsMissing() const;
    // Integer, Long, Single, Double, Boolean. (Currency, Date and Error values
    // are only carried: converting or comparing them fails with "Type mismatch".)
    bool IsNumber() const;

    // Exact-kind access; the wrong kind fails with "Type mismatch".
    bool Bool() const;
    int16_t Int() const;
    int32_t Long() const;
    float Sng() const;
    double Dbl() const;
    const std::u16string& Str() const;
    std::u16string& Str();
    const VariantArray& Array() const;
    VariantArray& Array();
    int64_t OpaqueBits() const;

    // Same kind and same content (arrays element by element). This is
    // identity, not the value comparison of Compare().
    friend KESTRIX_API bool operator==(const Variant& a, const Variant& b);

private:
    VarType type_ = VarType::Empty;
    std::variant<std::monostate, bool, int16_t, int32_t, float, double, std::u16string, VariantArray, int64_t> v_;
};

inline int64_t VariantArray::Count() const { return static_cast<int64_t>(items_.size()); }

// ---- text ------------------------------------------------------------------

KESTRIX_API std::u16string Latin1ToText(std::string_view bytes);
// Characters above 255 become '?'.
KESTRIX_API std::string TextToLatin1(std::u16string_view text);
// For messages and printing: UTF-8 <-> 16-bit text.
KESTRIX_API std::string ToUtf8(std::u16string_view text);
KESTRIX_API std::u16string FromUtf8(std::string_view utf8);

// The numeric text test: blanks (space, tab) around, an optional sign, digits
// with at most one decimal point (at least one digit), an optional exponent
// (E or D, optional sign, digits). A magnitude beyond the double range reads
// as an infinity, which the conversions turn into "Overflow".
KESTRIX_API std::optional<double> ReadNumber(std::u16string_view text);
KESTRIX_API bool IsNumeric(const Variant& v); // numbers, Booleans, Empty, and texts that read
// The value of a number as comparison and conversion take it, whatever its
// width: Booleans are -1 and 0. Any kind that is not a number (IsNumber) is 0.
KESTRIX_API double NumberOf(const Variant& v);

// ---- conversions -------------------------------------------------------------

KESTRIX_API std::u16string CStr(const Variant& v); // variant-to-text conversion
KESTRIX_API int16_t CInt(const Variant& v);        // round half to even, then range check
KESTRIX_API int32_t CLng(const Variant& v);
KESTRIX_API bool CBool(const Variant& v); // texts "True"/"False" read too
KESTRIX_API double CDbl(const Variant& v);
KESTRIX_API float CSng(const Variant& v);

// The decimal text of a number as the value model writes it: up to 15
// significant digits for doubles (7 for singles), exponent form "1E+20" for
// very large or small magnitudes.
KESTRIX_API std::u16string NumberText(double d, bool single = false);

// Round half to even, then check the range (Overflow).
KESTRIX_API int16_t RoundToInt16(double d);
KESTRIX_API int32_t RoundToInt32(double d);

// ---- comparison --------------------------------------------------------------

enum class Order { Less, Equal, Greater, Null };

// Variant comparison. Numbers by value whatever their widths; strings by
// 16-bit character codes; Empty is 0 against a number and "" against a
// string; Booleans are -1 and 0; a number (or Empty against one) is less than
// a text that does not read as a number, and a text that reads as a number
// compares with a number by value; Null on either side gives Order::Null.
// Arrays (and Error values) fail with "Type mismatch".
KESTRIX_API Order Compare(const Variant& a, const Variant& b);

// The yes/no forms that members use: a comparison with Null counts as a no.
KESTRIX_API bool IsEqual(const Variant& a, const Variant& b);
KESTRIX_API bool IsLess(const Variant& a, const Variant& b);
KESTRIX_API bool IsGreater(const Variant& a, const Variant& b);
// The tri-state forms: Null when either side is Null.
KESTRIX_API Variant Eq(const Variant& a, const Variant& b);
KESTRIX_API Variant Ne(const Variant& a, const Variant& b);
KESTRIX_API Variant Lt(const Variant& a, const Variant& b);
KESTRIX_API Variant Gt(const Variant& a, const Variant& b);

// ---- logical operators -----------------------------------------------------

// Two Booleans combine as truth values (Boolean result). Otherwise both sides
// are taken as integers (Empty and Booleans are 16-bit, texts that read as
// numbers and reals are rounded to 32-bit) and combine bit by bit, giving an
// Integer when both sides are 16-bit or Boolean, else a Long. Null: a zero
// AND Null is that zero, an all-bits-set OR Null is that value, everything
// else with Null is Null. Other operands fail with "Type mismatch".
KESTRIX_API Variant And(const Variant& a, const Variant& b);
KESTRIX_API Variant Or(const Variant& a, const Variant& b);
KESTRIX_API Variant Xor(const Variant& a, const Variant& b);
KESTRIX_API Variant Not(const Variant& a);

// ---- arrays ------------------------------------------------------------------

KESTRIX_API bool IsArray(const Variant& v);
// Makes v an array with the given bounds and Empty elements (resize).
KESTRIX_API void ReDim(Variant& v, int32_t lower, int32_t upper);
KESTRIX_API int32_t LBound(const Variant& v); // 13 when v is no array, 9 when undimensioned
KESTRIX_API int32_t UBound(const Variant& v);

// ---- overflow-checked integer arithmetic --------------------------------------

KESTRIX_API int16_t AddInt(int16_t a, int16_t b);
KESTRIX_API int16_t SubInt(int16_t a, int16_t b);
KESTRIX_API int16_t MulInt(int16_t a, int16_t b);
KESTRIX_API int32_t AddLong(int32_t a, int32_t b);
KESTRIX_API int32_t SubLong(int32_t a, int32_t b);
KESTRIX_API int32_t MulLong(int32_t a, int32_t b);

} // namespace kestrix
