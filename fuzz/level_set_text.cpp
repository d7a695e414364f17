// Fuzz target: the level-set text decoder and encoder
// (editor/core/LevelSetText.cpp), which the level-set window opens and saves
// files with.
//
// Invariants, for any bytes:
// - Decoding gives one character per byte, each line end (CR LF, LF or a
//   lone CR) one "\n"; the style found is the most frequent one, and "mixed"
//   says whether there was more than one.
// - Encoding the decoded text in the style found gives back the very same
//   bytes when the file did not mix styles; when it did, it gives the bytes
//   with every line end written in that style.
// And for any text (the input read as 16-bit units):
// - Encoding fails exactly when a character beyond Latin-1 (other than a
//   line separator) is there, and names the first one; otherwise decoding
//   the bytes gives the text back, line separators as "\n" (for a text
//   without CR, which the window never holds).
#include "FuzzSupport.h"
#include "core/LevelSetText.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <string>

using namespace vantrel;

namespace {

// The bytes with every line end written as `style`, by the simplest reading.
QByteArray Normalized(const QByteArray& bytes, LineEnd style) {
    const QByteArray end = style == LineEnd::CrLf ? "\r\n" : style == LineEnd::Lf ? "\n" : "\r";
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += end;
            ++i;
        } else if (bytes[i] == '\r' || bytes[i] == '\n') {
            out += end;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

void CheckBytes(const QByteArray& bytes) {
    LineEnds ends;
    const QString text = DecodeLevelSet(bytes, &ends);
    qsizetype crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++crlf, ++i;
        else if (bytes[i] == '\r')
            ++cr;
        else if (bytes[i] == '\n')
            ++lf;
    }
    FUZZ_CHECK(text.size() == bytes.size() - crlf, "decoding is not one character per byte");
    FUZZ_CHECK(text.count(QLatin1Char('\n')) == crlf + lf + cr, "decoding loses or adds line ends");
    FUZZ_CHECK(!text.contains(QLatin1Char('\r')), "a CR is left in the text");
    FUZZ_CHECK(ends.mixed == ((crlf > 0) + (lf > 0) + (cr > 0) > 1), "\"mixed\" is wrong");
    const qsizetype mine = ends.style == LineEnd::CrLf ? crlf : ends.style == LineEnd::Lf ? lf : cr;
    FUZZ_CHECK(mine >= crlf && mine >= lf && mine >= cr, "the style found is not the most frequent");

    QByteArray again;
    qsizetype bad = -1;
    FUZZ_CHECK(EncodeLevelSet(text, ends.style, &again, &bad), "a decoded text cannot be encoded");
    if (!ends.mixed)
        FUZZ_CHECK(again == bytes, "decode and encode change the bytes " + fuzz::Shown(bytes.toStdString()));
    else
        FUZZ_CHECK(again == Normalized(bytes, ends.style), "a mixed file is not written in one style");
}

void CheckText(const QString& text) {
    for (LineEnd style : {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr}) {
        QByteArray bytes = "stale";
        qsizetype bad = -1;
        const bool ok = EncodeLevelSet(text, style, &bytes, &bad);
        qsizetype first = -1;
        for (qsizetype i = 0; i < text.size() && first < 0; ++i) {
            const char16_t c = text[i].unicode();
            if (c > 0xFF && c != QChar::ParagraphSeparator && c != QChar::LineSeparator) first = i;
        }
        FUZZ_CHECK(ok == (first < 0), "encoding fails or succeeds wrongly");
        if (!ok) {
            FUZZ_CHECK(bad == first && bytes.isEmpty(), "a failed encoding names another place or keeps bytes");
            continue;
        }
        if (text.contains(QLatin1Char('\r'))) continue;
        QString expected = text;
        expected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        FUZZ_CHECK(DecodeLevelSet(bytes) == expected, "an encoded text decodes as another");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckBytes(bytes);
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    CheckText(QString::fromStdU16String(units));
    return 0;
}
