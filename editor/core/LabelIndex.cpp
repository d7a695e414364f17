#include "core/LabelIndex.h"

#include "core/SourceLine.h"

#include <algorithm>

namespace vantrel {
namespace {

const std::vector<int> kNone;

void Insert(std::vector<int>& lines, int line) {
    // Lines come in ascending order when a whole text is read.
    if (lines.empty() || lines.back() <= line)
        lines.push_back(line);
    else
        lines.insert(std::upper_bound(lines.begin(), lines.end(), line), line);
}

void Erase(std::vector<int>& lines, int line) {
    const auto it = std::lower_bound(lines.begin(), lines.end(), line);
    if (it != lines.end() && *it == line) lines.erase(it);
}

void ShiftLines(std::vector<int>& lines, int from, int delta) {
    for (auto it = std::lower_bound(lines.begin(), lines.end(), from); it != lines.end(); ++it) *it += delta;
}

} // namespace

LabelIndex::~LabelIndex() { Clear(); }

LabelIndex::LabelIndex(LabelIndex&& other) noexcept : entries_(std::move(other.entries_)) { other.entries_.clear(); }

LabelIndex& LabelIndex::operator=(LabelIndex&& other) noexcept {
    if (this != &other) {
        Clear();
        entries_ = std::move(other.entries_);
        other.entries_.clear();
    }
    return *this;
}

void LabelIndex::Clear() {
    for (Entry* e : std::as_const(entries_)) delete e;
    entries_.clear();
}

const LabelIndex::Entry* LabelIndex::Find(QStringView name) const { return entries_.value(name, nullptr); }

const std::vector<int>& LabelIndex::Definitions(QStringView name) const {
    const Entry* e = Find(name);
    return e ? e->definitions : kNone;
}

const std::vector<int>& LabelIndex::Uses(QStringView name) const {
    const Entry* e = Find(name);
    return e ? e->uses : kNone;
}

LabelIndex::Entry* LabelIndex::Get(QStringView name) {
    auto it = entries_.find(name);
    if (it != entries_.end()) return it.value();
    auto* e = new Entry{name.toString(), {}, {}};
    entries_.insert(QStringView(e->name), e);
    return e;
}

void LabelIndex::Drop(Entry* e) {
    if (!e->definitions.empty() || !e->uses.empty()) return;
    entries_.remove(QStringView(e->name));
    delete e;
}

void LabelIndex::AddLine(int line, QStringView text) {
    ForEachName(text, [&](const NameSpan& s) {
        Entry* e = Get(text.mid(s.start, s.length));
        Insert(s.definition ? e->definitions : e->uses, line);
    });
}

void LabelIndex::RemoveLine(int line, QStringView text) {
    ForEachName(text, [&](const NameSpan& s) {
        auto it = entries_.find(text.mid(s.start, s.length));
        if (it == entries_.end()) return;
        Entry* e = it.value();
        Erase(s.definition ? e->definitions : e->uses, line);
        Drop(e);
    });
}

void LabelIndex::Shift(int from, int delta) {
    if (delta == 0) return;
    for (Entry* e : std::as_const(entries_)) {
        ShiftLines(e->definitions, from, delta);
        ShiftLines(e->uses, from, delta);
    }
}

} // namespace vantrel
