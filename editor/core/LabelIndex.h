#pragma once
// LabelIndex: every name a level set defines and uses, and on which lines.
// The level-set model keeps it as the text changes; finding where a label is
// defined, every line that uses it, the labels nothing defines or the names
// defined twice are look-ups here, not readings of the text.
//
// A line defines a name when the name stands in its first column (a label,
// with or without its colon, or "NAME = value") or is the first operand of
// `.equ`/`.set`; every other name in its code uses it (core/SourceLine.h
// says how a line is read). Line numbers are 0-based.
//
// It is kept line by line: RemoveLine before a line's text goes, Shift for
// the lines below a change, AddLine once the new text is there. Each costs
// the names of one line, Shift the number of entries; nothing reads the
// whole text again. Window-free: QtCore only.
#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace vantrel {

class LabelIndex {
public:
    struct Entry {
        QString name;
        std::vector<int> definitions; // lines, ascending
        std::vector<int> uses;        // lines, ascending; a line that uses the name twice is here twice
    };

    LabelIndex() = default;
    ~LabelIndex();
    LabelIndex(LabelIndex&& other) noexcept;
    LabelIndex& operator=(LabelIndex&& other) noexcept;
    LabelIndex(const LabelIndex&) = delete;
    LabelIndex& operator=(const LabelIndex&) = delete;

    // The entry of a name (case matters, as for the assembler), or null when
    // no line defines or uses it.
    const Entry* Find(QStringView name) const;
    // The lines that define or use a name; empty when none.
    const std::vector<int>& Definitions(QStringView name) const;
    const std::vector<int>& Uses(QStringView name) const;
    // Every name, in no particular order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) visit(*it.value());
    }
    qsizetype Size() const { return entries_.size(); }

    void Clear();
    // Adds the names of `text`, the text of line `line`.
    void AddLine(int line, QStringView text);
    // Takes away what AddLine(line, text) added.
    void RemoveLine(int line, QStringView text);
    // Every line number >= `from` moves by `delta`.
    void Shift(int from, int delta);

private:
    Entry* Get(QStringView name);
    void Drop(Entry* entry);

    QHash<QStringView, Entry*> entries_; // each key views its entry's name
};

} // namespace vantrel
