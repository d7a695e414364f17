// The level-set model following a text document as its header says a panel
// does it: typing, Enter, Backspace over a line end, pastes of many lines,
// a whole new text, undo and redo, and the operations' edits applied to the
// document as one undo step; the model always reads as a fresh one.
#include "LevelSetFixtures.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"
#include "levelset/DocumentModel.h"
#include "levelset/LevelSetDocument.h"

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace vantrel;

namespace {

// A document and the model that follows it.
struct Followed {
    // Holds the document together with the model that the contentsChange handler keeps in step
    // with it.
    QTextDocument doc;
    LevelSetModel model;
    explicit Followed(const QString& text) : model(text) {
        // A layout is set as a plain-text editor would have one. The document becomes its parent
        // and so owns it.
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        doc.setPlainText(text);
        // The removed character count is ignored. Follow gets the first changed block, the last
        // block holding new text and the new block count, and can derive the removed lines from
        // the count.
        QObject::connect(&doc, &QTextDocument::contentsChange, [this](int position, int, int added) {
            const int first = doc.findBlock(position).blockNumber();
            // The position is clamped below characterCount, because position plus added characters
            // can point past the last valid position.
            const int lastNew = doc.findBlock(std::min(position + added, doc.characterCount() - 1)).blockNumber();
            // The reader lambda gives Follow the current text of any line it needs to reread.
            model.Follow(first, lastNew, doc.blockCount(),
                         [this](int line) { return doc.findBlockByNumber(line).text(); });
        });
    }
    // Joins the blocks with the same line break the model uses, so Text() compares directly with
    // model.Text().
    QString Text() const {
        QStringList lines;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) lines << b.text();
        return lines.join(u'\n');
    }
    // Applies edits as one step of the document's undo stack, the last first.
    void Apply(const LineEdits& edits) {
        QTextCursor c(&doc);
        c.beginEditBlock();
        for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
            const int count = doc.blockCount();
            QString with = e->lines.join(u'\n');
            // An edit starting past the last line becomes a line break and its lines appended at
            // the end.
            if (e->first >= count) {
                c.movePosition(QTextCursor::End);
                c.insertText(u'\n' + with);
                continue;
            }
            c.setPosition(doc.findBlockByNumber(e->first).position());
            // A pure insertion goes in before the first block's start with a trailing line break,
            // so the existing line moves down.
            if (e->removed == 0) {
                c.insertText(with + u'\n');
                continue;
            }
            const int end = e->first + e->removed;
            // The selection ends at the start of the block after the removed range, so it includes
            // the last line break. That break is put back unless the edit removes lines and puts
            // none in.
            if (end < count) {
                c.setPosition(doc.findBlockByNumber(end).position(), QTextCursor::KeepAnchor);
                if (!e->lines.isEmpty()) with += u'\n';
            } else {
                c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                if (e->lines.isEmpty() && e->first > 0) { // the line end before goes too
                    c.setPosition(doc.findBlockByNumber(e->first - 1).position() +
                                  doc.findBlockByNumber(e->first - 1).length() - 1);
                    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                }
            }
            c.insertText(with);
        }
        c.endEditBlock();
    }
    // The followed model must match both the document's text and a fresh reading of that text.
    void Check(const char* after) {
        QCOMPARE(model.Text(), Text());
        QVERIFY2(DescribeLevelSet(model) == DescribeLevelSet(LevelSetModel(Text())), after);
    }
};

} // namespace

