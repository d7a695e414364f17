// Mathematical through the dispatch path (as hosts call it), with the
// message boxes, errors and by-reference arguments a caller sees.
#include "kestrix/Mathematical.h"

#include "DispatchCall.h"
#include "ReferenceAlgorithms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <set>

using namespace kestrix;
using namespace kestrix::testing;
namespace err = platform::err;
using platform::MsgIcon;

namespace {

class MathematicalTest : public ::testing::Test {
protected:
    // Takes the arguments by value and hands them to Dispatch; the tests then read the Outcome's
    // error number, result, arguments as they stand after the call, and any message boxes shown.
    Outcome Call(const char* member, std::vector<Variant> args) {
        return Dispatch(math_.Get(), member, std::move(args));
    }
    // Google Test builds a new fixture for each test, so every test gets its own object with Pi at
    // its starting value.
    ComPtr<_Mathematical> math_ = CreateObject<_Mathematical>(CLSID_Mathematical);
};

// Checks for exactly one OK box with the given text, icon and title. The ASSERT only leaves this
// helper, so the calling loop goes on to its next case; `what` names the case in each failure.
void ExpectOneBox(const Outcome& out, const char* text, MsgIcon icon, const char* title, const std::string& what) {
    ASSERT_EQ(out.boxes.size(), 1u) << what;
    EXPECT_EQ(out.boxes[0].text, text) << what;
    EXPECT_EQ(out.boxes[0].icon, icon) << what;
    EXPECT_EQ(out.boxes[0].title, title) << what;
    EXPECT_EQ(out.boxes[0].buttons, platform::MsgButtons::OK) << what;
}

} // namespace

// Each interface id must give back the same pointer as math_ itself.
TEST_F(MathematicalTest, BothInterfaceIdsGiveTheSameInterface) {
    void* current = nullptr;
    void* earlier = nullptr;
    ASSERT_EQ(math_->QueryInterface(IID__Mathematical, &current), platform::S_OK);
    ASSERT_EQ(math_->QueryInterface(IID_Mathematical___v0, &earlier), platform::S_OK);
    EXPECT_EQ(current, earlier);
    EXPECT_EQ(current, static_cast<void*>(math_.Get()));
    // The two Release calls balance the two successful QueryInterface calls, which each add a
    // reference.
    math_->Release();
    math_->Release();
}

TEST_F(MathematicalTest, PiStartsAsPiAndBelongsToItsObject) {
    double pi = math_->get_Pi();
    uint64_t bits;
    // Compares the bit pattern rather than an approximate value, so only the double nearest pi
    // passes.
    std::memcpy(&bits, &pi, sizeof bits);
    EXPECT_EQ(bits, 0x400921FB54442D18u) << "the double nearest pi";

    // Puts an Integer 3 through dispatch; the get then returns Double 3.0, so the stored value is
    // a double. A second object still reads pi, which shows the value is kept per object.
    std::vector<Variant> put = {Int(3)};
    EXPECT_EQ(CallByName(math_.Get(), "Pi", DISPATCH_PROPERTYPUT, put), Variant());
    EXPECT_EQ(put[0], Int(3)) << "the new value is passed by value";
    EXPECT_EQ(Call("Pi", {}).result, Variant(3.0));
    EXPECT_EQ(CreateObject<_Mathematical>(CLSID_Mathematical)->get_Pi(), std::numbers::pi);
}

