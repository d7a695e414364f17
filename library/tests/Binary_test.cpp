// Binary: the four operations over one procedure, through dispatch.
#include "kestrix/Binary.h"

#include "DispatchCall.h"

#include <gtest/gtest.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace err = platform::err;

TEST(Binary, CombinesDigitTextsPositionByPosition) {
    auto binary = CreateObject<_Binary>(CLSID_Binary);
    // Expected results for XOR, AND, Or, Nand.
    struct Case {
        Variant a, m;
        const char16_t* xr;
        const char16_t* nd;
        const char16_t* orr;
        const char16_t* nand;
    } cases[] = {
        {Str(u"110"), Str(u"101"), u"011", u"100", u"111", u"011"},
        {Str(u"1"), Str(u"110"), u"111", u"000", u"111", u"111"}, // "1" is taken as "001"
        {Lng(110), Str(u"11"), u"101", u"010", u"111", u"101"},   // a number through its text
        {Int(101), Str(u"101"), u"000", u"101", u"101", u"010"},
        {Str(u"0011"), Str(u"11"), u"0000", u"0011", u"0011", u"1100"}, // leading zeros stay
        {Str(u""), Str(u""), u"", u"", u"", u""},
        {Variant(), Variant(), u"", u"", u"", u""},
        {Variant(), Str(u"101"), u"101", u"000", u"101", u"111"},
        {Int(7), Int(8), u"15", u"0", u"15", u"1"}, // digits 2-9 with their value
        {Str(u"23"), Str(u"31"), u"12", u"21", u"33", u"00"},
        {Str(u"9"), Str(u"6"), u"15", u"0", u"15", u"1"},
    };
    const char* members[] = {"BinaryXOR", "BinaryAND", "BinaryOr", "BinaryNand"};
    for (const auto& c : cases) {
        const char16_t* expected[] = {c.xr, c.nd, c.orr, c.nand};
        for (int k = 0; k < 4; ++k) {
            std::string what = std::string(members[k]) + " " + ToUtf8(CStr(c.a)) + " " + ToUtf8(CStr(c.m));
            Outcome out = Dispatch(binary.Get(), members[k], {c.a, c.m});
            EXPECT_EQ(out.error, 0) << what;
            EXPECT_EQ(out.result, Variant(expected[k])) << what;
            EXPECT_EQ(out.args[0], c.a) << what;
            EXPECT_EQ(out.args[1], c.m) << what;
        }
    }
}

TEST(Binary, Failures) {
    auto binary = CreateObject<_Binary>(CLSID_Binary);
    std::u16string longest(32767, u'1'), tooLong(32768, u'1');
    struct Case {
        Variant a, m;
        int error;
    } cases[] = {
        {Str(u"1a"), Str(u"11"), err::TypeMismatch},
        {Str(u"11"), Str(u"1 "), err::TypeMismatch},
        {Int(-1), Int(1), err::TypeMismatch}, // the minus sign is no digit
        {Variant(1.5), Int(1), err::TypeMismatch},
        {Variant(true), Int(1), err::TypeMismatch}, // "True"
        {Variant::Null(), Str(u"1"), err::InvalidUseOfNull},
        {Str(u"1"), Variant::Null(), err::InvalidUseOfNull},
        {Arr(0, {}), Str(u"1"), err::TypeMismatch},
        {Variant(longest), Str(u"1"), 0},
        {Variant(tooLong), Str(u"1"), err::Overflow},
        {Str(u"1"), Variant(tooLong), err::Overflow},
    };
    for (const char* member : {"BinaryXOR", "BinaryAND", "BinaryOr", "BinaryNand"}) {
        for (const auto& c : cases) {
            Outcome out = Dispatch(binary.Get(), member, {c.a, c.m});
            EXPECT_EQ(out.error, c.error) << member;
            EXPECT_EQ(out.args[0], c.a) << member;
        }
    }
    Variant a(longest), m(u"1");
    EXPECT_EQ(binary->BinaryAND(a, m).Str(), std::u16string(32766, u'0') + u"1");
}
