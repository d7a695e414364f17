// Fuzz target: the level-set model (editor/core/LevelSetModel.cpp) and the
// operations on it (editor/core/LevelSetEdits.cpp), over level-set files.
//
// Invariants, for any bytes:
// - Reading a text and writing it back without a change gives the very
//   same bytes (for a file that does not mix line ends), and the model's
//   lines are the text's lines.
// - A level the model recognises is exactly the wizard's record for what
//   the model says it holds: its lines are the shape's lines, written again
//   from its label, kind, enemies and pattern.
// - The model that follows a series of line edits (taken from the input's
//   own lines, at places the input's hash picks) describes its text as a
//   model that reads the edited text afresh.
// - An operation (delete, append, set enemies, set a pattern, move,
//   duplicate, rename) is either refused with no edits, or its edits apply;
//   their inverse gives the text back, and the model that follows them
//   reads as a fresh one.
#include "FuzzSupport.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"
#include "core/LevelSetText.h"
#include "core/WizardShapes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

using namespace vantrel;

namespace {

std::string Str(const QString& text) { return text.toStdString(); }

// A small generator seeded by the input, so a run is the same every time.
struct Dice {
    uint64_t state;
    explicit Dice(const QByteArray& bytes) : state(0x9e3779b97f4a7c15ull) {
        for (char c : bytes) state = (state ^ uint8_t(c)) * 0x100000001b3ull;
    }
    int Next(int bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return bound > 0 ? int(state % uint64_t(bound)) : 0;
    }
};

void CheckRecognisedLevels(const LevelSetModel& m) {
    for (const LevelInfo& l : m.Levels()) {
        if (l.text) continue;
        WizardShapes::LineList out;
        const std::string label = WizardShapes::Latin1(l.label);
        switch (l.shape) {
        case LevelInfo::Shape::Boss: WizardShapes::BossLevel(out, label, l.colon); break;
        case LevelInfo::Shape::QuickPlain: WizardShapes::QuickPlainLevel(out, label, l.enemies); break;
        case LevelInfo::Shape::CustomPlain: WizardShapes::CustomPlainLevel(out, label, l.enemies, l.pattern); break;
        case LevelInfo::Shape::Unknown: FUZZ_CHECK(false, "a recognised level of no shape"); break;
        }
        out.lines.removeLast();
        FUZZ_CHECK(out.lines == m.Lines(l.first, l.last - l.first + 1),
                   "level " + std::to_string(l.number) + " is not its shape's lines");
    }
}

void CheckFollows(const LevelSetModel& followed, const QString& text, const char* after) {
    FUZZ_CHECK(followed.Text() == text, std::string("the followed text differs after ") + after);
    const LevelSetModel fresh(text);
    FUZZ_CHECK(DescribeLevelSet(followed) == DescribeLevelSet(fresh),
               std::string("the model that followed ") + after + " reads otherwise than a fresh one:\n" +
                   Str(DescribeLevelSet(followed)) + "\n----\n" + Str(DescribeLevelSet(fresh)));
}

void CheckOperation(const QString& text, const EditResult& result, const char* name) {
    if (result.Refused()) {
        FUZZ_CHECK(result.edits.empty(), std::string(name) + " refused with edits");
        return;
    }
    const QStringList before = text.split(u'\n');
    QStringList lines = before;
    for (const LineEdit& e : result.edits)
        FUZZ_CHECK(e.first >= 0 && e.removed >= 0 && e.first + e.removed <= before.size(),
                   std::string(name) + " made an edit outside the text");
    for (size_t k = 1; k < result.edits.size(); ++k)
        FUZZ_CHECK(result.edits[k - 1].first + result.edits[k - 1].removed < result.edits[k].first,
                   std::string(name) + " made edits out of order or touching");
    ApplyEdits(lines, result.edits);
    QStringList undone = lines;
    ApplyEdits(undone, InverseEdits(result.edits, [&before](int k) { return before[k]; }));
    FUZZ_CHECK(undone == before, std::string(name) + ": undoing its edits does not give the text back");
    LevelSetModel followed(text);
    followed.Apply(result.edits);
    CheckFollows(followed, lines.join(u'\n'), name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    LineEnds ends;
    const QString text = DecodeLevelSet(bytes, &ends);
    LevelSetModel m(text);
    FUZZ_CHECK(m.Text() == text, "the model's text is not the text read");
    FUZZ_CHECK(m.LineCount() == text.count(u'\n') + 1, "the model has another number of lines");
    if (!ends.mixed) {
        QByteArray again;
        FUZZ_CHECK(EncodeLevelSet(m.Text(), ends.style, &again), "the text cannot be written back");
        FUZZ_CHECK(again == bytes, "read and written back, the bytes differ: " + fuzz::Shown(bytes.toStdString()));
    }
    CheckRecognisedLevels(m);
    for (int k = -1; k <= m.LineCount(); ++k) {
        const int level = m.LevelAtLine(k);
        FUZZ_CHECK(level >= -1 && level < int(m.Levels().size()), "a line maps to no level there is");
    }

    // The operations, on the text as read.
    const int n = int(m.Levels().size());
    Dice dice(bytes);
    const int a = 1 + dice.Next(std::max(n, 1)), b = 1 + dice.Next(std::max(n, 1));
    CheckOperation(text, LevelEdits::Delete(m, {a}), "delete");
    CheckOperation(text, LevelEdits::Append(m, {dice.Next(2) == 1, {}, {}}), "append");
    CheckOperation(text, LevelEdits::Insert(m, dice.Next(n + 1), {}), "insert");
    CheckOperation(text, LevelEdits::Set(m, {a, b}, {{}, dice.Next(600) - 300, {}}), "set enemies");
    CheckOperation(text, LevelEdits::Set(m, {a}, {{}, {}, QStringLiteral("ZigZag")}), "set a pattern");
    CheckOperation(text, LevelEdits::Set(m, {b}, {dice.Next(2) == 1, {}, {}}), "set the kind");
    CheckOperation(text, LevelEdits::Move(m, a, b), "move");
    CheckOperation(text, LevelEdits::Duplicate(m, b), "duplicate");
    CheckOperation(text, LevelEdits::SetProperties(m, {QStringLiteral("A"), {}, QStringLiteral("NEW"), 1, {}, {}, 2}),
                   "set the properties");

    // Line edits the model follows, made of the text's own lines.
    QStringList lines = text.split(u'\n');
    for (int step = 0; step < 6; ++step) {
        const int count = int(lines.size());
        const int first = dice.Next(count + 1);
        const int removed = first == count ? 0 : dice.Next(std::min(count - first, 8) + 1);
        QStringList added;
        for (int k = dice.Next(4); k > 0; --k) {
            QString line = lines[dice.Next(count)];
            if (dice.Next(3) == 0 && !line.isEmpty()) line.remove(dice.Next(int(line.size())), 1);
            added << line;
        }
        m.ReplaceLines(first, removed, added);
        lines.remove(first, removed);
        for (int k = 0; k < added.size(); ++k) lines.insert(first + k, added[k]);
        if (lines.isEmpty()) lines << QString();
        CheckFollows(m, lines.join(u'\n'), "a line edit");
    }
    return 0;
}
