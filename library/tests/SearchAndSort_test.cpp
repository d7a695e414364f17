// SearchAndSort through dispatch: tables of cases, and the sorts and
// BinarySearch against the step-by-step algorithms on many random arrays of
// mixed kinds.
#include "kestrix/SearchAndSort.h"
#include "testsupport/Errors.h"

#include "DispatchCall.h"
#include "ReferenceAlgorithms.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace kestrix;
using namespace kestrix::testing;
namespace err = platform::err;
using platform::MsgIcon;

namespace {

class SearchAndSortTest : public ::testing::Test {
protected:
    // Each call goes through Dispatch by member name. The Outcome holds the error number, the
    // result, the arguments as they are after the call, the beeps and the message boxes.
    Outcome Call(const char* member, std::vector<Variant> args) {
        return Dispatch(sorter_.Get(), member, std::move(args));
    }
    // One object serves every call in a test.
    ComPtr<_SearchAndSort> sorter_ = CreateObject<_SearchAndSort>(CLSID_SearchAndSort);
};

const Variant kNull = Variant::Null();

} // namespace

// five79 has lower bound 0. Searching for 7 gives index 1, and 8 gives -1 with one beep. A Start
// of 2 skips the 7 at index 1. A Start of 3 or -1 lies outside 0..2 and gives SubscriptOutOfRange.
// A Null before the match gives -1, and "b" matches index 2, not "B".
TEST_F(SearchAndSortTest, FindItemIndex) {
    Variant five79 = Arr(0, {Int(5), Int(7), Int(9)});
    struct Case {
        Variant array, item;
        Variant start; // Missing: left out
        int result, error, beeps;
    } cases[] = {
        {five79, Int(7), Variant::Missing(), 1, 0, 0},
        {five79, Int(8), Variant::Missing(), -1, 0, 1},
        {five79, Int(7), Int(2), -1, 0, 1},
        {five79, Int(9), Int(2), 2, 0, 0},
        {five79, Lng(9), Int(0), 2, 0, 0},
        {five79, Str(u"7"), Variant::Missing(), 1, 0, 0}, // a text that reads as 7
        {five79, Int(5), Int(3), 0, err::SubscriptOutOfRange, 0},
        {five79, Int(5), Int(-1), 0, err::SubscriptOutOfRange, 0},
        {Arr(1, {Int(4), Int(4), Int(6)}), Int(4), Variant::Missing(), 1, 0, 0},
        {Arr(1, {Int(4), Int(5), Int(6)}), Int(6), Variant::Missing(), 3, 0, 0},
        {Arr(0, {Int(5), kNull, Int(7)}), Int(7), Variant::Missing(), -1, 0, 1},
        {five79, kNull, Variant::Missing(), -1, 0, 1},
        {Arr(0, {Str(u"a"), Str(u"B"), Str(u"b")}), Str(u"b"), Variant::Missing(), 2, 0, 0},
        {Arr(0, {Variant(), Int(0)}), Int(0), Variant::Missing(), 0, 0, 0}, // Empty equals 0
        {Arr(32765, {Int(1), Int(2), Int(3)}), Int(3), Variant::Missing(), 32767, 0, 0},
        {Arr(32766, {Int(1), Int(2), Int(3)}), Int(9), Variant::Missing(), 0, err::Overflow, 0},
        {Arr(40000, {Int(1)}), Int(1), Variant::Missing(), 0, err::Overflow, 0},
        {Arr(0, {Arr(0, {})}), Int(1), Variant::Missing(), 0, err::TypeMismatch, 0},
        {Variant(VariantArray()), Int(1), Variant::Missing(), 0, err::SubscriptOutOfRange, 0},
        {Arr(0, {}), Int(1), Variant::Missing(), 0, err::SubscriptOutOfRange, 0},
    };
    for (const auto& c : cases) {
        std::vector<Variant> args = {c.array, c.item};
        // A Missing start is left out of the call altogether, so dispatch sees only two arguments.
        if (!c.start.IsMissing()) args.push_back(c.start);
        Outcome out = Call("FindItemIndex", args);
        std::string what = ToUtf8(CStr(c.item.IsNull() ? Str(u"Null") : c.item));
        EXPECT_EQ(out.error, c.error) << what;
        if (!c.error) {
            EXPECT_EQ(out.result, Int(c.result)) << what;
        }
        EXPECT_EQ(out.beeps, c.beeps) << what;
        // FindItemIndex never rearranges the array, unlike BinarySearch.
        EXPECT_EQ(out.args[0], c.array) << what << ": nothing changes";
        EXPECT_TRUE(out.boxes.empty()) << what;
    }
}

