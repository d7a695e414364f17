// The value model, as tables of cases.
#include "kestrix/Variant.h"
#include "platform/error.h"
#include "testsupport/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kestrix;
namespace err = platform::err;

namespace {

using testsupport::ErrorOf;

Variant I(int16_t v) { return Variant(v); }
Variant L(int32_t v) { return Variant(v); }
Variant D(double v) { return Variant(v); }
Variant S(const char16_t* v) { return Variant(v); }
Variant B(bool v) { return Variant(v); }
Variant Arr(std::vector<Variant> items, int32_t lower = 0) { return Variant(VariantArray(lower, std::move(items))); }

} // namespace

TEST(Variant, ErrorNumbersHaveTheirFixedTexts) {
    struct Case {
        int number;
        const char* text;
    } cases[] = {{5, "Invalid procedure call or argument"},
                 {6, "Overflow"},
                 {9, "Subscript out of range"},
                 {13, "Type mismatch"},
                 {94, "Invalid use of Null"},
                 {52, "Bad file name or number"},
                 {53, "File not found"},
                 {55, "File already open"},
                 {67, "Too many files"},
                 {70, "Permission denied"},
                 {76, "Path not found"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(platform::ErrorDescription(c.number), c.text);
        EXPECT_STREQ(platform::RuntimeError(c.number).what(), c.text);
    }
}

TEST(Variant, TextConversion) {
    struct Case {
        Variant in;
        std::u16string out;
    } cases[] = {
        {S(u"abc"), u"abc"},
        {Variant(), u""},
        {B(true), u"True"},
        {B(false), u"False"},
        {I(-12), u"-12"},
        {L(2147483647), u"2147483647"},
        {D(1.5), u"1.5"},
        {D(0.1), u"0.1"},
        {D(-0.25), u"-0.25"},
        {D(1e20), u"1E+20"},
        {D(1e-5), u"1E-05"},
        {D(123456789012345.0), u"123456789012345"},
        {D(1.0 / 3), u"0.333333333333333"},
        {Variant(1.1f), u"1.1"},
        {D(3.141562654), u"3.141562654"},
    };
    for (const auto& c : cases) EXPECT_EQ(CStr(c.in), c.out) << TypeName(c.in.Type());
    EXPECT_EQ(ErrorOf([] { CStr(Variant::Null()); }), err::InvalidUseOfNull);
    EXPECT_EQ(ErrorOf([] { CStr(Arr({})); }), err::TypeMismatch);
}

TEST(Variant, IntegerConversionRoundsHalfToEvenAndChecksRange) {
    struct Case {
        Variant in;
        int16_t out;
        int error;
    } cases[] = {
        {S(u" 12 "), 12, 0},
        {S(u"12.5"), 12, 0},
        {S(u"13.5"), 14, 0},
        {D(2.5), 2, 0},
        {D(3.5), 4, 0},
        {D(-2.5), -2, 0},
        {Variant(), 0, 0},
        {B(true), -1, 0},
        {S(u"-32768"), -32768, 0},
        {D(32767.4), 32767, 0},
        {D(32767.5), 0, err::Overflow},
        {S(u"40000"), 0, err::Overflow},
        {L(-32769), 0, err::Overflow},
        {S(u"1a"), 0, err::TypeMismatch},
        {S(u""), 0, err::TypeMismatch},
        {S(u"1e3"), 1000, 0},
        {S(u"+7"), 7, 0},
        {S(u".5"), 0, 0},
        {S(u"1e400"), 0, err::Overflow},
        {Variant::Null(), 0, err::InvalidUseOfNull},
        {Arr({}), 0, err::TypeMismatch},
    };
    for (const auto& c : cases) {
        int16_t got = 0;
        EXPECT_EQ(ErrorOf([&] { got = CInt(c.in); }), c.error) << ToUtf8(c.in.IsString() ? c.in.Str() : u"");
        if (!c.error) {
            EXPECT_EQ(got, c.out);
        }
    }
    EXPECT_EQ(CLng(S(u"40000")), 40000);
    EXPECT_EQ(ErrorOf([] { CLng(D(2147483648.0)); }), err::Overflow);
    EXPECT_EQ(CLng(D(-2147483648.5)), -2147483648); // half to even stays in range
}

TEST(Variant, NumericTextTest) {
    struct Case {
        const char16_t* text;
        bool numeric;
    } cases[] = {{u"12", true},    {u" 12 ", true},  {u"\t-3.5", true}, {u"+.5", true},  {u"5.", true},
                 {u"1E5", true},   {u"1d-2", true},  {u"2e+3", true},   {u"", false},    {u" ", false},
                 {u".", false},    {u"1a", false},   {u"1e", false},    {u"--1", false}, {u"1 2", false},
                 {u"0x10", false}, {u"1,000", false}};
    for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text).has_value(), c.numeric) << ToUtf8(c.text);
    EXPECT_DOUBLE_EQ(*ReadNumber(u"1d-2"), 0.01);
}

