// The workbench's readers, without a window: the picture finder and the
// outline on wizard output, hand-written blocks and broken rows; the outline
// kept up to date through edits, always equal to a fresh reading; the kit's
// messages; the recent-file list's rules; the sprite tools.
#include "WorkbenchFixtures.h"

#include "core/LevelSetText.h"
#include "core/modWizard.h"
#include "workbench/DiagnosticsPanel.h"
#include "workbench/LevelSetOutline.h"
#include "workbench/LevelSetScan.h"
#include "workbench/RecentFiles.h"
#include "workbench/SpriteEditor.h"

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using vantrel::OutlineEntry;
using vantrel::OutlineKind;

// Needed so SpriteTool can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(vantrel::SpriteTool)

namespace {

using fixtures::kEnemy;
using fixtures::kLeft;
using fixtures::kRight;
using fixtures::Rows;

// Has the wizard's writers write a level set of that many levels into the folder, and returns its
// lines.
QStringList WizardLines(const QString& folder, int levels) {
    return fixtures::WriteWizardLevelSet(folder + "/temp.crv", levels);
}

// Each of the picture's rows as eight binary digits, zero-padded on the left, or "invalid"; for
// example bits 24 give "11000" and then "00011000". The rows are read from the size line onward.
QStringList Digits(const QStringList& lines, const OutlineEntry& picture) {
    QStringList rows;
    for (const vantrel::PictureRow& r : vantrel::PictureRows(lines, picture.sizeLine))
        rows << (r.valid ? QString::number(r.bits, 2).rightJustified(8, '0') : QString("invalid"));
    return rows;
}

// The layout is parented to the document and so is deleted with it, and the text is laid out as a
// plain text editor lays it out.
std::unique_ptr<QTextDocument> Document(const QString& text) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
    doc->setPlainText(text);
    return doc;
}

// One string per text block, which is what ScanOutline reads for a fresh reading to compare with.
QStringList LinesOf(const QTextDocument& doc) {
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

// Flattens entries to "line:kind:name:sizeLine" joined by blanks, so two outlines compare as one
// string and a mismatch prints readably.
QString Describe(const std::vector<OutlineEntry>& entries) {
    QStringList out;
    for (const OutlineEntry& e : entries)
        out << QString("%1:%2:%3:%4").arg(e.line).arg(int(e.kind)).arg(e.name).arg(e.sizeLine);
    return out.join(' ');
}

} // namespace

class WorkbenchScan : public QObject {
    Q_OBJECT

private slots:
    // Four wizard levels give exactly three pictures, in the order enemy, left boss, right boss,
    // each label directly above its "8,8" size line.
    void picturesOfTheWizardsOutput() {
        QTemporaryDir dir;
        const QStringList lines = WizardLines(dir.path(), 4);
        const auto pictures = vantrel::FindPictures(lines);
        QCOMPARE(pictures.size(), size_t(3));
        const char* names[] = {"img_enemy_1", "bossl", "bossr"};
        const char* const* images[] = {kEnemy, kLeft, kRight};
        for (int i = 0; i < 3; ++i) {
            const OutlineEntry& p = pictures[i];
            QCOMPARE(p.name, QString(names[i]));
            QCOMPARE(lines[p.line], QString(names[i]) + ":");
            QCOMPARE(p.sizeLine, p.line + 1);
            QCOMPARE(lines[p.sizeLine], QString("    .db    8,8"));
            QCOMPARE(Digits(lines, p), Rows(images[i]));
            // The digits' column: after "    .db    %".
            QCOMPARE(vantrel::PictureRows(lines, p.sizeLine)[0].digits, 12);
        }
    }

