#pragma once
// The colours the editor draws beyond what the widgets draw themselves: the
// level-set text's syntax colours, the bands under the current and the
// marked line, the picture cells (in the text and in the sprite editor),
// the line numbers, a failed search.
//
// Every one comes from the palette in use: a role of it, a blend of two, or
// one of our hues (an amber, a red; no palette role carries them) blended
// into its base or made darker or lighter until it reads on it. So a light
// and a dark palette each get colours of their own lightness, and text keeps
// a contrast of at least 4.5:1 (the WCAG's AA level) against whatever it
// stands on. On the default light palette the colours are the ones the
// editor always had, darkened only where that contrast was missing.
#include <QColor>
#include <QPalette>

#include <initializer_list>

namespace vantrel::colours {

// The contrast text needs against its background (WCAG 2, level AA).
inline constexpr double kTextContrast = 4.5;
// The contrast a mark that is no text needs (WCAG 2.1, non-text contrast).
inline constexpr double kMarkContrast = 3.0;

// The relative luminance of a colour (WCAG 2), 0 for black to 1 for white.
double Luminance(const QColor& colour);
// The contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b);
// `from` moved towards `to` by `amount` (0 keeps `from`, 1 gives `to`).
QColor Blend(const QColor& from, const QColor& to, double amount);
// Whether the palette's text stands on a dark base.
bool IsDark(const QPalette& palette);
// `wanted`, made darker (on light backgrounds) or lighter (on dark ones)
// just as far as it takes to reach `ratio` against every one of
// `backgrounds`, which are all light or all dark.
QColor Readable(const QColor& wanted, std::initializer_list<QColor> backgrounds, double ratio = kTextContrast);

// The editor's colours for one palette.
struct Scheme {
    QColor base; // the text's background
    QColor text;

    // The bands under a line of the text: the line the cursor is on, and
    // the line a message of the build kit led to (an error's; a warning's
    // is amber).
    QColor currentLine;
    QColor markedLine;
    QColor warningLine;

    // The syntax colours, readable on the base and on both bands.
    QColor comment;
    QColor label;
    QColor directive;
    QColor number;
    QColor string;

    // A picture's cells: the 1s (ink) and the 0s, as backgrounds of their
    // digits in the text and as the sprite editor's cells; the digits on
    // them; an empty sprite editor's cells; the lines between cells and the
    // stronger one between a boss's two halves.
    QColor cellOn;
    QColor cellOnText;
    QColor cellOff;
    QColor cellOffText;
    QColor cellEmpty;
    QColor gridLine;
    QColor halvesLine;

    // Something wrong: the hatching of a row that is no picture row, the
    // dot by a marked line's number (a mark); the fill of a failed search's
    // box and of a broken row (as the marked line's band).
    QColor error;
    QColor errorFill;

    // The line numbers: the gutter, the line at its edge, the numbers, and
    // the current line's number.
    QColor gutter;
    QColor gutterLine;
    QColor lineNumber;
    QColor currentLineNumber;

    // Marks beside plain text (the outline's kind of entry): a neutral one.
    QColor neutralMark;

    static Scheme For(const QPalette& palette);
};

} // namespace vantrel::colours