// A magnitude beyond the double range reads as an infinity (which converts
// with Overflow), one below it as 0, whichever way the digits put it:
// many zeros after the point are a small number even without an exponent.
TEST(Variant, NumericTextBeyondTheDoubleRange) {
    const std::u16string zeros(400, u'0');
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::u16string text;
        double value;
    } cases[] = {
        {u"1e400", inf},
        {u"-1e400", -inf},
        {u"1e-400", 0.0},
        {u"0." + zeros + u"1", 0.0}, // 1e-401 without an exponent
        {u"-0." + zeros + u"1", -0.0},
        {u"0." + zeros + u"1e+10", 0.0},   // 1e-391: an exponent up, still too small
        {u"1" + zeros + u"e-10", inf},     // 1e390: an exponent down, still too large
        {u"1" + zeros, inf},               // 1e400 in digits
        {u"0.0" + zeros + u"1e+402", 1.0}, // back in range
        {u"1e99999999999999999999", inf},  // exponents beyond any integer
        {u"1e-99999999999999999999", 0.0},
        {u"0.00000e99999999999999999999", 0.0}, // zero is zero
    };
    for (const Case& c : cases) {
        const std::optional<double> n = ReadNumber(c.text);
        ASSERT_TRUE(n.has_value()) << ToUtf8(c.text.substr(0, 40));
        EXPECT_EQ(*n, c.value) << ToUtf8(c.text.substr(0, 40));
        EXPECT_EQ(std::signbit(*n), std::signbit(c.value)) << ToUtf8(c.text.substr(0, 40));
    }
    EXPECT_EQ(ErrorOf([&] { CDbl(Variant(u"0." + zeros + u"1")); }), 0);
    EXPECT_EQ(ErrorOf([&] { CDbl(Variant(u"1" + zeros + u"e-10")); }), err::Overflow);
}

TEST(Variant, BooleanConversion) {
    EXPECT_TRUE(CBool(I(3)));
    EXPECT_FALSE(CBool(D(0.0)));
    EXPECT_TRUE(CBool(S(u"-1")));
    EXPECT_TRUE(CBool(S(u"true")));
    EXPECT_FALSE(CBool(Variant()));
    EXPECT_EQ(ErrorOf([] { CBool(Variant::Null()); }), err::InvalidUseOfNull);
    EXPECT_EQ(ErrorOf([] { CBool(S(u"yes")); }), err::TypeMismatch);
}

TEST(Variant, Comparison) {
    struct Case {
        Variant a, b;
        Order order;
    } cases[] = {
        {I(1), D(1.0), Order::Equal},
        {L(2), I(3), Order::Less},
        {S(u"B"), S(u"b"), Order::Less},
        {S(u"ab"), S(u"abc"), Order::Less},
        {Variant(), I(0), Order::Equal},
        {Variant(), S(u""), Order::Equal},
        {Variant(), Variant(), Order::Equal},
        {Variant(), D(-1), Order::Greater},
        {B(true), I(-1), Order::Equal},
        {B(false), B(true), Order::Greater},
        {I(5), S(u"a"), Order::Less},
        {S(u"a"), I(5), Order::Greater},
        {I(10), S(u"9"), Order::Greater},
        {Variant::Null(), I(1), Order::Null},
        {S(u"x"), Variant::Null(), Order::Null},
        {Variant::Null(), Variant::Null(), Order::Null},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Compare(c.a, c.b), c.order) << TypeName(c.a.Type()) << " " << TypeName(c.b.Type());
    EXPECT_FALSE(IsEqual(Variant::Null(), Variant::Null()));
    EXPECT_FALSE(IsLess(Variant::Null(), I(1)));
    EXPECT_TRUE(Eq(Variant::Null(), I(1)).IsNull());
    EXPECT_EQ(Lt(I(1), I(2)), B(true));
    EXPECT_EQ(ErrorOf([] { Compare(Arr({}), I(1)); }), err::TypeMismatch);
}

TEST(Variant, LogicalOperators) {
    struct Case {
        const char* op;
        Variant a, b, result;
    } cases[] = {
        {"and", B(true), B(false), B(false)},
        {"or", B(true), B(false), B(true)},
        {"xor", B(true), B(true), B(false)},
        {"and", B(true), I(3), I(3)},
        {"or", I(7), I(8), I(15)},
        {"and", I(6), L(3), L(2)},
        {"or", S(u"7"), I(8), L(15)},
        {"and", Variant(), I(5), I(0)},
        {"and", B(false), Variant::Null(), B(false)},
        {"and", Variant::Null(), B(true), Variant::Null()},
        {"or", B(true), Variant::Null(), B(true)},
        {"or", Variant::Null(), B(false), Variant::Null()},
        {"xor", B(true), Variant::Null(), Variant::Null()},
        {"and", I(0), Variant::Null(), I(0)},
        {"and", D(2.5), I(3), L(2)},
    };
    for (const auto& c : cases) {
        std::string op = c.op;
        Variant got = op == "and" ? And(c.a, c.b) : op == "or" ? Or(c.a, c.b) : Xor(c.a, c.b);
        EXPECT_EQ(got, c.result) << op << " " << TypeName(c.a.Type()) << " " << TypeName(c.b.Type()) << " gave "
                                 << TypeName(got.Type());
    }
    EXPECT_EQ(Not(I(0)), I(-1));
    EXPECT_EQ(Not(I(1)), I(-2));
    EXPECT_EQ(Not(B(true)), B(false));
    EXPECT_EQ(Not(L(0)), L(-1));
    EXPECT_TRUE(Not(Variant::Null()).IsNull());
    EXPECT_EQ(ErrorOf([] { And(S(u"x"), I(1)); }), err::TypeMismatch);
    EXPECT_EQ(ErrorOf([] { And(S(u"x"), Variant::Null()); }), err::TypeMismatch);
    EXPECT_EQ(ErrorOf([] { Not(Arr({})); }), err::TypeMismatch);
}