TEST_F(MathematicalTest, RndIntStaysInRangeForBothOrdersOfBounds) {
    // The bounds given, then the smallest and largest value allowed. When the bounds are reversed,
    // the range runs from highest + 1 up to lowest. For example, {6, 1} allows 2..6.
    struct Case {
        int lowest, highest, min, max;
    } cases[] = {
        {1, 6, 1, 6},
        {5, 5, 5, 5},
        {6, 1, 2, 6},
        {-3, 3, -3, 3},
        {0, 32766, 0, 32766},
        {-10, -20, -19, -10},
        {7, 6, 7, 7},
        // The widest that fit: Highest - Lowest and then + 1 each stay in 16 bits.
        {-32768, -2, -32768, -2},
        {32767, -1, 0, 32767},
        {0, -32767, -32766, 0},
    };
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int k = 0; k < 3000; ++k) {
            // RndInt takes 16-bit bounds, so the cases are narrowed to int16_t here.
            int16_t lo = static_cast<int16_t>(c.lowest), hi = static_cast<int16_t>(c.highest);
            int v = math_->RndInt(lo, hi);
            ASSERT_GE(v, c.min) << c.lowest << ".." << c.highest;
            ASSERT_LE(v, c.max) << c.lowest << ".." << c.highest;
            seen.insert(v);
        }
        // Reversed bounds reach Lowest only when the draw is exactly 0.
        size_t expected = static_cast<size_t>(c.max - c.min + (c.lowest > c.highest + 1 ? 0 : 1));
        // Coverage is checked only for narrow ranges, since 3000 draws cannot be expected to reach
        // every one of tens of thousands of values. For {6, 1} only the 4 values 2..5 are
        // required, because 6 needs an exact zero draw. For {7, 6} the range is the single value
        // 7, so 1 is required.
        if (c.max - c.min < 20) {
            EXPECT_GE(seen.size(), expected) << c.lowest << ".." << c.highest << ": every value comes out";
        }
    }
    // The width is worked out in 16-bit steps: Highest - Lowest overflows
    // first in the last two, though adding 1 would bring it back in range.
    for (auto bounds : {std::pair{-32768, 32767}, std::pair{-32768, -1}, std::pair{32767, -32767}, std::pair{32767, -2},
                        std::pair{1, -32768}}) {
        // Worked examples: {-32768, -1} gives -1 + 32768 = 32767, which fits, but adding 1 makes
        // 32768, which overflows. {32767, -2} gives -2 - 32767 = -32769, which overflows at once,
        // even though adding 1 would give -32768.
        Outcome out = Call("RndInt", {Int(bounds.first), Int(bounds.second)});
        EXPECT_EQ(out.error, err::Overflow) << bounds.first << ".." << bounds.second;
    }
    // A good call returns an Integer and leaves the first argument unchanged.
    Outcome out = Call("RndInt", {Int(1), Int(6)});
    EXPECT_EQ(out.result.Type(), VarType::Integer);
    EXPECT_EQ(out.args[0], Int(1));
}

TEST_F(MathematicalTest, IsPrime) {
    struct Case {
        int32_t number;
        bool prime;
    } cases[] = {
        {2, true},           {3, true},
        {4, false},          {9, false},
        {97, true},          {1, false},
        {0, false},          {-7, false},
        {INT_MIN, false},    {25, false},
        {65537, true},       {2147483647, true},
        {2147483646, false}, {2147117569, false} /* 46337 squared */,
        {2147483629, true},
    };
    // Includes 2147117569, the square of the prime 46337, which is caught only if trial division
    // goes all the way up to the square root.
    for (const auto& c : cases) {
        Outcome out = Call("IsPrime", {Lng(c.number)});
        EXPECT_EQ(out.error, 0) << c.number;
        EXPECT_EQ(out.result, Variant(c.prime)) << c.number;
    }
    // Every number from -5 to 3000 must match the reference algorithm.
    for (int32_t n = -5; n <= 3000; ++n) ASSERT_EQ(math_->IsPrime(n), reference::IsPrime(n)) << n;
}

// The number 6.25 is 2.5 squared yet reports false, so only whole squares count. 2147395600 is
// 46340 squared and 1e10 is 100000 squared; -4 raises InvalidArgument.
TEST_F(MathematicalTest, PerfectSquare) {
    struct Case {
        double number;
        bool square;
        int error;
    } cases[] = {{16, true, 0},
                 {0, true, 0},
                 {15, false, 0},
                 {6.25, false, 0},
                 {1e10, true, 0},
                 {2147395600, true, 0},
                 {-4, false, err::InvalidArgument}};
    for (const auto& c : cases) {
        Outcome out = Call("PerfectSquare", {Variant(c.number)});
        EXPECT_EQ(out.error, c.error) << c.number;
        if (!c.error) {
            EXPECT_EQ(out.result, Variant(c.square)) << c.number;
        }
    }
}

