#pragma once
// Text-to-number conversion for the editor's entry boxes.
//
// A text is numeric when, after optional blanks, it holds an optional sign,
// digits with an optional decimal point, and an optional exponent, followed
// only by blanks ("  -2.5e1 "). Conversion to a 16-bit integer rounds to the
// nearest whole number, an exact half to the even neighbour (2.5 -> 2,
// 3.5 -> 4); a result outside -32768..32767 is an overflow.
#include <QString>
#include <cstdint>
#include <optional>

namespace vantrel {

// The value of a numeric text; nothing when the text is not numeric (a
// value too large for a double is not numeric either).
std::optional<double> NumericValue(const QString& text);

inline bool IsNumeric(const QString& text) { return NumericValue(text).has_value(); }

// Rounds half to even; platform::RuntimeError(Overflow) outside the 16-bit range.
int16_t RoundToInt16(double value);

// RuntimeError(TypeMismatch) for a text that is not numeric, Overflow for
// one whose rounded value does not fit.
int16_t CInt16(const QString& text);

} // namespace vantrel