// A non-array gives no error. It gives result 0 and one Stop message box with OK, and no beep.
TEST_F(SearchAndSortTest, SearchesWantAnArray) {
    for (const char* member : {"FindItemIndex", "BinarySearch"}) {
        for (Variant notArray : {Variant(), Int(3), Str(u"abc"), kNull}) {
            Outcome out = Call(member, {notArray, Int(3)});
            EXPECT_EQ(out.error, 0) << member;
            EXPECT_EQ(out.result, Int(0)) << member;
            ASSERT_EQ(out.boxes.size(), 1u) << member;
            EXPECT_EQ(out.boxes[0].text, "Search must be performed on an array");
            EXPECT_EQ(out.boxes[0].title, "Kestrix Library");
            EXPECT_EQ(out.boxes[0].icon, MsgIcon::Stop);
            EXPECT_EQ(out.boxes[0].buttons, platform::MsgButtons::OK);
            EXPECT_EQ(out.beeps, 0);
        }
    }
    // The sorts make no such test: Type mismatch when they read the bounds.
    for (const char* member : {"BubbleSort", "InsertionSort"}) {
        Outcome out = Call(member, {Int(3)});
        EXPECT_EQ(out.error, err::TypeMismatch) << member;
        EXPECT_TRUE(out.boxes.empty()) << member;
    }
}

// BinarySearch sorts the caller's array in place first, so args[0] is checked afterwards. For
// Arr(-3, {3,1,2}) the array sorts to {1,2,3}. Low is -3 and high is -1; mid is floor(-4/2) = -2,
// which holds 2, so high becomes -3. Mid is then -3, which holds 1, and the result is -3.
TEST_F(SearchAndSortTest, BinarySearchSortsTheCallersArrayFirst) {
    struct Case {
        Variant array, find;
        int result, error;
        Variant after;
    } cases[] = {
        {Arr(0, {Int(9), Int(5), Int(7)}), Int(7), 1, 0, Arr(0, {Int(5), Int(7), Int(9)})},
        {Arr(0, {Int(9), Int(5), Int(7)}), Int(8), -1, 0, Arr(0, {Int(5), Int(7), Int(9)})},
        {Arr(0, {}), Int(8), -1, 0, Arr(0, {})},
        {Arr(-3, {Int(3), Int(1), Int(2)}), Int(1), -3, 0, Arr(-3, {Int(1), Int(2), Int(3)})},
        {Arr(0, {Int(2), Int(2), Int(2), Int(2)}), Int(2), 1, 0, Arr(0, {Int(2), Int(2), Int(2), Int(2)})},
        {Arr(0, {Int(3), kNull, Int(1)}), kNull, -1, 0, Arr(0, {Int(3), kNull, Int(1)})},
        // The midpoint sum leaves 16 bits: the array is sorted by then.
        {Arr(16384, {Int(2), Int(1)}), Int(1), 0, err::Overflow, Arr(16384, {Int(1), Int(2)})},
        // The sort's pass counter steps past 32767.
        {Arr(32766, {Int(2), Int(1)}), Int(1), 0, err::Overflow, Arr(32766, {Int(1), Int(2)})},
        // Low steps past 32767 on a one-element array.
        {Arr(32767, {Int(1)}), Int(5), 0, err::Overflow, Arr(32767, {Int(1)})},
        {Arr(40000, {Int(2), Int(1)}), Int(1), 0, err::Overflow, Arr(40000, {Int(2), Int(1)})},
        {Arr(0, {Int(2), Int(1)}), Arr(0, {}), 0, err::TypeMismatch, Arr(0, {Int(1), Int(2)})},
    };
    for (const auto& c : cases) {
        Outcome out = Call("BinarySearch", {c.array, c.find});
        EXPECT_EQ(out.error, c.error);
        if (!c.error) {
            EXPECT_EQ(out.result, Int(c.result));
        }
        EXPECT_EQ(out.args[0], c.after);
        EXPECT_EQ(out.beeps, 0);
    }
}