class LevelSetFollow : public QObject {
    Q_OBJECT

private slots:
    void followsTypingPastesAndUndo() {
        const QString wizard = fixtures::WizardText(fixtures::Custom("12", "7", "3", "ZigZag"));
        Followed f(wizard);
        QTextCursor c(&f.doc);
        // A fixed seed makes the 200 random steps repeatable from run to run.
        QRandomGenerator random(22);
        const QStringList pastes = {"x",
                                    "lev3:    .db    7\n    .db    10,4,3",
                                    "\n",
                                    "; note\n\n",
                                    ";Boss Data\n",
                                    "    .dw    lev13\n    .dw    _shop"};
        for (int step = 0; step < 200; ++step) {
            // Positions run from 0 to characterCount minus 1, each a valid cursor position.
            const int position = int(random.bounded(f.doc.characterCount()));
            c.setPosition(position);
            switch (random.bounded(5)) {
            case 0: c.insertText(QString(QChar(u"abc019 :;,%"[random.bounded(11)]))); break;
            case 1: c.insertText(QStringLiteral("\n")); break;
            case 2: c.deletePreviousChar(); break;
            case 3:
                // The selection end is kept inside the document before the paste replaces it.
                c.setPosition(std::min(position + int(random.bounded(200)), f.doc.characterCount() - 1),
                              QTextCursor::KeepAnchor);
                c.insertText(pastes[int(random.bounded(pastes.size()))]);
                break;
            // Undo or redo may do nothing when its stack is empty; the check after it still runs.
            case 4: random.bounded(2) ? f.doc.undo() : f.doc.redo(); break;
            }
            f.Check(qPrintable(QStringLiteral("step %1").arg(step)));
        }
        // Setting the whole text raises a single change over the entire document, which the model
        // must follow like any other change.
        f.doc.setPlainText(wizard); // File > Open over it
        f.Check("a whole new text");
        c = QTextCursor(&f.doc);
        c.select(QTextCursor::Document);
        // An emptied document still has one empty block, so the model must read a single empty
        // line.
        c.insertText(QString());
        f.Check("everything taken away");
    }

    void operationsAreOneUndoStep() {
        const QString wizard = fixtures::WizardText(fixtures::Custom("9", "7", "3", "ZigZag"));
        Followed f(wizard);
        // Each operation is computed from the model as the previous operations left it, so each
        // relies on the model having followed them.
        const std::vector<std::function<EditResult(const LevelSetModel&)>> operations = {
            [](auto& m) { return LevelEdits::Delete(m, {1}); },
            [](auto& m) {
                return LevelEdits::Append(m, {true, {}, {}});
            },
            [](auto& m) { return LevelEdits::Move(m, 2, 8); },
            [](auto& m) {
                std::vector<int> plain;
                for (const LevelInfo& l : m.Levels())
                    if (!l.boss && plain.size() < 3) plain.push_back(l.number);
                return LevelEdits::Set(m, plain, {{}, 9, {}});
            },
            [](auto& m) { return LevelEdits::Delete(m, {9}); },
            [](auto& m) {
                return LevelEdits::SetProperties(m, {{}, {}, QStringLiteral("NEW"), {}, {}, {}, {}});
            },
        };
        // Keeps the text before and after each operation, for the undo walk.
        QStringList texts{f.Text()};
        for (const auto& operation : operations) {
            const EditResult result = operation(f.model);
            QVERIFY2(!result.Refused(), qPrintable(result.refusal));
            QStringList expected = f.Text().split(u'\n');
            // The expected lines come from ApplyEdits, which checks that Apply's cursor work in
            // the document gives the same text.
            ApplyEdits(expected, result.edits);
            f.Apply(result.edits);
            QCOMPARE(f.Text(), expected.join(u'\n'));
            f.Check("an operation");
            texts << f.Text();
        }
        // Each Undo takes back one operation, whole.
        for (qsizetype k = texts.size() - 2; k >= 0; --k) {
            f.doc.undo();
            QCOMPARE(f.Text(), texts[k]);
            f.Check("an undo");
        }
        QCOMPARE(f.Text(), wizard);
    }

