/*
 * Keeps each name in an open-addressed table whose slots point into a deque of entries; each entry
 * holds the sorted lines that define and use the name. Get makes entries. Drop frees an entry once
 * both its lists are empty: it leaves a tombstone so probe chains that pass through the slot still
 * work, and parks the entry for reuse. Grow rebuilds the table without tombstones.
 */
#include "core/LabelIndex.h"

#include "core/SourceLine.h"

#include <algorithm>
#include <cstdint>

namespace vantrel {
namespace {

// Appending keeps the list ascending; otherwise the line goes after any equal ones, so a name used
// twice on one line is listed twice.
void Insert(LabelIndex::Lines& lines, int line) {
    // Lines come in ascending order when a whole text is read.
    if (lines.isEmpty() || lines.back() <= line)
        lines.append(line);
    else
        lines.insert(std::upper_bound(lines.begin(), lines.end(), line), line);
}

// Takes away one occurrence only, matching the one that Insert added.
void Erase(LabelIndex::Lines& lines, int line) {
    const auto it = std::lower_bound(lines.begin(), lines.end(), line);
    if (it != lines.end() && *it == line) lines.erase(it);
}

// The list is ascending, so every number from the first one >= `from` to the end moves.
void ShiftLines(LabelIndex::Lines& lines, int from, int delta) {
    for (auto it = std::lower_bound(lines.begin(), lines.end(), from); it != lines.end(); ++it) *it += delta;
}

} // namespace

LabelIndex::~LabelIndex() = default;

// Moving a deque or vector keeps its elements where they are, so the slots' pointers into pool_
// stay good. The source is left empty and usable.
LabelIndex::LabelIndex(LabelIndex&& other) noexcept
    : slots_(std::move(other.slots_)), live_(other.live_), used_(other.used_), pool_(std::move(other.pool_)),
      free_(std::move(other.free_)) {
    other.Clear();
}

LabelIndex& LabelIndex::operator=(LabelIndex&& other) noexcept {
    if (this != &other) {
        slots_ = std::move(other.slots_);
        live_ = other.live_;
        used_ = other.used_;
        pool_ = std::move(other.pool_);
        free_ = std::move(other.free_);
        other.Clear();
    }
    return *this;
}

void LabelIndex::Clear() {
    slots_.clear();
    live_ = used_ = 0;
    pool_.clear();
    free_.clear();
}

std::uint32_t LabelIndex::Hash(QStringView name) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (QChar c : name) h = (h ^ c.unicode()) * 16777619u;
    return h;
}

// Returns the matching slot if there is one. Otherwise it returns the first tombstone passed on
// the way, where a new name can go, or else the empty slot that ended the search. The loop needs
// at least one empty slot, which Get's growth rule keeps.
size_t LabelIndex::Probe(QStringView name, std::uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t free = SIZE_MAX;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.entry) return free != SIZE_MAX ? free : i;
        if (s.entry == Tombstone()) {
            if (free == SIZE_MAX) free = i;
        } else if (s.hash == hash && s.entry->name.size() == name.size() &&
                   std::equal(name.begin(), name.end(), s.entry->name.constBegin())) {
            return i;
        }
    }
}

void LabelIndex::Grow() {
    std::vector<Slot> old = std::move(slots_);
    // Sizes stay powers of two from 64 up, so `hash & mask` is always a valid position.
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.entry || s.entry == Tombstone()) continue;
        size_t i = s.hash & mask;
        while (slots_[i].entry) i = (i + 1) & mask;
        slots_[i] = s;
    }
    // Tombstones are not copied, so only live entries occupy slots now.
    used_ = live_;
}

LabelIndex::Entry* LabelIndex::Lookup(QStringView name) const {
    if (slots_.empty() || name.isEmpty()) return nullptr;
    const Slot& s = slots_[Probe(name, Hash(name))];
    return s.entry && s.entry != Tombstone() ? s.entry : nullptr;
}

const LabelIndex::Entry* LabelIndex::Find(QStringView name) const { return Lookup(name); }

std::span<const int> LabelIndex::Definitions(QStringView name) const {
    const Entry* e = Lookup(name);
    return e ? std::span<const int>(e->definitions.constData(), size_t(e->definitions.size())) : std::span<const int>();
}

std::span<const int> LabelIndex::Uses(QStringView name) const {
    const Entry* e = Lookup(name);
    return e ? std::span<const int>(e->uses.constData(), size_t(e->uses.size())) : std::span<const int>();
}

LabelIndex::Entry* LabelIndex::Get(QStringView name) {
    // used_ counts both live and tombstoned slots. With 64 slots and used_ 48, 49 × 4 = 196 > 192,
    // so the table grows to 128. An empty table grows to 64 on the first call.
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow(); // at most three quarters used
    const std::uint32_t hash = Hash(name);
    Slot& s = slots_[Probe(name, hash)];
    if (s.entry && s.entry != Tombstone()) return s.entry;
    Entry* e;
    if (!free_.empty()) {
        e = free_.back();
        free_.pop_back();
        e->name = name.toString();
    } else {
        e = &pool_.emplace_back(Entry{name.toString(), {}, {}});
    }
    // Reusing a tombstone does not raise used_; only taking an empty slot does.
    if (!s.entry) ++used_;
    s = Slot{hash, e};
    ++live_;
    return e;
}

void LabelIndex::Drop(Entry* e) {
    // An entry that is still defined or used stays, so pointers to it stay good.
    if (!e->definitions.isEmpty() || !e->uses.isEmpty()) return;
    Slot& s = slots_[Probe(e->name, Hash(e->name))];
    s.entry = Tombstone();
    --live_;
    e->name.clear();
    free_.push_back(e);
}

void LabelIndex::AddLine(int line, QStringView text) {
    ForEachName(text, [&](const NameSpan& s) {
        Entry* e = Get(text.mid(s.start, s.length));
        Insert(s.definition ? e->definitions : e->uses, line);
    });
}

void LabelIndex::Add(const Entry* entry, int line, bool definition) {
    Entry* e = const_cast<Entry*>(entry); // one of ours
    Insert(definition ? e->definitions : e->uses, line);
}

void LabelIndex::RemoveLine(int line, QStringView text) {
    ForEachName(text, [&](const NameSpan& s) {
        Entry* e = Lookup(text.mid(s.start, s.length));
        if (!e) return;
        Erase(s.definition ? e->definitions : e->uses, line);
        Drop(e);
    });
}

void LabelIndex::Shift(int from, int delta) {
    if (delta == 0) return;
    for (const Slot& s : slots_) {
        if (!s.entry || s.entry == Tombstone()) continue;
        ShiftLines(s.entry->definitions, from, delta);
        ShiftLines(s.entry->uses, from, delta);
    }
}

} // namespace vantrel
