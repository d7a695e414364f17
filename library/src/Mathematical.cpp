// Mathematical: small number functions and the property Pi.
#include "kestrix/Mathematical.h"

#include "Frame.h"
#include "platform/error.h"
#include "platform/msgbox.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <random>
#include <string>

namespace kestrix {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::RuntimeError;
namespace err = platform::err;

// The process's one random sequence, shared by every object and thread.
// The library never seeds it: every process starts the same sequence.
// Values are single-precision in [0, 1).
float NextRandom() {
    static std::mutex mutex;
    static std::mt19937 generator; // default seed, never reseeded by the library
    std::lock_guard lock(mutex);
    return static_cast<float>(generator() >> 8) * 0x1p-24f; // 24 bits: every value a float below 1
}

// Largest d with d * d <= n (n >= 0).
int32_t IntSqrt(int32_t n) {
    auto d = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
    while (static_cast<int64_t>(d) * d > n) --d;
    while (static_cast<int64_t>(d + 1) * (d + 1) <= n) ++d;
    return d;
}

std::u16string Ascii(const std::string& s) { return {s.begin(), s.end()}; }

class Mathematical final : public frame::Object<Mathematical, _Mathematical> {
public:
    static const frame::ClassDef& Definition();

    double get_Pi() override { return pi_; }
    void put_Pi(double Value) override { pi_ = Value; }

    int16_t RndInt(int16_t& Lowest, int16_t& Highest) override {
        float r = NextRandom();
        // Highest - Lowest + 1, one 16-bit step at a time: the difference
        // alone may leave 16 bits (RndInt(1, -32768)) even where adding 1
        // would bring it back.
        int16_t width = AddInt(SubInt(Highest, Lowest), 1);
        // In double the product is exact (16 + 24 bits), so the result never
        // reaches Highest + 1.
        double x = static_cast<double>(width) * static_cast<double>(r) + Lowest;
        return RoundToInt16(std::floor(x));
    }

    bool IsPrime(int32_t& Number) override {
        int32_t n = Number;
        if (n < 2) return false;
        if (n < 4) return true;
        if (n % 2 == 0 || n % 3 == 0) return false;
        // Every prime above 3 is 6k - 1 or 6k + 1; no divisor pair has both
        // members above the square root.
        for (int64_t d = 5; d * d <= n; d += 6)
            if (n % d == 0 || n % (d + 2) == 0) return false;
        return true;
    }

    bool PerfectSquare(double& Number) override {
        if (Number < 0) throw RuntimeError(err::InvalidArgument);
        double s = std::sqrt(Number);
        return s == std::floor(s);
    }

    void MRandNums(Variant& Numbers, int16_t& NumItems, int16_t& Min, int16_t& Max) override {
        if (!IsArray(Numbers)) {
            platform::MessageBox("This function can only be used with an array.", MsgButtons::OK, MsgIcon::Stop,
                                 "Kestrix Library");
            return;
        }
        // Indices 0 to NumItems: NumItems + 1 numbers, as callers have always had them.
        ReDim(Numbers, 0, NumItems);
        VariantArray& numbers = Numbers.Array();
        for (int32_t i = 0; i <= NumItems; ++i) numbers.At(i) = Variant(RndInt(Min, Max));
        // The 16-bit loop index cannot step past 32767.
        if (NumItems == 32767) throw RuntimeError(err::Overflow);
    }

    int32_t CBin(int32_t& DecimalNumber) override {
        if (DecimalNumber > 1023) {
            platform::MessageBox("Cannot binary convert numbers greater than 1023", MsgButtons::OK,
                                 MsgIcon::Information, "Conversion Error");
            return 0;
        }
        // Works on a copy: the caller's number stays as it was.
        int32_t rest = DecimalNumber;
        int32_t digits = 0; // the digit text read as a decimal number
        for (int n = rest <= 255 ? 7 : 10; n >= 0; --n) {
            int32_t left = SubLong(rest, int32_t{1} << n); // overflows just above the smallest Long
            digits *= 10;
            if (left >= 0) {
                digits += 1;
                rest = left;
            }
        }
        return digits;
    }