// Int(1) and 1.0 tie and keep their order. "B" comes before "a". Elements never move across a
// Null.
TEST_F(SearchAndSortTest, BothSortsAscendStablyInPlace) {
    Variant arrayElement = Arr(0, {});
    struct Case {
        Variant array;
        Variant bubble, insertion; // after each sort
        int error;
    } cases[] = {
        {Arr(0, {Int(3), Int(1), Int(2)}), Arr(0, {Int(1), Int(2), Int(3)}), Arr(0, {Int(1), Int(2), Int(3)}), 0},
        {Arr(0, {Str(u"b"), Str(u"B"), Str(u"a")}), Arr(0, {Str(u"B"), Str(u"a"), Str(u"b")}),
         Arr(0, {Str(u"B"), Str(u"a"), Str(u"b")}), 0},
        {Arr(0, {Int(2), Int(1), Variant(1.0)}), Arr(0, {Int(1), Variant(1.0), Int(2)}),
         Arr(0, {Int(1), Variant(1.0), Int(2)}), 0},
        {Arr(0, {Variant(2.5), Variant(1.5)}), Arr(0, {Variant(1.5), Variant(2.5)}),
         Arr(0, {Variant(1.5), Variant(2.5)}), 0},
        {Arr(7, {Int(1)}), Arr(7, {Int(1)}), Arr(7, {Int(1)}), 0},
        {Arr(0, {}), Arr(0, {}), Arr(0, {}), 0},
        {Arr(-2, {Int(1), Int(2), Int(3)}), Arr(-2, {Int(1), Int(2), Int(3)}), Arr(-2, {Int(1), Int(2), Int(3)}), 0},
        // Nothing passes a Null.
        {Arr(0, {Int(3), kNull, Int(2), Int(1)}), Arr(0, {Int(3), kNull, Int(1), Int(2)}),
         Arr(0, {Int(3), kNull, Int(1), Int(2)}), 0},
        // Numbers before texts; Booleans are -1 and 0; Empty is 0.
        {Arr(0, {Str(u"x"), Variant(true), Variant(), Int(-2)}), Arr(0, {Int(-2), Variant(true), Variant(), Str(u"x")}),
         Arr(0, {Int(-2), Variant(true), Variant(), Str(u"x")}), 0},
        // An upper bound of 32767: sorted, then the counter overflows.
        {Arr(32765, {Int(3), Int(1), Int(2)}), Arr(32765, {Int(1), Int(2), Int(3)}),
         Arr(32765, {Int(1), Int(2), Int(3)}), err::Overflow},
        {Arr(32767, {Int(1)}), Arr(32767, {Int(1)}), Arr(32767, {Int(1)}), err::Overflow},
        {Arr(-32768, {Int(1)}), Arr(-32768, {Int(1)}), Arr(-32768, {Int(1)}), -1},
        {Arr(-32769, {Int(2), Int(1)}), Arr(-32769, {Int(2), Int(1)}), Arr(-32769, {Int(2), Int(1)}), err::Overflow},
        {Variant(VariantArray()), Variant(VariantArray()), Variant(VariantArray()), err::SubscriptOutOfRange},
        // A value the comparison cannot take fails where the steps meet it.
        {Arr(0, {Int(3), Int(2), arrayElement, Int(1)}), Arr(0, {Int(2), Int(3), arrayElement, Int(1)}),
         Arr(0, {Int(2), Int(3), arrayElement, Int(1)}), err::TypeMismatch},
    };
    for (const auto& c : cases) {
        for (const char* member : {"BubbleSort", "InsertionSort"}) {
            bool bubble = std::string(member) == "BubbleSort";
            // -1: Overflow for BubbleSort only (its inner bound, upper - 1, leaves 16 bits).
            int error = c.error == -1 ? (bubble ? err::Overflow : 0) : c.error;
            Outcome out = Call(member, {c.array});
            EXPECT_EQ(out.error, error) << member;
            // The sorts answer through the array argument, and the result stays Empty.
            EXPECT_EQ(out.result, Variant()) << member;
            EXPECT_EQ(out.args[0], bubble ? c.bubble : c.insertion) << member;
        }
    }
}