    // The same eight rows, written with blanks, tabs, ".DB" in upper case and a trailing comment.
    // A label three lines above its size line is still taken; one five lines above is not, and the
    // picture has no name.
    void picturesWrittenByHand_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name"); // "" for an unnamed picture
        QTest::addColumn<int>("sizeLine");
        QTest::addColumn<QStringList>("rows");
        const QString rows =
            "  .db %00011000\n\t.DB\t%00111100 ; row 2\n .db %01111110\n .db %11011011\n"
            " .db %11111111\n .db %00100100\n .db %01011010\n .db %10100101\n";
        const QStringList enemy = Rows(kEnemy);
        QTest::newRow("label on the size line") << "ship: .db 8,8\n" + rows << "ship" << 0 << enemy;
        QTest::newRow("label without colon, blanks in the size") << "ship .DB 8 , 8\n" + rows << "ship" << 0 << enemy;
        QTest::newRow("label above, a comment between")
            << "ship:\n; the player's ship\n\n    .db 8,8\n" + rows << "ship" << 3 << enemy;
        QTest::newRow("no label") << ";an image\n    .db 8,8 ; size\n" + rows << "" << 1 << enemy;
        QTest::newRow("label too far above") << "ship:\n;\n;\n;\n;\n    .db 8,8\n" + rows << "" << 5 << enemy;
    }
    // Splitting on '\n' leaves an empty last line after the final newline, which must not count as
    // a row.
    void picturesWrittenByHand() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, sizeLine);
        QFETCH(QStringList, rows);
        const QStringList lines = text.split('\n');
        const auto pictures = vantrel::FindPictures(lines);
        QCOMPARE(pictures.size(), size_t(1));
        QCOMPARE(pictures[0].name, name);
        QCOMPARE(pictures[0].sizeLine, sizeLine);
        QCOMPARE(Digits(lines, pictures[0]), rows);
    }

    // Each row breaks one rule: exactly eight digits, only 0 and 1, a leading "%", one byte per
    // line, and ".db" rather than ".dw".
    void brokenRowsAreInvalid_data() {
        QTest::addColumn<QString>("row3"); // the third row's line
        QTest::newRow("seven digits") << "    .db    %0001100";
        QTest::newRow("nine digits") << "    .db    %000110000";
        QTest::newRow("a 2") << "    .db    %00021000";
        QTest::newRow("no %") << "    .db    00011000";
        QTest::newRow("a blank line") << "";
        QTest::newRow("two bytes") << "    .db    %00011000,%00011000";
        QTest::newRow("a word") << "    .dw    %00011000";
    }
    void brokenRowsAreInvalid() {
        QFETCH(QString, row3);
        QStringList lines{"img:", "    .db    8,8"};
        // Only the third row (index 2) is replaced; the other seven are the enemy's rows.
        for (int r = 0; r < 8; ++r) lines << (r == 2 ? row3 : QString("    .db    %") + kEnemy[r]);
        const auto pictures = vantrel::FindPictures(lines);
        QCOMPARE(pictures.size(), size_t(1));
        QStringList expected = Rows(kEnemy);
        // A broken row makes only that row invalid; the picture is still found with its other rows
        // intact.
        expected[2] = "invalid";
        QCOMPARE(Digits(lines, pictures[0]), expected);
    }

    // A size line makes a picture only when a row of binary digits follows it, and only for 8,8.
    void sizeLinesThatAreNoPictures() {
        // No row of binary digits after it: data that happens to be 8,8.
        QVERIFY(vantrel::FindPictures({"pos: .db 8,8", "    .db 3", "    .db 4"}).empty());
        QVERIFY(vantrel::FindPictures({"pos: .db 8,9", "    .db %00000000"}).empty());
        // At the end of the file: the rows that are not there are invalid.
        const QStringList cut{"img:", "    .db    8,8", "    .db    %11111111", "    .db    %00000001"};
        const auto pictures = vantrel::FindPictures(cut);
        QCOMPARE(pictures.size(), size_t(1));
        QCOMPARE(Digits(cut, pictures[0]), QStringList({"11111111", "00000001", "invalid", "invalid", "invalid",
                                                        "invalid", "invalid", "invalid"}));
    }

    // Entries in text order. The level table entry points at its first ".dw lev1" line, which lies
    // two lines under the padded level name.
    void outlineOfTheWizardsOutput() {
        QTemporaryDir dir;
        const QStringList lines = WizardLines(dir.path(), 4);
        const auto entries = vantrel::ScanOutline(lines);
        QStringList got;
        for (const OutlineEntry& e : entries) got << vantrel::KindName(e.kind) + " " + vantrel::DisplayName(e);
        QCOMPARE(got, QStringList({"Level table Level table", "Level lev1", "Level lev2", "Level lev3", "Level lev4",
                                   "Label _shop", "Label _game_finished", "Boss boss_data", "Picture img_enemy_1",
                                   "Picture bossl", "Picture bossr"}));
        QCOMPARE(lines[entries[0].line], QString("    .dw    lev1"));
        QCOMPARE(lines[entries[0].line - 2], QString("    .db \"ABC     \""));
        // Each entry's line lies strictly below the one before, so no line gives two entries.
        for (size_t i = 1; i < entries.size(); ++i) QVERIFY(entries[i - 1].line < entries[i].line);
    }

    // The outline follows the document's changes itself; Complete() makes it finish reading before
    // the first comparison.
    void outlineFollowsEditsAsAFreshReadingWould() {
        // Random edits of every kind; after each the outline kept up to date
        // must equal a fresh reading of the whole text.
        QTemporaryDir dir;
        const QStringList lines = WizardLines(dir.path(), 9);
        auto doc = Document(lines.join('\n'));
        vantrel::LevelSetOutline outline(doc.get());
        outline.Complete();
        QCOMPARE(Describe(outline.Entries()), Describe(vantrel::ScanOutline(LinesOf(*doc))));
        // Fragments that make or break labels, size lines, picture rows and level table lines,
        // including ones that only half match.
        const QStringList pieces = {
            "x", "\n",  "bossl:\n", "    .db    8,8\n",  "    .db    %01010101",  ";", "lev99:", "\n\n\n",
            "%", "8,8", "img:\n",   "    .dw    lev1\n", "    .db \"NAME    \"\n"};
        // A fixed seed, so a failing step comes back at the same place on every run.
        QRandomGenerator random(20240515);
        for (int step = 0; step < 400; ++step) {
            QTextCursor c(doc.get());
            // characterCount() counts the closing paragraph separator, so length is the last
            // cursor position and bounded(length + 1) picks 0 to length.
            const int length = doc->characterCount() - 1;
            c.setPosition(int(random.bounded(length + 1)));
            // 0 inserts a fragment, 1 deletes up to 39 characters, 2 undoes; without undo, kind 2
            // falls through to rewriting a whole line.
            const int kind = int(random.bounded(4));
            if (kind == 0) {
                c.insertText(pieces[int(random.bounded(int(pieces.size())))]);
            } else if (kind == 1) {
                // std::min keeps the selection's end inside the text.
                c.setPosition(std::min(length, c.position() + int(random.bounded(40))), QTextCursor::KeepAnchor);
                c.removeSelectedText();
            } else if (kind == 2 && doc->isUndoAvailable()) {
                doc->undo();
            } else {
                // A picture row rewritten in place, as the sprite editor does.
                c.movePosition(QTextCursor::StartOfBlock);
                c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                c.insertText("    .db    %" + QString::number(random.bounded(256), 2).rightJustified(8, '0'));
            }
            const QString expected = Describe(vantrel::ScanOutline(LinesOf(*doc)));
            QVERIFY2(
                Describe(outline.Entries()) == expected,
                qPrintable(
                    QString("step %1:\n  kept  %2\n  fresh %3").arg(step).arg(Describe(outline.Entries()), expected)));
            // The rows the outline shows as a model must match its entries one for one.
            QCOMPARE(outline.rowCount(), int(outline.Entries().size()));
        }
    }

    // Each step replaces a random line, inserts a new line before it, or removes it together with
    // its line break.
    void outlineFollowsLineEditsInDenseText() {
        // Lines whose meaning hangs on lines up to twelve away (a label, its
        // size line, a last row that alone makes it a picture), replaced,
        // added and taken away at random.
        const QStringList vocabulary = {"a:", "b: .db 8,8", "    .db 8,8", "    .db %00000000", "    .db 1",
                                        "",   ";c",         "    .dw x",   "    .db \"N\"",     "lev3:"};
        QRandomGenerator random(7);
        QStringList start;
        for (int i = 0; i < 60; ++i) start << vocabulary[int(random.bounded(int(vocabulary.size())))];
        auto doc = Document(start.join('\n'));
        vantrel::LevelSetOutline outline(doc.get());
        for (int step = 0; step < 1500; ++step) {
            // blockCount() is at least one, so the block picked always exists.
            const QTextBlock block = doc->findBlockByNumber(int(random.bounded(doc->blockCount())));
            QTextCursor c(block);
            const QString line = vocabulary[int(random.bounded(int(vocabulary.size())))];
            switch (random.bounded(3)) {
            case 0:
                c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                c.insertText(line);
                break;
            case 1: c.insertText(line + "\n"); break;
            default: c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor); c.removeSelectedText();
            }
            const QString expected = Describe(vantrel::ScanOutline(LinesOf(*doc)));
            QVERIFY2(
                Describe(outline.Entries()) == expected,
                qPrintable(
                    QString("step %1:\n  kept  %2\n  fresh %3").arg(step).arg(Describe(outline.Entries()), expected)));
        }
    }

    // With 1200 levels the text spans more than two pieces. It is set after the outline exists, so
    // the outline must read it as a change, in pieces, while the event loop runs.
    void aLargeTextIsReadInPieces() {
        QTemporaryDir dir;
        const QStringList lines = WizardLines(dir.path(), 1200);
        QVERIFY(lines.size() > 2 * vantrel::LevelSetOutline::kPieceLines);
        auto doc = Document(QString());
        vantrel::LevelSetOutline outline(doc.get());
        doc->setPlainText(lines.join('\n'));
        // The first screen is painted before the outline is complete ...
        QVERIFY(!outline.IsComplete());
        // ... but a picture asked for is found at once, wherever it is.
        const int enemy = int(lines.indexOf("img_enemy_1:"));
        // enemy + 5 is the fourth row: label, size line, then rows from enemy + 2.
        const OutlineEntry* p = outline.PictureAt(enemy + 5);
        QVERIFY(p);
        QCOMPARE(p->name, QString("img_enemy_1"));
        // QTRY keeps the event loop running, which lets the remaining pieces be read, for up to a
        // minute.
        QTRY_VERIFY_WITH_TIMEOUT(outline.IsComplete(), 60000);
        QCOMPARE(Describe(outline.Entries()), Describe(vantrel::ScanOutline(lines)));
        // Typing while it is still being read keeps it right.
        doc->setPlainText(lines.join('\n'));
        QTextCursor c(doc->findBlockByNumber(20));
        c.insertText("lev0:\n");
        c.setPosition(doc->findBlockByNumber(enemy).position());
        c.insertText("\n\n");
        QTRY_VERIFY_WITH_TIMEOUT(outline.IsComplete(), 60000);
        QCOMPARE(Describe(outline.Entries()), Describe(vantrel::ScanOutline(LinesOf(*doc))));
    }

    // Three rows are changed in one edit block and then undone and redone; the digits alone never
    // change the outline, so it must equal the first reading throughout.
    void outlineThroughUndoAndRedoOfEditBlocks() {
        // As the sprite editor changes rows: several rows in one edit block,
        // then undone and redone.
        QStringList lines{"x", "img:", "    .db 8,8"};
        for (int i = 0; i < 8; ++i) lines << "    .db %00011000";
        lines << "end";
        auto doc = Document(lines.join('\n'));
        vantrel::LevelSetOutline outline(doc.get());
        const QString fresh = Describe(vantrel::ScanOutline(lines));
        QTextCursor c(doc.get());
        c.beginEditBlock();
        for (int line : {4, 6, 10}) {
            const QTextBlock b = doc->findBlockByNumber(line);
            // "    .db %" takes 9 characters, so positions 9 to 17 cover exactly the eight digits.
            c.setPosition(b.position() + 9);
            c.setPosition(b.position() + 17, QTextCursor::KeepAnchor);
            c.insertText("11111111");
        }
        c.endEditBlock();
        QCOMPARE(Describe(outline.Entries()), fresh);
        doc->undo();
        QCOMPARE(LinesOf(*doc), lines);
        QCOMPARE(Describe(outline.Entries()), fresh);
        QVERIFY(outline.PictureAt(5));
        doc->redo();
        QCOMPARE(Describe(outline.Entries()), fresh);
        QVERIFY(outline.PictureAt(5));
    }

    void pictureUnderALine() {
        const QStringList lines{"a:",
                                "b:",
                                "    .db 8,8",
                                "    .db %00000000",
                                "c: .db %00000000",
                                "    .db %00000000",
                                "    .db %00000000",
                                "    .db %00000000",
                                "    .db %00000000",
                                "    .db %00000000",
                                "    .db %00000000",
                                "    .db 1"};
        auto doc = Document(lines.join('\n'));
        vantrel::LevelSetOutline outline(doc.get());
        QVERIFY(!outline.PictureAt(0));
        for (int line = 1; line <= 10; ++line) {
            const OutlineEntry* p = outline.PictureAt(line);
            QVERIFY2(p && p->name == "b", qPrintable(QString::number(line)));
        }
        QVERIFY(!outline.PictureAt(11));
        QCOMPARE(outline.PictureNamed("b")->sizeLine, 2);
        QVERIFY(!outline.PictureNamed("a"));
    }

    void kitMessages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // file|line|message per message, ";" between
        QTest::newRow("a typo") << "TYPO    .crv:16: unknown pattern `ZigZg' (the patterns are Circle, ...)"
                                << "TYPO    .crv|16|unknown pattern `ZigZg' (the patterns are Circle, ...)";
        QTest::newRow("the compile window's report")
            << "Missing: TI-83 Plus, TI-83, TI-86, TI-85, TI-82.\n\nA.crv:3: junk at end of line\r\n"
               "A.crv:12: undefined symbol `foo'\nA.crv: cannot make a calculator name\nTI-83: ABC.83p could not be "
               "copied"
            << "A.crv|3|junk at end of line;A.crv|12|undefined symbol `foo'";
        QTest::newRow("a colon and a number in the message") << "x.crv:7: expected 1:2: here"
                                                             << "x.crv|7|expected 1:2: here";
        QTest::newRow("an included file") << "Patterns.inc:4: bad"
                                          << "Patterns.inc|4|bad";
        QTest::newRow("line 0 is no line") << "x.crv:0: whole file"
                                           << "";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void kitMessages() {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QStringList got;
        for (const vantrel::Diagnostic& d : vantrel::ParseKitMessages(text))
            got << QString("%1|%2|%3").arg(d.file).arg(d.line).arg(d.message);
        QCOMPARE(got.join(';'), parsed);
    }

    // Keeps six, newest first; a path added again moves to the top once, "sub/../" is resolved
    // before comparing, and Remove answers whether the path was there.
    void recentFileRules() {
        QTemporaryDir dir;
        auto path = [&](int i) { return dir.filePath(QString("s%1.crv").arg(i)); };
        vantrel::RecentFiles recent;
        for (int i = 1; i <= 7; ++i) recent.Add(path(i));
        // The last six, newest first.
        QCOMPARE(recent.Paths(), QStringList({path(7), path(6), path(5), path(4), path(3), path(2)}));
        // Opened again: to the top, once.
        recent.Add(path(4));
        QCOMPARE(recent.Paths(), QStringList({path(4), path(7), path(6), path(5), path(3), path(2)}));
        recent.Add(dir.path() + "/sub/../s5.crv");
        QCOMPARE(recent.Paths().first(), path(5));
        QCOMPARE(recent.Paths().count(path(5)), 1);
        QVERIFY(recent.Remove(path(6)));
        QVERIFY(!recent.Remove(path(6)));
        QCOMPARE(recent.Paths().size(), 5);
        // As stored: relative paths, repeats and more than six are dropped.
        recent.SetPaths({"rel.crv", path(1), path(1), path(2), "", path(3), path(4), path(5), path(6), path(7)});
        QCOMPARE(recent.Paths(), QStringList({path(1), path(2), path(3), path(4), path(5), path(6)}));
        // Index 0 shows as "&1", and each "&" in the name and folder is doubled so the menu shows
        // it instead of taking it as a shortcut.
        QCOMPARE(vantrel::RecentFiles::MenuText(0, "/tmp/R&D/A&B.crv"), QString("&1 A&&B.crv    /tmp/R&&D"));
    }

    // Shifts drop what passes the edge: shift left turns 11000000 into 10000000, shift right
    // clears 00000001, and shift up loses the first row.
    void spriteTools_data() {
        QTest::addColumn<vantrel::SpriteTool>("tool");
        QTest::addColumn<QStringList>("after");
        // Before: the first row 11000000, the second 00000001, the rest clear.
        QStringList clear(8, "00000000");
        auto rows = [&](std::initializer_list<std::pair<int, const char*>> set) {
            QStringList r = clear;
            for (auto [i, s] : set) r[i] = s;
            return r;
        };
        using T = vantrel::SpriteTool;
        QTest::newRow("clear") << T::Clear << clear;
        QTest::newRow("fill") << T::Fill << QStringList(8, "11111111");
        QTest::newRow("invert") << T::Invert
                                << QStringList({"00111111", "11111110", "11111111", "11111111", "11111111", "11111111",
                                                "11111111", "11111111"});
        QTest::newRow("flip horizontally") << T::FlipHorizontal << rows({{0, "00000011"}, {1, "10000000"}});
        QTest::newRow("flip vertically") << T::FlipVertical << rows({{7, "11000000"}, {6, "00000001"}});
        QTest::newRow("shift left") << T::ShiftLeft << rows({{0, "10000000"}, {1, "00000010"}});
        QTest::newRow("shift right") << T::ShiftRight << rows({{0, "01100000"}, {1, "00000000"}});
        QTest::newRow("shift up") << T::ShiftUp << rows({{0, "00000001"}});
        QTest::newRow("shift down") << T::ShiftDown << rows({{1, "11000000"}, {2, "00000001"}});
    }
    void spriteTools() {
        QFETCH(vantrel::SpriteTool, tool);
        QFETCH(QStringList, after);
        // The rest of the rows start clear, and the results come back eight digits wide, as the
        // expected rows show.
        vantrel::SpriteBits bits;
        bits.rows[0] = 0b11000000;
        bits.rows[1] = 0b00000001;
        const vantrel::SpriteBits out = vantrel::ApplyTool(bits, tool);
        QStringList got;
        for (quint16 r : out.rows) got << QString::number(r, 2).rightJustified(8, '0');
        QCOMPARE(got, after);
    }

    // 16 columns: shifting right moves bit 8 to bit 7, across the middle; flipping maps column 7
    // to column 8, which is bit 8 to bit 7 too; fill sets all sixteen bits.
    void spriteToolsOnBothHalves() {
        // 16 columns: shifting moves a cell across the middle, flipping
        // swaps the halves.
        vantrel::SpriteBits bits;
        bits.columns = 16;
        bits.rows[0] = 0b0000000100000000; // the left half's last column
        QCOMPARE(vantrel::ApplyTool(bits, vantrel::SpriteTool::ShiftRight).rows[0], quint16(0b0000000010000000));
        QCOMPARE(vantrel::ApplyTool(bits, vantrel::SpriteTool::FlipHorizontal).rows[0], quint16(0b0000000010000000));
        QCOMPARE(vantrel::ApplyTool(bits, vantrel::SpriteTool::Fill).rows[3], quint16(0xFFFF));
        // Columns count from the left, so column 7 of 16 is bit 15 - 7 = 8, the one set above.
        QVERIFY(bits.Cell(0, 7));
        QVERIFY(!bits.Cell(0, 8));
    }
};

QTEST_MAIN(WorkbenchScan)
#include "workbench_scan_test.moc"
