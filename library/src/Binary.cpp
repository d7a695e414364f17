// Binary: XOR, AND, OR and NAND of binary-digit texts, one procedure.
#include "kestrix/Binary.h"

#include "Frame.h"
#include "platform/error.h"

#include <string>

namespace kestrix {
namespace {

using platform::RuntimeError;
namespace err = platform::err;

// The value of one operand character; only the decimal digits read.
int DigitValue(char16_t c) {
    if (c < u'0' || c > u'9') throw RuntimeError(err::TypeMismatch);
    return c - u'0';
}

template <class Op>
Variant Combine(const Variant& binaryNumber, const Variant& mask, Op op) {
    std::u16string a = CStr(binaryNumber);
    std::u16string m = CStr(mask);
    if (a.size() < m.size()) a.insert(0, m.size() - a.size(), u'0');
    if (m.size() < a.size()) m.insert(0, a.size() - m.size(), u'0');
    // Positions are 16-bit: longer texts cannot be walked.
    if (a.size() > 32767) throw RuntimeError(err::Overflow);
    std::u16string result;
    result.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        int x = DigitValue(a[i]);
        int y = DigitValue(m[i]);
        int outcome = op(x, y); // 0..15
        if (outcome >= 10) result.push_back(u'1');
        result.push_back(static_cast<char16_t>(u'0' + outcome % 10));
    }
    return Variant(std::move(result));
}

class Binary final : public frame::Object<Binary, _Binary> {
public:
    static const frame::ClassDef& Definition();

    Variant BinaryXOR(Variant& BinaryNumber, Variant& Mask) override {
        return Combine(BinaryNumber, Mask, [](int a, int m) { return a ^ m; });
    }
    Variant BinaryAND(Variant& BinaryNumber, Variant& Mask) override {
        return Combine(BinaryNumber, Mask, [](int a, int m) { return a & m; });
    }
    Variant BinaryOr(Variant& BinaryNumber, Variant& Mask) override {
        return Combine(BinaryNumber, Mask, [](int a, int m) { return a | m; });
    }
    Variant BinaryNand(Variant& BinaryNumber, Variant& Mask) override {
        // One digit per position, so 110 NAND 101 is 011.
        return Combine(BinaryNumber, Mask, [](int a, int m) { return (a & m) == 0 ? 1 : 0; });
    }
};

const frame::ClassDef& Binary::Definition() {
    static const frame::ClassDef def =
        frame::Define<Binary>(ids::Binary)
            .Method("BinaryXOR", 0x60030000, &_Binary::BinaryXOR, {"BinaryNumber", "Mask"})
            .Method("BinaryAND", 0x60030001, &_Binary::BinaryAND, {"BinaryNumber", "Mask"})
            .Method("BinaryOr", 0x60030002, &_Binary::BinaryOr, {"BinaryNumber", "Mask"})
            .Method("BinaryNand", 0x60030003, &_Binary::BinaryNand, {"BinaryNumber", "Mask"});
    return def;
}

} // namespace

KESTRIX_CLASS(Binary);

} // namespace kestrix
