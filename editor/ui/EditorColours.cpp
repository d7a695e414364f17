#include "ui/EditorColours.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::colours {
namespace {

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double WorstContrast(const QColor& colour, std::initializer_list<QColor> backgrounds) {
    double worst = 21.0;
    for (const QColor& b : backgrounds) worst = std::min(worst, Contrast(colour, b));
    return worst;
}

// Our hues, which no palette role carries. Each is blended into the
// palette's base or made readable on it, so it takes the palette's
// lightness; on white they give the colours the editor was drawn with.
const QColor kAmber(0xFF, 0xD7, 0x32);  // the current line's band: #FFF7D6 on white
const QColor kRed(0xE3, 0x43, 0x33);    // the marked line's band: #F8D0CC on white
const QColor kOrange(0xF0, 0x8C, 0x1E); // a warning's marked line: #FCE2C7 on white
const QColor kErrorRed(0xC0, 0x30, 0x20);
const QColor kCommentGreen(0x00, 0x80, 0x00);
const QColor kLabelRed(0xA3, 0x15, 0x15);
const QColor kDirectiveBlue(0x00, 0x00, 0xC0);
const QColor kNumberTeal(0x09, 0x86, 0x58);
const QColor kStringBrown(0xA0, 0x52, 0x2D);

} // namespace

double Luminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Blend(const QColor& from, const QColor& to, double amount) {
    const QColor f = from.toRgb(), t = to.toRgb();
    auto mix = [amount](int a, int b) { return int(std::lround(a + (b - a) * amount)); };
    return QColor(mix(f.red(), t.red()), mix(f.green(), t.green()), mix(f.blue(), t.blue()));
}

bool IsDark(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Base)) < Luminance(palette.color(QPalette::Text));
}

QColor Readable(const QColor& wanted, std::initializer_list<QColor> backgrounds, double ratio) {
    if (WorstContrast(wanted, backgrounds) >= ratio) return wanted;
    // Away from the backgrounds' lightness, in small steps: the first step
    // that reads is the colour nearest the one wanted.
    double light = 0;
    for (const QColor& b : backgrounds) light += Luminance(b);
    const QColor away = light / double(backgrounds.size()) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 1; step <= 100; ++step) {
        const QColor c = Blend(wanted, away, step / 100.0);
        if (WorstContrast(c, backgrounds) >= ratio) return c;
    }
    return away;
}

namespace {

Scheme Compute(const QPalette& palette) {
    Scheme s;
    s.base = palette.color(QPalette::Active, QPalette::Base);
    s.text = palette.color(QPalette::Active, QPalette::Text);

    // On a dark base a lighter tint would leave the syntax colours little
    // room between it and white: the current line's band is fainter there.
    s.currentLine = Blend(s.base, kAmber, IsDark(palette) ? 0.1 : 0.2);
    s.markedLine = Blend(s.base, kRed, 0.25);
    s.warningLine = Blend(s.base, kOrange, IsDark(palette) ? 0.15 : 0.25);
    const auto onText = {s.base, s.currentLine, s.markedLine, s.warningLine};
    s.comment = Readable(kCommentGreen, onText);
    s.label = Readable(kLabelRed, onText);
    s.directive = Readable(kDirectiveBlue, onText);
    s.number = Readable(kNumberTeal, onText);
    s.string = Readable(kStringBrown, onText);

    // Ink is the text's colour, paper the base's: dark cells on a light
    // palette, light ones on a dark palette.
    s.cellOn = Blend(s.text, s.base, 0.19);
    s.cellOnText = Readable(s.base, {s.cellOn});
    s.cellOff = Blend(s.base, s.text, 0.075);
    s.cellOffText = Readable(Blend(s.base, s.text, 0.4), {s.cellOff});
    s.cellEmpty = Blend(s.base, s.text, 0.035);
    s.gridLine = Blend(s.base, s.text, 0.26);
    s.halvesLine = Blend(s.text, s.base, 0.376);

    s.error = Readable(kErrorRed, {s.base, s.markedLine}, kMarkContrast);
    s.errorFill = s.markedLine;

    s.gutter = Blend(s.base, s.text, 0.05);
    s.gutterLine = Blend(s.base, s.text, 0.153);
    s.lineNumber = Readable(Blend(s.base, s.text, 0.435), {s.gutter});
    s.currentLineNumber = Readable(Blend(s.text, s.base, 0.125), {s.gutter});

    s.neutralMark = Readable(Blend(s.base, s.text, 0.5), {s.base});
    return s;
}

} // namespace

Scheme Scheme::For(const QPalette& palette) {
    // Painting asks for the scheme many times a keystroke, and its contrast
    // searches cost far more than the paint itself: the schemes of the last
    // few palettes are kept, keyed by the four colours they follow from.
    struct Entry {
        QColor activeBase, activeText, base, text;
        Scheme scheme;
    };
    thread_local std::vector<Entry> cache;
    const QColor activeBase = palette.color(QPalette::Active, QPalette::Base);
    const QColor activeText = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    for (const Entry& e : cache)
        if (e.activeBase == activeBase && e.activeText == activeText && e.base == base && e.text == text)
            return e.scheme;
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back({activeBase, activeText, base, text, Compute(palette)});
    return cache.back().scheme;
}

} // namespace vantrel::colours