namespace {

// Random arrays of mixed kinds, in profiles that keep each run orderable or
// deliberately not (numbers with texts that read as numbers, Empty with 0 and
// "", NaN, values the comparison cannot take).
struct Generator {
    // A fixed seed makes every run see the same arrays.
    std::mt19937 rng{12345};
    // Uniform in 0..n-1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    Variant Number() {
        // v is in -3..3. Lng can reach ±210000, outside 16 bits, and the 1e300 case gives huge
        // doubles or 0.
        int v = Pick(7) - 3;
        switch (Pick(6)) {
        case 0: return Int(v);
        case 1: return Lng(Pick(2) ? v : v * 70000);
        case 5: return Pick(2) ? Variant(-0.0) : Variant(v * 1e300);
        case 2: return Variant(static_cast<float>(v) + (Pick(2) ? 0.5f : 0.0f));
        case 3: return Variant(static_cast<double>(v) + (Pick(2) ? 0.25 : 0.0));
        // Pick(6) giving 4 also lands here, so Booleans come from two of the six cases.
        default: return Variant(Pick(2) == 0);
        }
    }
    Variant Text(bool numeric) {
        static const char16_t* plain[] = {u"a", u"B",  u"b",    u"ab",    u"Ab",   u"",
                                          u" ", u"zz", u"abcd", u"abcde", u"abcdZ"};
        static const char16_t* numbers[] = {u"1", u"10", u"9", u" 2 ", u"-1", u"1.5", u"0"};
        // Numeric texts come half the time when numeric is set; otherwise one text in 12 carries a
        // character 0 inside.
        if (numeric && Pick(2)) return Str(numbers[Pick(7)]);
        if (Pick(12) == 0) return Variant(std::u16string(u"a\0b", 3)); // a character 0 inside
        return Str(plain[Pick(11)]);
    }
    Variant Element(int profile) {
        int r = Pick(20);
        switch (profile) {
        case 0: return Int(Pick(10));                                  // Integers only
        case 1: return r < 2 ? kNull : r < 4 ? Variant() : Number();   // numbers and Empty
        case 2: return r < 2 ? kNull : r < 4 ? Variant() : Text(true); // texts and Empty
        case 3: // numbers, texts that do not read, Empty (but no "")
            if (r < 2) return kNull;
            if (r < 4) return Variant();
            if (r < 12) return Number();
            return Pick(2) ? Str(u"x") : Str(u"Ab");
        case 4: // everything
            if (r < 2) return kNull;
            if (r < 4) return Variant();
            if (r == 4) return Variant(std::nan(""));
            return r < 12 ? Number() : Text(true);
        case 5: // now and then a value the comparison cannot take
            if (r == 0) return Pick(2) ? Arr(0, {}) : Variant::Opaque(VarType::Currency, 5);
            return Element(4);
        // Only profiles 6 and 7 reach here. 6 mixes Empty, "" and "b"; 7 gives 1 as Integer, Long,
        // Double and Boolean.
        default: // many ties that are told apart: Empty and "" among texts, 1 as four kinds
            if (profile == 6) return r < 8 ? Variant() : r < 16 ? Str(u"") : Str(u"b");
            return r < 5 ? Int(1) : r < 10 ? Lng(1) : r < 15 ? Variant(1.0) : Variant(true);
        }
    }
    Variant Array(int profile, int maxSize) {
        // n may be 0, which gives an empty array.
        int n = Pick(maxSize + 1);
        int32_t lower;
        switch (Pick(8)) {
        // Case 0 puts the upper bound, lower + n - 1, at exactly 32767. Case 2 puts it at 32767,
        // 32768 or 32769. Case 3 puts the bounds outside 16 bits.
        case 0: lower = 32767 - n + 1; break; // upper bound 32767
        case 1: lower = -32768; break;
        case 2: lower = 32767 - n + Pick(3); break;
        case 3: lower = Pick(2) ? 40000 : -40000; break;
        // Here the upper bound is Pick(65536) - 32769, anywhere in -32769..32766.
        case 4: lower = Pick(65536) - 32768 - n; break;
        default: lower = Pick(11) - 5; break;
        }
        std::vector<Variant> items;
        for (int k = 0; k < n; ++k) items.push_back(Element(profile));
        return Arr(lower, std::move(items));
    }
};

