// Level-set text without a window: bytes to text and back, and the pieces
// the syntax colours pick out of a line.
#include "core/LevelSetText.h"
#include "levelset/LevelSetHighlighter.h"

#include <gtest/gtest.h>

using vantrel::LineEnd;
using vantrel::Token;

TEST(LevelSetText, DecodesEveryLineEndAndTellsTheStyle) {
    // Each case gives the raw bytes, the style the decoder should report and whether it should
    // also report a mix of endings.
    struct Case {
        QByteArray bytes;
        LineEnd style;
        bool mixed;
    };
    // Input with no line end, as the empty case, expects CrLf; one LF against one CRLF still
    // expects CrLf, but two LFs against one CRLF expect Lf, and two CRs against one CRLF expect
    // Cr.
    const Case cases[] = {
        {"a\r\nb\r\n", LineEnd::CrLf, false}, {"a\nb", LineEnd::Lf, false},      {"a\rb\r", LineEnd::Cr, false},
        {"", LineEnd::CrLf, false},           {"a\nb\r\n", LineEnd::CrLf, true}, {"a\r\nb\nc\n", LineEnd::Lf, true},
        {"a\rb\r\nc\r", LineEnd::Cr, true},
    };
    for (const Case& c : cases) {
        vantrel::LineEnds ends;
        const QString text = vantrel::DecodeLevelSet(c.bytes, &ends);
        // No carriage return may survive, whether it came in a CRLF pair or stood alone as a Cr
        // ending.
        EXPECT_FALSE(text.contains(QLatin1Char('\r'))) << c.bytes.constData();
        EXPECT_EQ(ends.style, c.style) << c.bytes.constData();
        EXPECT_EQ(ends.mixed, c.mixed) << c.bytes.constData();
    }
}

TEST(LevelSetText, EveryByteIsOneCharacterBothWays) {
    QByteArray bytes;
    // CR and LF are left out because decoding turns them into line ends, which leaves 254 bytes
    // that must pass through unchanged.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n') bytes += char(b);
    const QString text = vantrel::DecodeLevelSet(bytes);
    ASSERT_EQ(text.size(), bytes.size());
    // Each character's code must equal its byte, so byte 0xE9 decodes to U+00E9 and no byte
    // expands or merges.
    for (qsizetype i = 0; i < text.size(); ++i) EXPECT_EQ(text[i].unicode(), static_cast<unsigned char>(bytes[i]));
    QByteArray back;
    ASSERT_TRUE(vantrel::EncodeLevelSet(text, LineEnd::CrLf, &back));
    EXPECT_EQ(back, bytes);
}

TEST(LevelSetText, EncodesEachSeparatorInTheStyleAndRefusesWideCharacters) {
    // Besides the newline, the paragraph and line separators must each be written as one line end
    // in the chosen style.
    const QString text =
        QStringLiteral("a\nb") + QChar(QChar::ParagraphSeparator) + QStringLiteral("c") + QChar(QChar::LineSeparator);
    QByteArray bytes;
    ASSERT_TRUE(vantrel::EncodeLevelSet(text, LineEnd::CrLf, &bytes));
    EXPECT_EQ(bytes, QByteArray("a\r\nb\r\nc\r\n"));
    ASSERT_TRUE(vantrel::EncodeLevelSet(text, LineEnd::Cr, &bytes));
    EXPECT_EQ(bytes, QByteArray("a\rb\rc\r"));

    qsizetype bad = -1;
    EXPECT_FALSE(vantrel::EncodeLevelSet(QStringLiteral("ab\u20AC"), LineEnd::Lf, &bytes, &bad));
    // The euro sign is the third character, so the first one that does not fit in a byte is
    // reported at index 2.
    EXPECT_EQ(bad, 2);
    // The output is emptied on refusal, although it still held the Cr result from the call above.
    EXPECT_TRUE(bytes.isEmpty());
}

// Spans are start, length and kind, matched exactly and in order, so commas, spaces and operands
// such as ZigZag must produce no span.
TEST(LevelSetHighlighter, PicksOutTheKindsOfALevelSetLine) {
    struct Case {
        const char* line;
        QList<vantrel::TokenSpan> spans;
    };
    // A string span includes both quotes and hides the semicolon inside it; only the eight-digit
    // binary is split into its prefix and one pixel span per digit, while %101 stays a single
    // number.
    const Case cases[] = {
        {";Boss Data", {{0, 10, Token::Comment}}},
        {"boss_data:", {{0, 10, Token::Label}}},
        {"lev3    .db    7", {{0, 4, Token::Label}, {8, 3, Token::Directive}, {15, 1, Token::Number}}},
        {"    .db    10,-2,3 ; c",
         {{4, 3, Token::Directive},
          {11, 2, Token::Number},
          {14, 2, Token::Number},
          {17, 1, Token::Number},
          {19, 3, Token::Comment}}},
        {"    .dw    ZigZag,pattern", {{4, 3, Token::Directive}}},
        {"    .db \"AB;C   \"", {{4, 3, Token::Directive}, {8, 9, Token::String}}},
        {"    .include \"Build\\Patterns.inc\"", {{4, 8, Token::Directive}, {13, 20, Token::String}}},
        {"    .db    $1F,%101", {{4, 3, Token::Directive}, {11, 3, Token::Number}, {15, 4, Token::Number}}},
        {"    .db    %10000001",
         {{4, 3, Token::Directive},
          {11, 1, Token::Number},
          {12, 1, Token::PixelOn},
          {13, 1, Token::PixelOff},
          {14, 1, Token::PixelOff},
          {15, 1, Token::PixelOff},
          {16, 1, Token::PixelOff},
          {17, 1, Token::PixelOff},
          {18, 1, Token::PixelOff},
          {19, 1, Token::PixelOn}}},
        {"", {}},
        {"    ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(vantrel::ScanLine(QString::fromLatin1(c.line)), c.spans) << c.line;
}
