// The editor's own colours under the default palette and a dark one: every
// syntax colour, the picture cells' digits and the line numbers keep a
// contrast of at least 4.5:1 (WCAG AA) against what they stand on, the text
// on the base and on the bands under the current and the marked line; the
// default palette keeps the colours the editor always had where they read;
// and a new palette colours an open level set anew.
#include "TestPalettes.h"
#include "TestSupport.h"

#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "levelset/LevelSetHighlighter.h"
#include "levelset/frmLevelSet.h"
#include "ui/EditorColours.h"
#include "ui/FilePrompt.h"
#include "ui/twips.h"
#include "workbench/LineNumberGutter.h"
#include "workbench/Workbench.h"

#include <QApplication>
#include <QPainter>
#include <QTextBlock>
#include <QtTest>
#include <memory>

using namespace vantrel::colours;
using vantrel::LevelSetHighlighter;
using vantrel::Token;

namespace {

struct Named {
    const char* name;
    QPalette palette;
};

} // namespace

class PaletteColours : public QObject {
    Q_OBJECT

private slots:
    void ratios_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("default") << QApplication::palette();
        QTest::newRow("dark") << DarkPalette();
        QTest::newRow("black") << BlackPalette();
    }

    // Every format of the text, on everything it stands on; printed, so a
    // run shows the figures.
    void ratios() {
        QFETCH(QPalette, palette);
        const Scheme s = Scheme::For(palette);
        struct Background {
            const char* name;
            QColor colour;
        };
        const Background onText[] = {{"base", s.base},
                                     {"current line", s.currentLine},
                                     {"marked line", s.markedLine},
                                     {"a warning's marked line", s.warningLine}};
        const struct {
            Token token;
            const char* name;
        } tokens[] = {{Token::Comment, "comment"},
                      {Token::Label, "label"},
                      {Token::Directive, "directive"},
                      {Token::Number, "number"},
                      {Token::String, "string"}};
        QStringList lines;
        double worst = 21;
        auto check = [&](const QString& what, const QColor& fg, const QColor& bg) {
            const double ratio = Contrast(fg, bg);
            worst = std::min(worst, ratio);
            lines << QStringLiteral("%1 %2 on %3: %4").arg(what, fg.name(), bg.name()).arg(ratio, 0, 'f', 2);
            QVERIFY2(ratio >= kTextContrast, qPrintable(lines.last()));
        };
        for (const auto& t : tokens) {
            const QTextCharFormat f = LevelSetHighlighter::Format(t.token, s);
            QVERIFY(!f.hasProperty(QTextFormat::BackgroundBrush)); // the band shows through
            for (const Background& b : onText)
                check(QStringLiteral("%1 on the %2:").arg(QLatin1String(t.name), QLatin1String(b.name)),
                      f.foreground().color(), b.colour);
        }
        // Plain text (the palette's own) on the bands.
        for (const Background& b : onText)
            check(QStringLiteral("plain text on the %1:").arg(QLatin1String(b.name)), s.text, b.colour);
        // A picture row's digits on their cells, wherever the line is.
        for (Token cell : {Token::PixelOn, Token::PixelOff}) {
            const QTextCharFormat f = LevelSetHighlighter::Format(cell, s);
            check(cell == Token::PixelOn ? QStringLiteral("a 1 on its cell:") : QStringLiteral("a 0 on its cell:"),
                  f.foreground().color(), f.background().color());
        }
        check(QStringLiteral("a line number:"), s.lineNumber, s.gutter);
        check(QStringLiteral("the current line's number:"), s.currentLineNumber, s.gutter);
        // Marks that are no text need 3:1: the error dot and hatching, the
        // ink cells against the paper cells.
        QVERIFY(Contrast(s.error, s.base) >= kMarkContrast);
        QVERIFY(Contrast(s.error, s.markedLine) >= kMarkContrast);
        QVERIFY(Contrast(s.cellOn, s.cellOff) >= kMarkContrast);
        qInfo().noquote() << QStringLiteral("%1 palette, worst %2:\n  ")
                                     .arg(QLatin1String(QTest::currentDataTag()))
                                     .arg(worst, 0, 'f', 2) +
                                 lines.join(QStringLiteral("\n  "));
    }

    void theDefaultPaletteKeepsTheClassicColours() {
        // Where the editor's colours always read, they stay as they were.
        const Scheme s = Scheme::For(QApplication::palette());
        QCOMPARE(s.base, QColor(Qt::white));
        QCOMPARE(s.currentLine, QColor(0xFF, 0xF7, 0xD6));
        QCOMPARE(s.markedLine, QColor(0xF8, 0xD0, 0xCC));
        QCOMPARE(s.label, QColor(0xA3, 0x15, 0x15));
        QCOMPARE(s.directive, QColor(0x00, 0x00, 0xC0));
        QCOMPARE(s.cellOn, QColor(0x30, 0x30, 0x30));
        QCOMPARE(s.cellOnText, QColor(Qt::white));
        QCOMPARE(s.cellOff, QColor(0xEC, 0xEC, 0xEC));
        QCOMPARE(s.cellEmpty, QColor(0xF6, 0xF6, 0xF6));
        QCOMPARE(s.gridLine, QColor(0xBD, 0xBD, 0xBD));
        QCOMPARE(s.gutter, QColor(0xF2, 0xF2, 0xF2));
        QCOMPARE(s.gutterLine, QColor(0xD8, 0xD8, 0xD8));
        QCOMPARE(s.error, QColor(0xC0, 0x30, 0x20));
        // The others only as much darker as it takes to read on the bands.
        for (auto [now, was] : {std::pair{s.comment, QColor(0x00, 0x80, 0x00)},
                                {s.number, QColor(0x09, 0x86, 0x58)},
                                {s.string, QColor(0xA0, 0x52, 0x2D)}}) {
            QVERIFY(Luminance(now) < Luminance(was));
            QVERIFY(Contrast(now, s.markedLine) < kTextContrast + 0.2);
        }
    }

    void darkPalettesGetDarkColours() {
        for (const Named& n : {Named{"dark", DarkPalette()}, Named{"black", BlackPalette()}}) {
            const Scheme s = Scheme::For(n.palette);
            QVERIFY2(IsDark(n.palette), n.name);
            // Bands and cells of the palette's own lightness: nothing glares.
            for (const QColor& c : {s.currentLine, s.markedLine, s.cellOff, s.cellEmpty, s.gutter})
                QVERIFY2(Luminance(c) < 0.2, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(n.name), c.name())));
            // The ink is the text's side: light cells on a dark palette.
            QVERIFY(Luminance(s.cellOn) > Luminance(s.cellOff));
        }
        QVERIFY(!IsDark(QApplication::palette()));
    }

    void readableMovesOnlyAsFarAsNeeded() {
        // Already readable: unchanged. Not: the nearest step that reads.
        QCOMPARE(Readable(QColor(Qt::black), {QColor(Qt::white)}), QColor(Qt::black));
        const QColor grey(0x99, 0x99, 0x99);
        const QColor onWhite = Readable(grey, {QColor(Qt::white)});
        QVERIFY(Contrast(onWhite, Qt::white) >= kTextContrast);
        QVERIFY(Contrast(Blend(grey, onWhite, 0.9), Qt::white) < kTextContrast + 0.1);
        const QColor onBlack = Readable(QColor(0x30, 0x30, 0x90), {QColor(Qt::black), QColor(0x20, 0x10, 0x10)});
        QVERIFY(Luminance(onBlack) > Luminance(QColor(0x30, 0x30, 0x90)));
        QVERIFY(Contrast(onBlack, Qt::black) >= kTextContrast);
        // The formula's own landmarks.
        QCOMPARE(qRound(Contrast(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(Contrast(QColor(0x76, 0x76, 0x76), Qt::white) * 100), 454);
    }

    void anOpenLevelSetTakesANewPalette() {
        TestRoot root;
        vantrel::FilePromptRecorder dialogs;
        frmMain main;
        main.resize(1000, 700);
        main.show();
        WriteFile(root.Build(QStringLiteral("p.crv")), "; a comment\r\nlabel:  .db 1\r\n    .db %00011000\r\n");
        dialogs.Answer(root.Build(QStringLiteral("p.crv")));
        main.mnuFileOpen->trigger();
        auto* window = modGloabals::LoadedForm<frmLevelSet>();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        vantrel::LevelSetEdit* edit = window->rtfText;
        auto commentColour = [edit] {
            edit->viewport()->repaint();
            const auto formats = edit->document()->firstBlock().layout()->formats();
            return formats.isEmpty() ? QColor() : formats.first().format.foreground().color();
        };
        auto bandColour = [edit] {
            const QImage shot = edit->viewport()->grab().toImage();
            return shot.pixelColor(shot.width() - 3, edit->cursorRect().center().y());
        };
        QCOMPARE(commentColour(), Scheme::For(QApplication::palette()).comment);
        QCOMPARE(bandColour(), Scheme::For(QApplication::palette()).currentLine);

        const QPalette light = QApplication::palette();
        QApplication::setPalette(DarkPalette());
        QTRY_COMPARE(commentColour(), Scheme::For(DarkPalette()).comment);
        QCOMPARE(bandColour(), Scheme::For(DarkPalette()).currentLine);
        QCOMPARE(vantrel::LineNumberGutter::CurrentLineColour(edit->palette()), Scheme::For(DarkPalette()).currentLine);
        // The gutter's numbers are drawn on the dark gutter.
        vantrel::LineNumberGutter* gutter = main.workbench->Gutter();
        QVERIFY(gutter);
        QCOMPARE(gutter->grab().toImage().pixelColor(1, 1), Scheme::For(DarkPalette()).gutter);
        QApplication::setPalette(light);
        QTRY_COMPARE(commentColour(), Scheme::For(light).comment);
    }

    void theAboutBoxSeparatorIsEtchedInThePalette() {
        // The upper line in the palette's shadow, the lower in its light.
        TestRoot root;
        for (const QPalette& palette : {QApplication::palette(), DarkPalette()}) {
            vantrel::frmAbout about;
            about.setPalette(palette);
            about.Form_Load();
            const QImage shot = about.grab().toImage();
            const int x = vantrel::twips::ToPixels(3000);
            QCOMPARE(shot.pixelColor(x, vantrel::twips::ToPixels(2445)).rgb(), palette.color(QPalette::Dark).rgb());
            QCOMPARE(shot.pixelColor(x, vantrel::twips::ToPixels(2460) + 1).rgb(),
                     palette.color(QPalette::Light).rgb());
        }
    }
};

QTEST_MAIN(PaletteColours)
#include "palette_colours_test.moc"