// Arrays in the shapes the library treats specially: runs that the
// comparison does not order consistently, long ones too (numbers alternating
// with texts that read as numbers, as the sort benchmark has them), in every
// order from already sorted to reversed, and small ones full of cycles
// ("10" < "9" < 9.5 < "10"), where the bubble sort's pass count decides.
struct Shapes {
    std::mt19937 rng{777};
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Even positions hold numbers, Integers three times in four and otherwise halves; odd
    // positions hold a number's decimal text.
    Variant Alternating(int k) {
        int v = Pick(2000) - 1000;
        if (k % 2 == 0) return Pick(4) ? Int(v) : Variant(v + 0.5);
        std::string s = std::to_string(v);
        return Variant(std::u16string(s.begin(), s.end()));
    }
    Variant Cyclic() {
        switch (Pick(9)) {
        case 0: return Str(u"10");
        case 1: return Str(u"9");
        case 2: return Variant(9.5);
        case 3: return Int(9);
        case 4: return Str(u"9.5");
        case 5: return Int(10);
        case 6: return Str(u"x");
        case 7: return Variant();
        default: return Pick(3) ? Str(u"") : Variant::Null();
        }
    }
    Variant Array(int shape, int n) {
        std::vector<Variant> items;
        for (int k = 0; k < n; ++k) items.push_back(shape == 0 ? Alternating(k) : Cyclic());
        // The lower bound is -3..3, so no bound overflows and only comparisons decide the outcome.
        Variant a = Arr(Pick(7) - 3, std::move(items));
        // Already in the order the steps give, or nearly so, or reversed.
        switch (Pick(5)) {
        case 0: reference::InsertionSort(a); break;
        case 1: {
            reference::InsertionSort(a);
            auto& v = a.Array().Items();
            // Three moves, each erasing an item and inserting it at a random place, turn the
            // sorted array into a nearly sorted one.
            for (int m = 0; m < 3 && v.size() > 1; ++m) {
                size_t from = static_cast<size_t>(Pick(static_cast<int>(v.size())));
                size_t to = static_cast<size_t>(Pick(static_cast<int>(v.size())));
                Variant moved = v[from];
                v.erase(v.begin() + static_cast<ptrdiff_t>(from));
                v.insert(v.begin() + static_cast<ptrdiff_t>(to), moved);
            }
            break;
        }
        case 2:
            reference::InsertionSort(a);
            std::reverse(a.Array().Items().begin(), a.Array().Items().end());
            break;
        // Pick(5) giving 3 or 4 leaves the random order.
        default: break;
        }
        return a;
    }
};

using testsupport::ErrorOf;

} // namespace

TEST_F(SearchAndSortTest, SortsAndBinarySearchAnswerAsTheStepByStepAlgorithms) {
    Generator gen;
    for (int profile = 0; profile <= 7; ++profile) {
        // Profiles 6 and 7 get 50 rounds of up to 150 items. The others get 400 rounds, mostly up
        // to 24 items and up to 150 every 20th round.
        for (int round = 0; round < (profile >= 6 ? 50 : 400); ++round) {
            Variant array = gen.Array(profile, round % 20 == 0 || profile >= 6 ? 150 : 24);
            // Half the time the first item is sought, so hits are common.
            Variant find = gen.Pick(2) && array.Array().Count() ? array.Array().Items()[0] : gen.Element(profile);
            std::string what = "profile " + std::to_string(profile) + " round " + std::to_string(round);

            // Each algorithm gets its own variable, since every one rearranges the array it is
            // given.
            Variant bubble = array, insertion = array, searched = array;
            // ErrorOf gives the error number the step raised, or 0, and the variable keeps
            // whatever state the step reached.
            int bubbleError = ErrorOf([&] { reference::BubbleSort(bubble); });
            int insertionError = ErrorOf([&] { reference::InsertionSort(insertion); });
            int16_t index = 0;
            int searchError = ErrorOf([&] { index = reference::BinarySearch(searched, find); });

            if (!bubbleError && !insertionError) {
                ASSERT_EQ(bubble, insertion) << what; // see the test below
            }
            Outcome b = Call("BubbleSort", {array});
            // The library must fail where the steps fail and leave the array exactly as the steps
            // left it.
            ASSERT_EQ(b.error, bubbleError) << what;
            ASSERT_EQ(b.args[0], bubble) << what;
            Outcome i = Call("InsertionSort", {array});
            ASSERT_EQ(i.error, insertionError) << what;
            ASSERT_EQ(i.args[0], insertion) << what;
            Outcome s = Call("BinarySearch", {array, find});
            ASSERT_EQ(s.error, searchError) << what;
            ASSERT_EQ(s.args[0], searched) << what;
            if (!searchError) {
                ASSERT_EQ(s.result, Int(index)) << what;
            }
        }
    }
}

