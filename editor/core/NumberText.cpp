/*
 * Checks a text against a strict numeric grammar before strtod sees it, so strtod never
 * half-accepts input such as "12abc", "0x10" or "inf". The only shared state is the "C" locale,
 * made once. CInt16 chains the two steps: NumericValue for the double, then RoundToInt16 for the
 * range.
 */
#include "core/NumberText.h"

#include "platform/error.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vantrel {
namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// strtod in the "C" locale, whatever locale the application runs in, so
// the decimal point is always ".".
locale_t CLocale() {
    // Made on the first call and kept for the life of the process; a function-local static is
    // initialized once even when threads race.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

} // namespace

std::optional<double> NumericValue(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;

    // [sign] (digits [. digits] | . digits) [(e|E) [sign] digits]
    qsizetype i = b;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) ++i;
    qsizetype digits = 0;
    while (i < e && IsDigit(text[i])) ++i, ++digits;
    if (i < e && text[i] == u'.') {
        ++i;
        while (i < e && IsDigit(text[i])) ++i, ++digits;
    }
    // The count covers digits on both sides of the point, so ".5" and "5." pass while ".", "+" or
    // "-e3" alone are refused.
    if (digits == 0) return std::nullopt;
    if (i < e && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < e && (text[i] == u'+' || text[i] == u'-')) ++i;
        qsizetype expDigits = 0;
        while (i < e && IsDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    // Anything left before the trailing blanks, such as "1e5x" or a second point, makes the whole
    // text non-numeric.
    if (i != e) return std::nullopt;

    const QByteArray ascii = text.mid(b, e - b).toLatin1();
    errno = 0;
    double value = strtod_l(ascii.constData(), nullptr, CLocale());
    // Only overflow is refused ("1e400" gives infinity with ERANGE); an underflow such as "1e-400"
    // also sets ERANGE but returns a finite value, which is kept.
    if (errno == ERANGE && std::isinf(value)) return std::nullopt;
    return value;
}

int16_t RoundToInt16(double value) {
    double r = std::nearbyint(value); // the default rounding mode: half to even
    // Written as a negated range test so a NaN fails too. With half to even, 32767.5 rounds to
    // 32768 and overflows, while -32768.5 rounds to -32768 and fits.
    if (!(r >= -32768.0 && r <= 32767.0)) throw platform::RuntimeError(platform::err::Overflow);
    return static_cast<int16_t>(r);
}

int16_t CInt16(const QString& text) {
    auto value = NumericValue(text);
    if (!value) throw platform::RuntimeError(platform::err::TypeMismatch);
    return RoundToInt16(*value);
}

} // namespace vantrel