TEST_F(MathematicalTest, MRandNumsFillsNumItemsPlusOneElements) {
    struct Case {
        Variant numbers;
        int numItems, min, max;
        int error;
        // After the call the upper bound equals NumItems with a lower bound of 0, so NumItems + 1
        // elements. For example, -1 leaves an empty array.
        int upper; // the upper bound afterwards
        // False when the draw fails before anything is stored, so every element stays Empty.
        bool filled;
    } cases[] = {
        {Arr(5, {Str(u"old")}), 3, 1, 6, 0, 3, true},
        {VariantArray(), 0, 10, 12, 0, 0, true},
        {Arr(0, {}), -1, 1, 6, 0, -1, true},
        {Arr(0, {}), 4, 9, 2, 0, 4, true},                     // reversed bounds: 3..9
        {Arr(0, {}), 32767, 1, 2, err::Overflow, 32767, true}, // all 32768 filled, then the index overflows
        {Arr(0, {}), 2, -32768, 32767, err::Overflow, 2, false},
        {Arr(0, {}), -2, 1, 6, err::SubscriptOutOfRange, -1, false},
    };
    for (const auto& c : cases) {
        std::string what = std::to_string(c.numItems) + " " + std::to_string(c.min) + ".." + std::to_string(c.max);
        Outcome out = Call("MRandNums", {c.numbers, Int(c.numItems), Int(c.min), Int(c.max)});
        EXPECT_EQ(out.error, c.error) << what;
        EXPECT_TRUE(out.boxes.empty()) << what;
        EXPECT_EQ(out.result, Variant()) << what;
        EXPECT_EQ(out.args[1], Int(c.numItems)) << what;
        // The call fails before the array is touched, so the argument must come back as it went in
        // and there is nothing more to inspect.
        if (c.error == err::SubscriptOutOfRange) {
            EXPECT_EQ(out.args[0], c.numbers) << what;
            continue;
        }
        const VariantArray& a = out.args[0].Array();
        ASSERT_EQ(a.LBound(), 0) << what;
        ASSERT_EQ(a.UBound(), c.upper) << what;
        // Reversed bounds shift the lowest allowed value to max + 1, as in RndInt. For {9, 2} the
        // values run from 3 to 9.
        int lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
        if (c.min > c.max) lo = c.max + 1;
        for (const Variant& v : a.Items()) {
            if (!c.filled) {
                ASSERT_EQ(v, Variant()) << what << ": a failed draw leaves the elements Empty";
                continue;
            }
            ASSERT_EQ(v.Type(), VarType::Integer) << what;
            ASSERT_GE(v.Int(), lo) << what;
            ASSERT_LE(v.Int(), hi) << what;
        }
    }
    // A first argument that is not an array raises no error; it shows one Stop box and leaves the
    // argument unchanged.
    for (Variant notArray : {Variant(), Int(3), Str(u"x")}) {
        Outcome out = Call("MRandNums", {notArray, Int(3), Int(1), Int(6)});
        EXPECT_EQ(out.error, 0);
        ExpectOneBox(out, "This function can only be used with an array.", MsgIcon::Stop, "Kestrix Library",
                     "no array");
        EXPECT_EQ(out.args[0], notArray);
    }
}