    int32_t CDecBin(int32_t& BinaryNumber) override {
        const std::string text = std::to_string(BinaryNumber);
        const auto length = static_cast<int>(text.size());
        int32_t sum = 0;
        for (int i = 0; i < length; ++i) {
            char c = text[static_cast<size_t>(i)];
            if (c < '0' || c > '9') throw RuntimeError(err::TypeMismatch); // the minus sign
            int16_t product = MulInt(static_cast<int16_t>(c - '0'), static_cast<int16_t>(1 << (length - 1 - i)));
            sum = AddLong(sum, product);
        }
        return sum;
    }

    bool IsBetween(Variant& Expression, Variant& Min, Variant& Max) override {
        Order belowMax = Compare(Expression, Max);
        Order aboveMin = Compare(Expression, Min);
        return belowMax == Order::Less && aboveMin == Order::Greater;
    }

    std::u16string SimpSqr(int32_t& Value) override {
        if (Value < -32768 || Value > 32767) throw RuntimeError(err::Overflow);
        if (Value <= 0) return u"";
        // The largest i whose square divides Value; j is what remains under the root.
        int32_t i = IntSqrt(Value);
        while (Value % (i * i) != 0) --i;
        int32_t j = Value / (i * i);
        return Ascii(std::to_string(i) + "*sqr(" + std::to_string(j) + ")");
    }

    bool Nand(Variant& Expression, Variant& Expression2) override { return CBool(Not(And(Expression, Expression2))); }

    Variant CDecHex(std::u16string& HexNumber) override {
        auto invalid = [] {
            platform::MessageBox("Number entered is not a valid hex number.", MsgButtons::OK, MsgIcon::Stop,
                                 "Hex to Decimal conversion error");
            return Variant();
        };
        if (HexNumber.size() != 2) return invalid();
        int value = 0;
        for (char16_t c : HexNumber) {
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else
                return invalid();
            value = value * 16 + digit;
        }
        return Variant(static_cast<int16_t>(value));
    }

private:
    double pi_ = std::numbers::pi;
};

const frame::ClassDef& Mathematical::Definition() {
    static const frame::ClassDef def =
        frame::Define<Mathematical>(ids::Mathematical)
            .PropertyGet("Pi", 0x40030009, &_Mathematical::get_Pi)
            .PropertyPut("Pi", 0x40030009, &_Mathematical::put_Pi)
            .Method("RndInt", 0x6003000a, &_Mathematical::RndInt, {"Lowest", "Highest"}, "Retuns a random inetger.")
            .Method("IsPrime", 0x6003000b, &_Mathematical::IsPrime, {"Number"}, "Checks if number is prime.")
            .Method("PerfectSquare", 0x6003000c, &_Mathematical::PerfectSquare, {"Number"},
                    "Checks if a given number is a perfect square.")
            .Method("MRandNums", 0x6003000d, &_Mathematical::MRandNums,
                    {frame::As("Numbers", VarType::Array), "NumItems", "Min", "Max"},
                    "Returns multiple random numbers to a dynamic array.")
            .Method("CBin", 0x6003000e, &_Mathematical::CBin, {"DecimalNumber"}, "Converts an expression to binary.")
            .Method("CDecBin", 0x6003000f, &_Mathematical::CDecBin, {"BinaryNumber"},
                    "Converts a binary expression to a decimal.")
            .Method("IsBetween", 0x60030010, &_Mathematical::IsBetween, {"Expression", "Min", "Max"},
                    "Checks if Expression is between Min and Max.")
            .Method("SimpSqr", 0x60030011, &_Mathematical::SimpSqr, {"Value"},
                    "Returns the simplified radical of a value, like 2*sqr(3), or sqr(value) if it can't be "
                    "simplified.")
            .Method("Nand", 0x60030012, &_Mathematical::Nand, {"Expression", "Expression2"})
            .Method("CDecHex", 0x60030014, &_Mathematical::CDecHex, {"HexNumber"});
    return def;
}

} // namespace

KESTRIX_CLASS(Mathematical);

} // namespace kestrix
