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
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace vantrel {

class LabelIndex {
public:
    // Lines, ascending; most names stand on a line or two, which take no
    // allocation of their own.
    using Lines = QVarLengthArray<int, 2>;
    struct Entry {
        QString name;
        Lines definitions;
        Lines uses; // a line that uses the name twice is here twice
    };

    LabelIndex() = default;
    ~LabelIndex();
    LabelIndex(LabelIndex&& other) noexcept;
    LabelIndex& operator=(LabelIndex&& other) noexcept;
    LabelIndex(const LabelIndex&) = delete;
    LabelIndex& operator=(const LabelIndex&) = delete;

    // The entry of a name (case matters, as for the assembler), or null when
    // no line defines or uses it. An entry stays where it is while any line
    // defines or uses its name.
    const Entry* Find(QStringView name) const;
    // The lines that define or use a name; empty when none.
    std::span<const int> Definitions(QStringView name) const;
    std::span<const int> Uses(QStringView name) const;
    // Every name, in no particular order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const Slot& slot : slots_)
            if (slot.entry && slot.entry != Tombstone()) visit(*slot.entry);
    }
    qsizetype Size() const { return qsizetype(live_); }

    void Clear();
    // Adds the names of `text`, the text of line `line`.
    void AddLine(int line, QStringView text);
    // Takes away what AddLine(line, text) added.
    void RemoveLine(int line, QStringView text);
    // Every line number >= `from` moves by `delta`.
    void Shift(int from, int delta);

    // For a reader that knows a line's names without reading the line
    // (lines of a shape it has read once): the entry of a name, made when it
    // is new, and one more definition or use of it on `line`. What
    // AddLine(line, text) would add, added so, is the same index.
    const Entry* Name(QStringView name) { return Get(name); }
    void Add(const Entry* entry, int line, bool definition);

private:
    // The names are kept in a table of their own: open addressing, a cheap
    // hash of the name's characters, every look-up without a call.
    struct Slot {
        std::uint32_t hash = 0;
        Entry* entry = nullptr; // null: never used; Tombstone(): used, now free
    };
    static Entry* Tombstone() { return reinterpret_cast<Entry*>(alignof(Entry)); }
    static std::uint32_t Hash(QStringView name);
    // The slot of `name`, or the empty slot it would go in.
    size_t Probe(QStringView name, std::uint32_t hash) const;
    void Grow();
    Entry* Get(QStringView name);
    Entry* Lookup(QStringView name) const;
    void Drop(Entry* entry);

    std::vector<Slot> slots_; // a power of two of them
    size_t live_ = 0, used_ = 0;
    std::deque<Entry> pool_; // the entries, and those free again
    std::vector<Entry*> free_;
};

} // namespace vantrel