TEST(Variant, ArraysKeepAnyLowerBound) {
    Variant v = Arr({I(1), I(2)}, -5);
    EXPECT_TRUE(IsArray(v));
    EXPECT_FALSE(IsArray(I(1)));
    EXPECT_EQ(LBound(v), -5);
    EXPECT_EQ(UBound(v), -4);
    EXPECT_EQ(v.Array().At(-4), I(2));
    EXPECT_EQ(ErrorOf([&] { v.Array().At(-3); }), err::SubscriptOutOfRange);

    ReDim(v, 3, 5); // old elements are gone, new ones Empty
    EXPECT_EQ(LBound(v), 3);
    EXPECT_EQ(v.Array().Count(), 3);
    EXPECT_TRUE(v.Array().At(4).IsEmpty());
    ReDim(v, 1, 0); // no elements
    EXPECT_EQ(v.Array().Count(), 0);
    EXPECT_EQ(ErrorOf([&] { ReDim(v, 1, -1); }), err::SubscriptOutOfRange);

    Variant never{VariantArray()};
    EXPECT_TRUE(IsArray(never));
    EXPECT_EQ(ErrorOf([&] { LBound(never); }), err::SubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([] { LBound(I(1)); }), err::TypeMismatch);
}

TEST(Variant, CheckedArithmetic) {
    struct Case {
        std::function<void()> f;
        int error;
    } cases[] = {
        {[] { EXPECT_EQ(AddInt(32766, 1), 32767); }, 0},
        {[] { AddInt(32767, 1); }, err::Overflow},
        {[] { SubInt(-32768, 1); }, err::Overflow},
        {[] { MulInt(256, 128); }, err::Overflow},
        {[] { EXPECT_EQ(AddLong(2147483646, 1), 2147483647); }, 0},
        {[] { SubLong(INT32_MIN, 1); }, err::Overflow},
        {[] { MulLong(65536, 32768); }, err::Overflow},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.f), c.error);
}

TEST(Variant, MissingAndCarriedKinds) {
    Variant m = Variant::Missing();
    EXPECT_TRUE(m.IsMissing());
    EXPECT_EQ(m.Type(), VarType::Error);
    Variant cur = Variant::Opaque(VarType::Currency, 12345);
    Variant copy = cur;
    EXPECT_EQ(copy, cur);
    EXPECT_EQ(copy.OpaqueBits(), 12345);
    EXPECT_EQ(ErrorOf([&] { CStr(cur); }), err::TypeMismatch);
}

TEST(Variant, TextEncodings) {
    std::string bytes = "A\xE9\xFF\r\n";
    EXPECT_EQ(TextToLatin1(Latin1ToText(bytes)), bytes);
    EXPECT_EQ(Latin1ToText(bytes)[1], u'\u00E9');
    EXPECT_EQ(ToUtf8(u"caf\u00E9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), u"caf\u00E9 \U0001F600");
}

// Bytes that are not well-formed UTF-8 become one replacement character each,
// so no two texts read the same: a longer form of a character than it needs
// (an "overlong" /, R or NUL) is no way to write that character.
TEST(Variant, IllFormedUtf8IsReplacedByteForByte) {
    struct Case {
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {"\xC1\x92u", u"\uFFFD\uFFFDu"},                                         // R in two bytes
        {"a\xC0\xAF", u"a\uFFFD\uFFFD"},                                         // / in two bytes
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},                                 // / in three bytes
        {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},                       // / in four bytes
        {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},                                 // U+07FF in three bytes
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},                       // U+FFFF in four bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},                                 // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},                       // beyond U+10FFFF
        {"\xC3", u"\uFFFD"},                                                     // cut short
        {"\xDF\xBF \xE0\xA0\x80 \xF0\x90\x80\x80", u"\u07FF \u0800 \U00010000"}, // the shortest forms
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.bytes;
        // Well-formed text comes back as the same bytes.
        if (c.text.find(u'\uFFFD') == std::u16string::npos) {
            EXPECT_EQ(ToUtf8(FromUtf8(c.bytes)), c.bytes);
        }
    }
}