    // A level-set document's model (levelset/DocumentModel.h) takes an
    // operation's edits as they go into the text, and reads back what Undo
    // and Redo bring: the text is the edited lines, one undo step, and the
    // model reads as a fresh one after each. Lines replaced one for one go
    // into the document as the characters that differ.
    void theDocumentsModelTakesEditsAndUndo() {
        const QString wizard = fixtures::WizardText(fixtures::Custom("40", "7", "3", "ZigZag"));
        LevelSetDocument document;
        // The test drives the text document owned by the LevelSetDocument.
        QTextDocument* doc = document.TextDocument();
        doc->setDocumentLayout(new QPlainTextDocumentLayout(doc)); // as the window's text control does
        doc->setPlainText(wizard);
        DocumentModel model(&document);
        auto text = [doc] {
            // The raw text separates blocks with U+2029, so it is turned back into line breaks
            // before comparing.
            QString t = doc->toRawText();
            return t.replace(QChar::ParagraphSeparator, u'\n');
        };
        // The model counts as fresh when its description equals that of a model read anew from the
        // document's text.
        auto fresh = [&] { return DescribeLevelSet(LevelSetModel(text())) == DescribeLevelSet(model.Model()); };
        int changes = 0;
        // Counts Changed signals, so each Apply can be checked to have reported a change.
        QObject::connect(&model, &DocumentModel::Changed, [&changes](const ModelChange&) { ++changes; });
        // Wraps a fixed list of edits as an operation that ignores the model it is given.
        auto edits = [](LineEdits e) { return [e](const LevelSetModel&) { return EditResult{e, {}}; }; };
        struct Case {
            const char* what;
            DocumentModel::Operation operation;
        };
        const std::vector<Case> cases = {
            {"the enemies of every plain level (many edits)",
             [](const LevelSetModel& m) {
                 std::vector<int> plain;
                 for (const LevelInfo& l : m.Levels())
                     if (!l.boss) plain.push_back(l.number);
                 return LevelEdits::Set(m, plain, {{}, 250, {}});
             }},
            {"a level inserted first (every label renumbered)",
             [](const LevelSetModel& m) { return LevelEdits::Insert(m, 0, {}); }},
            {"a level made a boss level",
             [](const LevelSetModel& m) {
                 return LevelEdits::Set(m, {2}, {true, {}, {}});
             }},
            {"lines longer, shorter, emptied and filled, one for one",
             edits({{0, 2, {"; Author: someone else entirely", ""}},
                    {5, 1, {"x"}},
                    {7, 3, {"    .db    1", "; \U0001F600 a", "; \U0001F601 b"}}})},
            {"characters of a surrogate pair changed", edits({{8, 2, {"; \U0001F601 a", "; \U0001F600 b"}}})},
            {"a line that is two lines in the document", edits({{3, 1, {"; one\rtwo"}}, {12, 0, {"; new"}}})},
            {"lines put in and taken away", edits({{1, 0, {"; a", "; b"}}, {4, 3, {}}, {20, 1, {"; c", "; d"}}})},
        };
        for (const Case& c : cases) {
            const QString before = text();
            const EditResult result = c.operation(model.Model());
            QVERIFY2(!result.Refused(), qPrintable(result.refusal));
            QStringList expected = before.split(u'\n');
            ApplyEdits(expected, result.edits);
            const int changesBefore = changes;
            // The test takes an empty result from Apply as success.
            QVERIFY2(model.Apply(c.operation).isEmpty(), c.what);
            QVERIFY2(changes > changesBefore, c.what);
            // A line end in a line is a line end in the document (and the model reads it so).
            QCOMPARE(text(), expected.join(u'\n').replace(u'\r', u'\n'));
            QVERIFY2(fresh(), c.what);
            const QString after = text();
            // One undo must restore the text from before the operation, and one redo the text
            // after it.
            doc->undo();
            QCOMPARE(text(), before);
            QVERIFY2(fresh(), c.what);
            doc->redo();
            QCOMPARE(text(), after);
            QVERIFY2(fresh(), c.what);
        }
    }
};

QTEST_MAIN(LevelSetFollow)
#include "level_set_follow_test.moc"