// 1023 is the largest value converted. From 1024 up the call shows a box and returns 0. Negatives
// down to -2147483520 return 0 with no box, while -2147483521 and INT_MIN overflow.
TEST_F(MathematicalTest, CBinLeavesItsArgumentAlone) {
    struct Case {
        Variant number;
        int32_t result;
        int error;
        bool box;
    } cases[] = {
        {Lng(0), 0, 0, false},
        {Lng(5), 101, 0, false},
        {Lng(255), 11111111, 0, false},
        {Lng(256), 100000000, 0, false},
        {Lng(1023), 1111111111, 0, false},
        {Int(1023), 1111111111, 0, false},
        {Lng(1024), 0, 0, true},
        {Lng(INT_MAX), 0, 0, true},
        {Lng(-5), 0, 0, false},
        {Lng(-2147483520), 0, 0, false},
        {Lng(-2147483521), 0, err::Overflow, false},
        {Lng(INT_MIN), 0, err::Overflow, false},
    };
    for (const auto& c : cases) {
        std::string what = ToUtf8(CStr(c.number));
        Outcome out = Call("CBin", {c.number});
        EXPECT_EQ(out.error, c.error) << what;
        if (!c.error) {
            EXPECT_EQ(out.result, Lng(c.result)) << what;
        }
        // The argument keeps its value and its kind, so an Integer 1023 stays an Integer.
        EXPECT_EQ(out.args[0], c.number) << what << ": the caller's variable is unchanged, kind included";
        if (c.box)
            ExpectOneBox(out, "Cannot binary convert numbers greater than 1023", MsgIcon::Information,
                         "Conversion Error", what);
        else
            EXPECT_TRUE(out.boxes.empty()) << what;
    }
    // Calling the method directly also leaves the caller's variable alone.
    int32_t n = 1023;
    EXPECT_EQ(math_->CBin(n), 1111111111);
    EXPECT_EQ(n, 1023);
}

// Each decimal digit is weighted by a power of two, even digits above 1. For example, 12 gives 1*2
// + 2 = 4, and 2147483647 gives the sum written out below. Negative input raises TypeMismatch.
TEST_F(MathematicalTest, CDecBin) {
    struct Case {
        int32_t number, result;
        int error;
    } cases[] = {{1010, 10, 0},
                 {101, 5, 0},
                 {1111111111, 1023, 0},
                 {12, 4, 0},
                 {2, 2, 0},
                 {0, 0, 0},
                 {2147483647, 2 * 512 + 256 + 4 * 128 + 7 * 64 + 4 * 32 + 8 * 16 + 3 * 8 + 6 * 4 + 4 * 2 + 7, 0},
                 {-1, 0, err::TypeMismatch},
                 {-101, 0, err::TypeMismatch}};
    for (const auto& c : cases) {
        Outcome out = Call("CDecBin", {Lng(c.number)});
        EXPECT_EQ(out.error, c.error) << c.number;
        if (!c.error) {
            EXPECT_EQ(out.result, Lng(c.result)) << c.number;
        }
    }
}

// Both ends are excluded. Strings compare case-sensitively, so "B" falls below "a". A Null in any
// place gives False, Empty counts as 0 and falls between -1 and 1, and reversed bounds give False.
// An array raises TypeMismatch.
TEST_F(MathematicalTest, IsBetweenExcludesBothEnds) {
    Variant array = Arr(0, {Int(1)});
    struct Case {
        Variant e, min, max;
        bool between;
        int error;
    } cases[] = {
        {Int(7), Int(5), Int(10), true, 0},          {Int(10), Int(5), Int(10), false, 0},
        {Int(5), Int(5), Int(10), false, 0},         {Str(u"b"), Str(u"a"), Str(u"c"), true, 0},
        {Str(u"B"), Str(u"a"), Str(u"c"), false, 0}, {Variant::Null(), Int(1), Int(9), false, 0},
        {Int(5), Variant::Null(), Int(9), false, 0}, {Int(5), Int(1), Variant::Null(), false, 0},
        {Variant(), Int(-1), Int(1), true, 0},       {Variant(7.5), Lng(7), Variant(7.75f), true, 0},
        {Int(7), Int(10), Int(5), false, 0},         {array, Int(1), Int(9), false, err::TypeMismatch},
    };
    for (const auto& c : cases) {
        Outcome out = Call("IsBetween", {c.e, c.min, c.max});
        EXPECT_EQ(out.error, c.error);
        if (!c.error) {
            EXPECT_EQ(out.result, Variant(c.between)) << ToUtf8(CStr(c.e));
        }
    }
}