TEST_F(SearchAndSortTest, SlotPathSortsTheCallersVariable) {
    Variant numbers = Arr(1, {Int(3), Int(1), Int(2)});
    Variant find = Int(3);
    // Called directly, the ByRef array is sorted in the caller's variable. With lower bound 1, the
    // 3 ends up at index 3.
    EXPECT_EQ(sorter_->BinarySearch(numbers, find), 3);
    EXPECT_EQ(numbers, Arr(1, {Int(1), Int(2), Int(3)}));
    Variant texts = Arr(0, {Str(u"b"), Str(u"a")});
    sorter_->InsertionSort(texts);
    EXPECT_EQ(texts, Arr(0, {Str(u"a"), Str(u"b")}));
    Optional<int16_t> start;
    // An empty Optional leaves Start out; 3 is not among the texts, so the answer is -1.
    EXPECT_EQ(sorter_->FindItemIndex(texts, find, start), -1);
}

// The key-based steps, the in-order check and the halving, on the shapes
// above, against the step-by-step algorithms.
TEST_F(SearchAndSortTest, MixedRunsAndArraysInOrderAnswerAsTheStepByStepAlgorithms) {
    Shapes gen;
    // Same comparison as the test above, on the shapes Shapes builds.
    auto check = [&](const Variant& array, const Variant& find, const std::string& what) {
        Variant bubble = array, insertion = array, searched = array;
        int bubbleError = ErrorOf([&] { reference::BubbleSort(bubble); });
        int insertionError = ErrorOf([&] { reference::InsertionSort(insertion); });
        int16_t index = 0;
        int searchError = ErrorOf([&] { index = reference::BinarySearch(searched, find); });
        // What the library builds on: where no comparison fails, the two
        // step-by-step sorts agree, consistent comparison or not.
        if (!bubbleError && !insertionError) {
            ASSERT_EQ(bubble, insertion) << what;
        }
        Outcome b = Call("BubbleSort", {array});
        ASSERT_EQ(b.error, bubbleError) << what;
        ASSERT_EQ(b.args[0], bubble) << what;
        Outcome i = Call("InsertionSort", {array});
        ASSERT_EQ(i.error, insertionError) << what;
        ASSERT_EQ(i.args[0], insertion) << what;
        Outcome s = Call("BinarySearch", {array, find});
        ASSERT_EQ(s.error, searchError) << what;
        ASSERT_EQ(s.args[0], searched) << what;
        if (!searchError) {
            ASSERT_EQ(s.result, Int(index)) << what;
        }
    };
    // 3000 small cyclic arrays of 0 to 12 items.
    for (int round = 0; round < 3000; ++round) {
        Variant array = gen.Array(1, gen.Pick(13));
        Variant find = array.Array().Count() && gen.Pick(2) ? array.Array().Items()[0] : gen.Cyclic();
        check(array, find, "cycles, round " + std::to_string(round));
        // An ASSERT in the lambda leaves only the lambda, so the loop stops here after the first
        // fatal failure.
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (int round = 0; round < 40; ++round) {
        // The first alternating array has 1200 items; the others have 20 to 219.
        Variant array = gen.Array(0, round == 0 ? 1200 : 20 + gen.Pick(200));
        Variant find = gen.Alternating(gen.Pick(2));
        check(array, find, "alternating, round " + std::to_string(round));
        if (::testing::Test::HasFatalFailure()) return;
    }
    // In order up to a value the comparison cannot take: the check fails
    // where the steps fail, having moved nothing; next to Nulls it is never
    // compared.
    Variant bad = Arr(0, {});
    // Each array puts an array or a Currency value where a comparison must take it, or next to
    // Nulls.
    for (const Variant& array : {Arr(0, {Int(1), Int(2), bad, Int(0)}), Arr(0, {Int(1), Int(3), Int(2), bad}),
                                 Arr(0, {Int(1), Variant::Null(), bad, Variant::Null(), Int(0)}), Arr(0, {bad}),
                                 Arr(0, {Str(u"a"), Str(u"b"), Variant::Opaque(VarType::Currency, 1)})}) {
        check(array, Int(1), "uncomparable");
        if (::testing::Test::HasFatalFailure()) return;
    }
}
