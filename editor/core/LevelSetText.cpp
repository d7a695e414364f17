/*
 * Converts level set files between bytes and text. Decoding reads each byte as its Latin-1
 * character and turns CR LF, LF and a lone CR into "\n", counting each kind. Encoding writes each
 * line end in one chosen style and fails on a character above U+00FF. DecodeLevelSetPiece adds its
 * counts to the caller's totals, from which Ends() derives the style.
 */
#include "core/LevelSetText.h"

namespace vantrel {

LineEnds LineEndCounts::Ends() const {
    LineEnds ends;
    // Mixed when more than one kind occurs at least once.
    ends.mixed = (crlf > 0) + (lf > 0) + (cr > 0) > 1;
    // Ties go to CR LF, then LF: a text without line ends (0, 0, 0) gets CR LF.
    ends.style = crlf >= lf && crlf >= cr ? LineEnd::CrLf : lf >= cr ? LineEnd::Lf : LineEnd::Cr;
    return ends;
}

QString DecodeLevelSet(const QByteArray& bytes, LineEnds* ends) {
    LineEndCounts counts;
    QString text = DecodeLevelSetPiece(bytes, &counts);
    if (ends) *ends = counts.Ends();
    return text;
}

QString DecodeLevelSetPiece(QByteArrayView bytes, LineEndCounts* counts) {
    // Each byte yields at most one character, and CR LF yields one for two, so this size is an
    // upper bound trimmed later.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    qsizetype crlf = 0, lf = 0, cr = 0;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        const unsigned char b = static_cast<unsigned char>(*p++);
        if (b == '\r') {
            if (p < end && *p == '\n') {
                ++p;
                ++crlf;
            } else {
                ++cr;
            }
            *out++ = QLatin1Char('\n');
        } else {
            if (b == '\n') ++lf;
            *out++ = QLatin1Char(static_cast<char>(b)); // each byte is its Latin-1 character
        }
    }
    text.truncate(out - text.constData());
    if (counts) {
        counts->crlf += crlf;
        counts->lf += lf;
        counts->cr += cr;
    }
    return text;
}

bool EncodeLevelSet(QStringView text, LineEnd style, QByteArray* bytes, qsizetype* badPosition) {
    bytes->clear();
    // Only CR LF grows a line end from one character to two bytes. For example, "a\nb" needs 3 + 1
    // = 4 bytes.
    const qsizetype breaks =
        style == LineEnd::CrLf
            ? text.count(QChar::ParagraphSeparator) + text.count(QLatin1Char('\n')) + text.count(QChar::LineSeparator)
            : 0;
    QByteArray out(text.size() + breaks, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            if (style != LineEnd::Lf) *o++ = '\r';
            if (style != LineEnd::Cr) *o++ = '\n';
        } else if (c <= 0xFF) {
            *o++ = static_cast<char>(c);
        } else {
            // Stops at the first character above U+00FF, leaving `bytes` empty.
            if (badPosition) *badPosition = i;
            return false;
        }
    }
    out.truncate(o - out.constData());
    *bytes = std::move(out);
    return true;
}

const char* ToString(LineEnd style) {
    switch (style) {
    case LineEnd::CrLf: return "CR LF";
    case LineEnd::Lf: return "LF";
    case LineEnd::Cr: return "CR";
    }
    // Reached only for a value outside the enum.
    return "?";
}

} // namespace vantrel