// The result is always a*sqr(b), keeping a factor of 1. For example, 32761 = 181 squared gives
// "181*sqr(1)". Zero and negatives down to -32768 give an empty string, and values outside 16 bits
// overflow.
TEST_F(MathematicalTest, SimpSqrKeepsTheFullForm) {
    struct Case {
        int32_t value;
        const char16_t* result;
        int error;
    } cases[] = {
        {12, u"2*sqr(3)", 0},
        {18, u"3*sqr(2)", 0},
        {72, u"6*sqr(2)", 0},
        {16, u"4*sqr(1)", 0},
        {7, u"1*sqr(7)", 0},
        {1, u"1*sqr(1)", 0},
        {0, u"", 0},
        {-3, u"", 0},
        {-32768, u"", 0},
        {32767, u"1*sqr(32767)", 0},
        {32761, u"181*sqr(1)", 0},
        {32749, u"1*sqr(32749)", 0},
        {40000, u"", err::Overflow},
        {32768, u"", err::Overflow},
        {-32769, u"", err::Overflow},
    };
    for (const auto& c : cases) {
        Outcome out = Call("SimpSqr", {Lng(c.value)});
        EXPECT_EQ(out.error, c.error) << c.value;
        if (!c.error) {
            EXPECT_EQ(out.result, Variant(c.result)) << c.value;
        }
    }
    // Every value from -3 to 400 must match the reference algorithm.
    for (int32_t v = -3; v <= 400; ++v) ASSERT_EQ(math_->SimpSqr(v), reference::SimpSqr(v)) << v;
}

// 1 with 1 gives True while -1 with -1 gives False, so the operands are not first reduced to True
// or False. Null with False gives True, but Null with True, or two Nulls, raises InvalidUseOfNull.
// "-1" is converted, while "a" raises TypeMismatch.
TEST_F(MathematicalTest, Nand) {
    struct Case {
        Variant a, b;
        bool result;
        int error;
    } cases[] = {
        {Variant(true), Variant(false), true, 0},
        {Variant(true), Variant(true), false, 0},
        {Variant(false), Variant(false), true, 0},
        {Int(1), Int(1), true, 0},
        {Int(-1), Int(-1), false, 0},
        {Lng(-1), Variant(true), false, 0},
        {Str(u"-1"), Int(-1), false, 0},
        {Variant(), Int(5), true, 0},
        {Variant::Null(), Variant(false), true, 0},
        {Int(0), Variant::Null(), true, 0},
        {Variant::Null(), Variant(true), false, err::InvalidUseOfNull},
        {Variant::Null(), Variant::Null(), false, err::InvalidUseOfNull},
        {Str(u"a"), Int(1), false, err::TypeMismatch},
    };
    for (const auto& c : cases) {
        Outcome out = Call("Nand", {c.a, c.b});
        EXPECT_EQ(out.error, c.error);
        if (!c.error) {
            EXPECT_EQ(out.result, Variant(c.result));
        }
    }
}

TEST_F(MathematicalTest, CDecHexReadsTwoHexDigits) {
    struct Case {
        const char16_t* text;
        // Exactly two hex digits, in either case, are read. Anything else returns Empty with a
        // Stop box and no error: one digit, three digits, a space, a sign or a non-hex letter.
        int value; // -1: the message and Empty
    } cases[] = {{u"7f", 127}, {u"1F", 31},  {u"ff", 255}, {u"0A", 10}, {u"10", 16}, {u"00", 0}, {u"G1", -1},
                 {u"1", -1},   {u"100", -1}, {u"", -1},    {u"1g", -1}, {u" 1", -1}, {u"-1", -1}};
    for (const auto& c : cases) {
        Outcome out = Call("CDecHex", {Str(c.text)});
        std::string what = ToUtf8(c.text);
        EXPECT_EQ(out.error, 0) << what;
        if (c.value >= 0) {
            EXPECT_EQ(out.result, Int(c.value)) << what;
            EXPECT_TRUE(out.boxes.empty()) << what;
        } else {
            EXPECT_EQ(out.result, Variant()) << what;
            ExpectOneBox(out, "Number entered is not a valid hex number.", MsgIcon::Stop,
                         "Hex to Decimal conversion error", what);
        }
    }
}
