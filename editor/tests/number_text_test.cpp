// Which texts count as numbers, and how they become 16-bit integers.
#include "core/NumberText.h"
#include "platform/error.h"
#include "testsupport/Errors.h"

#include <gtest/gtest.h>

using vantrel::CInt16;
using vantrel::IsNumeric;

TEST(NumberText, NumericTest) {
    // Leading and trailing blanks are allowed and "40000" counts as a number although it exceeds
    // 16 bits, so IsNumeric judges the text's form, not the range; "1e999" is still refused.
    for (const char* yes : {"0", "  42 ", "\t-7", "+3", "2.5", ".5", "5.", "1e3", "-2.5E-1", "  100.4  ", "40000"})
        EXPECT_TRUE(IsNumeric(yes)) << yes;
    for (const char* no : {"", " ", "abc", "1 2", "1e", "e5", ".", "-", "1,5", "0x10", "inf", "nan", "3a", "1e999"})
        EXPECT_FALSE(IsNumeric(no)) << no;
}

TEST(NumberText, RoundsHalfToEvenWithinSixteenBits) {
    struct Case {
        const char* text;
        int value;
    };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -32768.5 gives -32768, which
    // stays in range.
    for (Case c : {Case{"2.5", 2},
                   {"3.5", 4},
                   {"-2.5", -2},
                   {"3.4", 3},
                   {"2.9", 3},
                   {" 7 ", 7},
                   {"1e2", 100},
                   {"32767.4", 32767},
                   {"-32768.5", -32768},
                   {"-0.4", 0}})
        EXPECT_EQ(CInt16(c.text), c.value) << c.text;
}

TEST(NumberText, ConversionErrors) {
    // The converted value is discarded; only the error that CInt16 raises is compared.
    auto error = [](const char* text) { return testsupport::ErrorOf([&] { CInt16(text); }); };
    // 32767.5 rounds to the even 32768, one past the 16-bit maximum, so it overflows.
    EXPECT_EQ(error("32767.5"), platform::err::Overflow);
    EXPECT_EQ(error("-32769"), platform::err::Overflow);
    EXPECT_EQ(error("1e10"), platform::err::Overflow);
    // Text that is not a number, the empty string included, is a type mismatch, not an overflow.
    EXPECT_EQ(error("x"), platform::err::TypeMismatch);
    EXPECT_EQ(error(""), platform::err::TypeMismatch);
}
