// SearchAndSort: linear and binary search, bubble and insertion sort of
// variant arrays.
//
// Both sorts give exactly the order of the step-by-step algorithms, and for
// every array whose elements the comparison can all take, the two give the
// same order, transitive comparison or not. Write the bubble sort's
// comparisons as cells (pass p from 1, place j: elements j and j + 1). The
// cells with p + j < n are the insertion sort's comparisons: its step i
// compares places i - 1, i - 2, ..., 0, which are the cells (i - j, j). Two
// cells that share a place come in the same order in both algorithms, and
// cells that share none can be done in either order, so these cells leave the
// same array both ways. (The insertion sort's early stop changes nothing: the
// part before a key that stopped has no neighbours out of order, and neither
// has it after the step, the key being not greater than the one it passed
// last, as the comparison is antisymmetric.) No such cell shares a place with
// an earlier cell outside them (one outside has p + j >= n, and a later cell
// sharing a place has p' > p and j' >= j - 1), so the bubble sort is those
// cells followed by its others, which then meet only pairs in order and move
// nothing.
//
// An array in which no element is greater than the next is left as it is
// after one pass of comparisons (every step of either algorithm compares and
// moves nothing). Otherwise the array is sorted run by run between Nulls (a
// comparison with Null is a no, so nothing ever passes a Null). Where the
// elements of a run are ordered consistently by the value model's comparison,
// the run is sorted stably by keys (radix sorts, and a comparison sort among
// texts that share their first characters); where they are not (numbers next
// to texts that read as numbers, NaN, Empty between numbers and the empty
// text), the insertion sort's steps decide, carried out on small keys that
// compare exactly as the elements do, with the search for where each key
// stops skipping blocks of keys that cannot stop it. An element the
// comparison cannot take at all (an array, a carried kind) makes the whole
// array go step by step on the elements, with the algorithm asked for, so
// that a failure leaves exactly what its steps had moved.
#include "kestrix/SearchAndSort.h"

#include "Frame.h"
#include "platform/error.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrix {
namespace {

using platform::RuntimeError;
namespace err = platform::err;

// Indices and bounds are 16-bit.
int16_t ToIndex(int64_t value) {
    if (value < -32768 || value > 32767) throw RuntimeError(err::Overflow);
    return static_cast<int16_t>(value);
}

struct Bounds {
    int16_t lower, upper;
};
// Fails with Type mismatch when v holds no array, Subscript out of range
// when it was never dimensioned, Overflow when a bound leaves 16 bits.
Bounds IndexBounds(const Variant& v) {
    int32_t lower = LBound(v);
    int32_t upper = UBound(v);
    return {ToIndex(lower), ToIndex(upper)};
}

void NoArrayMessage() {
    platform::MessageBox("Search must be performed on an array", platform::MsgButtons::OK, platform::MsgIcon::Stop,
                         "Kestrix Library");
}

bool Comparable(const Variant& v) { return v.IsEmpty() || v.IsNull() || v.IsString() || v.IsNumber(); }

// ---- step by step -------------------------------------------------------------

// Bubble passes over items[begin, end) until `passes` are done or one swaps
// nothing (from then on every pass would do the same: nothing).
void BubbleSteps(std::vector<Variant>& items, size_t begin, size_t end, size_t passes) {
    for (size_t pass = 0; pass < passes; ++pass) {
        bool swapped = false;
        for (size_t j = begin; j + 1 < end; ++j) {
            if (IsGreater(items[j], items[j + 1])) {
                std::swap(items[j], items[j + 1]);
                swapped = true;
            }
        }
        if (!swapped) return;
    }
}

// Insertion over items[begin, end), copying as it shifts so that a failing
// comparison leaves the array as the steps had left it.
void InsertionSteps(std::vector<Variant>& items, size_t begin, size_t end) {
    for (size_t i = begin + 1; i < end; ++i) {
        Variant key = items[i];
        size_t pos = i - 1;
        while (pos > begin && IsGreater(items[pos], key)) {
            items[pos + 1] = items[pos];
            --pos;
        }
        if (IsGreater(items[pos], key)) {
            items[pos + 1] = items[pos];
            items[pos] = std::move(key);
        } else {
            items[pos + 1] = std::move(key);
        }
    }
}

// ---- the fast path ------------------------------------------------------------------

// Where the value model's comparison orders a run consistently, it is this
// order: numbers (Booleans as -1 and 0) by value before texts by character
// codes; Empty is 0 among numbers, or the empty text when the run has no
// numbers. Numbers go through a stable radix sort on bits that order as the
// values do; texts through one on their first four characters, after which
// each group with the same four is sorted by (text, position), a total
// order, so an unstable sort gives exactly the stable result.
struct NumberKey {
    uint64_t bits;
    uint32_t position;
};
struct TextKey {
    uint64_t bits; // the first four characters
    uint32_t position;
};

// Unsigned bits in the order of the values (no NaN here); -0 is 0.
uint64_t OrderBits(double d) {
    if (d == 0) d = 0.0;
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return (b >> 63) ? ~b : (b | (uint64_t{1} << 63));
}

// Least significant byte first, each pass stable; a byte that is the same in
// every key needs no pass.
template <class K>
void RadixSort(std::vector<K>& keys, std::vector<K>& buffer) {
    uint32_t counts[8][256] = {};
    for (const K& k : keys)
        for (int b = 0; b < 8; ++b) ++counts[b][(k.bits >> (8 * b)) & 0xFF];
    buffer.resize(keys.size());
    for (int b = 0; b < 8; ++b) {
        uint32_t* c = counts[b];
        if (c[(keys.front().bits >> (8 * b)) & 0xFF] == keys.size()) continue;
        uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) sum += std::exchange(c[v], sum);
        for (const K& k : keys) buffer[c[(k.bits >> (8 * b)) & 0xFF]++] = k;
        keys.swap(buffer);
    }
}

// Differing prefixes order two texts as the texts themselves do (a text
// shorter than four characters is padded with 0, below every character it
// could be compared with, or equal, and then the texts decide).
uint64_t PrefixOf(const std::u16string& s) {
    uint64_t p = 0;
    for (size_t k = 0; k < 4; ++k) p = (p << 16) | (k < s.size() ? s[k] : 0);
    return p;
}

struct Keys {
    std::vector<NumberKey> numbers, buffer;
    std::vector<uint32_t> from;
    std::vector<bool> done;
    std::vector<TextKey> texts, textBuffer;
};

// Keys for items[begin, end) (no Null among them), or false when the
// comparison does not order this run consistently.
bool MakeKeys(const std::vector<Variant>& items, size_t begin, size_t end, Keys& keys) {
    bool numbers = false, nan = false, empty = false, numericText = false, emptyText = false;
    for (size_t k = begin; k < end; ++k) {
        const Variant& v = items[k];
        if (v.IsEmpty()) {
            empty = true;
        } else if (v.IsString()) {
            if (v.Str().empty()) emptyText = true;
        } else {
            numbers = true;
            if (std::isnan(NumberOf(v))) nan = true;
        }
    }
    if (numbers) {
        for (size_t k = begin; k < end && !numericText; ++k)
            if (items[k].IsString() && ReadNumber(items[k].Str())) numericText = true;
    }
    // A text that reads as a number compares with numbers by value but with
    // texts by characters (9 < "10" < "9" = 9); Empty equals both 0 and "",
    // which compare unequal; NaN equals every number.
    if (nan || (numbers && numericText) || (numbers && empty && emptyText)) return false;
    keys.numbers.clear();
    keys.texts.clear();
    for (size_t k = begin; k < end; ++k) {
        const Variant& v = items[k];
        auto position = static_cast<uint32_t>(k - begin);
        if (v.IsString())
            keys.texts.push_back({PrefixOf(v.Str()), position});
        else if (!v.IsEmpty())
            keys.numbers.push_back({OrderBits(NumberOf(v)), position});
        else if (numbers)
            keys.numbers.push_back({OrderBits(0.0), position});
        else
            keys.texts.push_back({0, position});
    }
    return true;
}

// Element `from[t]` of items[begin, ...) goes to place t: follow each cycle
// of that permutation.
void Permute(std::vector<Variant>& items, size_t begin, const std::vector<uint32_t>& from, std::vector<bool>& done) {
    done.assign(from.size(), false);
    for (size_t start = 0; start < from.size(); ++start) {
        if (done[start] || from[start] == start) continue;
        Variant held = std::move(items[begin + start]);
        size_t t = start;
        while (from[t] != start) {
            items[begin + t] = std::move(items[begin + from[t]]);
            done[t] = true;
            t = from[t];
        }
        items[begin + t] = std::move(held);
        done[t] = true;
    }
}

// ---- the steps on keys ------------------------------------------------------------

// A comparable element that is not Null, reduced to what the comparison
// looks at: its kind, its value as a number (numbers, texts that read as
// numbers, Empty as 0) and its place among the run's texts (Empty as "").
// (16 bytes: a run has at most 65536 elements, its indices being 16-bit.)
struct StepKey {
    enum Kind : uint8_t { Number, NumericText, Text, Empty };
    double value;
    uint32_t rank;     // texts in character-code order, equal texts equal; 0 is ""
    uint16_t position; // in the run
    Kind kind;
};
static_assert(sizeof(StepKey) == 16);

// IsGreater of the two elements: a number against a number, a text that
// reads as one, or Empty compares by value, and is below every other text;
// texts and Empty among themselves compare by characters.
inline bool Greater(const StepKey& a, const StepKey& b) {
    if (a.kind == StepKey::Number || b.kind == StepKey::Number) {
        if (a.kind == StepKey::Text) return true;
        if (b.kind == StepKey::Text) return false;
        return a.value > b.value; // NaN is greater than nothing and nothing is greater than NaN
    }
    return a.rank > b.rank;
}

std::vector<StepKey> MakeStepKeys(const std::vector<Variant>& items, size_t begin, size_t end) {
    std::vector<StepKey> keys(end - begin);
    std::vector<uint32_t> texts;
    for (size_t k = begin; k < end; ++k) {
        const Variant& v = items[k];
        StepKey& key = keys[k - begin];
        key.position = static_cast<uint16_t>(k - begin);
        key.rank = 0;
        key.value = 0;
        if (v.IsEmpty()) {
            key.kind = StepKey::Empty;
        } else if (v.IsString()) {
            auto n = ReadNumber(v.Str());
            key.kind = n ? StepKey::NumericText : StepKey::Text;
            key.value = n.value_or(0.0);
            texts.push_back(key.position);
        } else {
            key.kind = StepKey::Number;
            key.value = NumberOf(v);
        }
    }
    auto text = [&](uint32_t position) -> const std::u16string& { return items[begin + position].Str(); };
    std::sort(texts.begin(), texts.end(), [&](uint32_t a, uint32_t b) { return text(a) < text(b); });
    uint32_t rank = 0;
    for (size_t t = 0; t < texts.size(); ++t) {
        if (t == 0 ? !text(texts[t]).empty() : text(texts[t]) != text(texts[t - 1])) ++rank;
        keys[texts[t]].rank = rank;
    }
    return keys;
}

// The insertion sort's steps. Step i puts key i right after the last key
// before it that is not greater than it (first when every one is), the keys
// between moving one place right: the steps compare until they meet that key.
// The sorted part is kept in blocks that know, per kind, the least value and
// rank of their keys, so the search skips every block without a key that can
// stop it: about sqrt(n) work per step however far the key goes.
class InsertionBlocks {
public:
    // Blocks of sqrt(n) to 2 sqrt(n) keys (small ones from 8 keys up, so that
    // short runs take the same way).
    explicit InsertionBlocks(size_t n)
        : split_(std::max<size_t>(16, 2 * static_cast<size_t>(std::sqrt(static_cast<double>(n))))) {
        blocks_.reserve(n / (split_ / 2) + 2);
    }

    void Insert(const StepKey& key) {
        // The last block holding a key that is not greater than this one.
        size_t b = blocks_.size();
        while (b > 0 && !blocks_[b - 1].MayStop(key)) --b;
        if (b == 0) { // every key is greater: first of all
            if (blocks_.empty()) blocks_.emplace_back();
            Place(0, 0, key);
            return;
        }
        Block& block = blocks_[b - 1];
        size_t at = block.keys.size();
        while (Greater(block.keys[at - 1], key)) --at; // MayStop promises a key here that stops it
        Place(b - 1, at, key);
    }

    template <class F>
    void ForEach(F&& f) const {
        for (const Block& block : blocks_)
            for (const StepKey& key : block.keys) f(key);
    }

private:
    struct Block {
        std::vector<StepKey> keys;
        // Least values (NaN counted as below everything: nothing is greater
        // than NaN) of numbers, texts that read as numbers and Empty (as 0),
        // and of numbers alone; least rank of texts and Empty.
        double leastValued = HUGE_VAL, leastNumber = HUGE_VAL;
        uint32_t leastRank = UINT32_MAX;
        bool anyValued = false, anyNumber = false, anyTexty = false;

        void Add(const StepKey& k) {
            double v = std::isnan(k.value) ? -HUGE_VAL : k.value;
            if (k.kind != StepKey::Text) anyValued = true, leastValued = std::min(leastValued, v);
            if (k.kind == StepKey::Number) anyNumber = true, leastNumber = std::min(leastNumber, v);
            if (k.kind != StepKey::Number) anyTexty = true, leastRank = std::min(leastRank, k.rank);
        }
        // Whether some key x here has !Greater(x, key).
        bool MayStop(const StepKey& key) const {
            bool anyNaN = std::isnan(key.value);
            auto atMost = [&](bool any, double least, double value) { return any && (anyNaN || least <= value); };
            switch (key.kind) {
            case StepKey::Number: return atMost(anyValued, leastValued, key.value);
            case StepKey::NumericText:
                return atMost(anyNumber, leastNumber, key.value) || (anyTexty && leastRank <= key.rank);
            case StepKey::Text: return anyNumber || (anyTexty && leastRank <= key.rank);
            case StepKey::Empty: return (anyNumber && leastNumber <= 0) || (anyTexty && leastRank == 0);
            }
            return true;
        }
    };

    void Place(size_t b, size_t at, const StepKey& key) {
        Block& block = blocks_[b];
        block.keys.insert(block.keys.begin() + static_cast<ptrdiff_t>(at), key);
        block.Add(key);
        if (block.keys.size() < split_) return;
        Block upper;
        upper.keys.assign(block.keys.begin() + static_cast<ptrdiff_t>(split_ / 2), block.keys.end());
        block.keys.resize(split_ / 2);
        Block lower;
        lower.keys = std::move(block.keys);
        for (const StepKey& k : lower.keys) lower.Add(k);
        for (const StepKey& k : upper.keys) upper.Add(k);
        blocks_[b] = std::move(lower);
        blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(b) + 1, std::move(upper));
    }

    size_t split_;
    std::vector<Block> blocks_;
};

void InsertionOnKeys(std::vector<StepKey>& keys) {
    InsertionBlocks sorted(keys.size());
    for (const StepKey& key : keys) sorted.Insert(key);
    size_t t = 0;
    sorted.ForEach([&](const StepKey& key) { keys[t++] = key; });
}

enum class Algorithm { Bubble, Insertion };

void SortRun(std::vector<Variant>& items, size_t begin, size_t end, Keys& keys) {
    if (end - begin < 2) return;
    if (!MakeKeys(items, begin, end, keys)) {
        // Both algorithms: see the note on the bubble sort at the top.
        std::vector<StepKey> steps = MakeStepKeys(items, begin, end);
        InsertionOnKeys(steps);
        keys.from.clear();
        for (const StepKey& key : steps) keys.from.push_back(key.position);
        Permute(items, begin, keys.from, keys.done);
        return;
    }
    if (!keys.numbers.empty()) RadixSort(keys.numbers, keys.buffer);
    if (!keys.texts.empty()) {
        std::vector<TextKey>& texts = keys.texts;
        RadixSort(texts, keys.textBuffer);
        for (size_t g = 0, next; g < texts.size(); g = next) {
            for (next = g + 1; next < texts.size() && texts[next].bits == texts[g].bits;) ++next;
            if (next - g < 2) continue;
            auto text = [&](const TextKey& k) -> std::u16string_view {
                const Variant& v = items[begin + k.position];
                return v.IsString() ? std::u16string_view(v.Str()) : std::u16string_view(); // Empty is ""
            };
            std::sort(texts.begin() + static_cast<ptrdiff_t>(g), texts.begin() + static_cast<ptrdiff_t>(next),
                      [&](const TextKey& a, const TextKey& b) {
                          int c = text(a).compare(text(b));
                          return c < 0 || (c == 0 && a.position < b.position);
                      });
        }
    }
    keys.from.clear();
    for (const NumberKey& key : keys.numbers) keys.from.push_back(key.position);
    for (const TextKey& key : keys.texts) keys.from.push_back(key.position);
    Permute(items, begin, keys.from, keys.done);
}

// IsGreater, with the common pairs of one kind compared directly.
inline bool StepGreater(const Variant& a, const Variant& b) {
    if (a.Type() == b.Type()) {
        switch (a.Type()) {
        case VarType::Integer: return a.Int() > b.Int();
        case VarType::Long: return a.Long() > b.Long();
        case VarType::Double: return a.Dbl() > b.Dbl(); // false with NaN, as the comparison's Equal
        case VarType::String: return a.Str() > b.Str();
        default: break;
        }
    }
    return IsGreater(a, b);
}

// True when no element is greater than the next. The bubble sort's first
// pass and the insertion sort's first comparison of every step make exactly
// these comparisons, in this order, and move nothing; so when this is true
// both sorts leave the array as it is, and when a comparison fails here it
// fails there too, with nothing moved.
bool InOrder(const std::vector<Variant>& items) {
    for (size_t j = 0; j + 1 < items.size(); ++j)
        if (StepGreater(items[j], items[j + 1])) return false;
    return true;
}

void Sort(VariantArray& array, Algorithm algorithm) {
    std::vector<Variant>& items = array.Items();
    if (InOrder(items)) return;
    if (!std::all_of(items.begin(), items.end(), Comparable)) {
        if (algorithm == Algorithm::Bubble)
            BubbleSteps(items, 0, items.size(), items.size());
        else
            InsertionSteps(items, 0, items.size());
        return;
    }
    Keys keys;
    size_t begin = 0;
    for (size_t k = 0; k <= items.size(); ++k) {
        if (k == items.size() || items[k].IsNull()) {
            SortRun(items, begin, k, keys);
            begin = k + 1;
        }
    }
}

// ---- the class ---------------------------------------------------------------------------

class SearchAndSort final : public frame::Object<SearchAndSort, _SearchAndSort> {
public:
    static const frame::ClassDef& Definition();

    int16_t FindItemIndex(Variant& DataArray, Variant& SearchItem, Optional<int16_t>& Start) override {
        if (!IsArray(DataArray)) {
            NoArrayMessage();
            return 0;
        }
        VariantArray& array = DataArray.Array();
        int16_t i = Start.IsMissing() ? ToIndex(array.LBound()) : Start.Value();
        // Each step reads the element before it looks at the index: a start
        // outside the array fails. Equal or Null ends the scan.
        for (;;) {
            Order o = Compare(array.At(i), SearchItem);
            if (o == Order::Equal || o == Order::Null || i >= array.UBound()) break;
            i = ToIndex(i + 1);
        }
        if (IsEqual(array.At(i), SearchItem)) return i;
        platform::Beep();
        return -1;
    }

    int16_t BinarySearch(Variant& ArrayToSearch, Variant& Find) override {
        if (!IsArray(ArrayToSearch)) {
            NoArrayMessage();
            return 0;
        }
        Bounds b = IndexBounds(ArrayToSearch);
        int16_t low = b.lower, high = b.upper;
        BubbleSort(ArrayToSearch); // the caller's array stays sorted
        const VariantArray& array = ArrayToSearch.Array();
        while (low <= high) {
            int16_t sum = ToIndex(static_cast<int32_t>(low) + high);
            auto mid = static_cast<int16_t>(sum >= 0 ? sum / 2 : -((1 - sum) / 2)); // floor
            const Variant& element = array.At(mid);
            if (IsEqual(element, Find)) return mid;
            if (IsGreater(element, Find))
                high = ToIndex(mid - 1);
            else
                low = ToIndex(mid + 1);
        }
        return -1;
    }

    Variant BubbleSort(Variant& ArrayToSort) override {
        Bounds b = IndexBounds(ArrayToSort);
        if (b.lower > b.upper) return {};
        // The inner loop runs to upper - 1, which must be a 16-bit index too.
        if (b.upper == -32768) throw RuntimeError(err::Overflow);
        Sort(ArrayToSort.Array(), Algorithm::Bubble);
        // The pass counter steps past the upper bound after the last pass.
        if (b.upper == 32767) throw RuntimeError(err::Overflow);
        return {};
    }

    Variant InsertionSort(Variant& ArrayToSort) override {
        Bounds b = IndexBounds(ArrayToSort);
        int16_t first = ToIndex(static_cast<int32_t>(b.lower) + 1);
        if (first > b.upper) return {};
        Sort(ArrayToSort.Array(), Algorithm::Insertion);
        // The element counter steps past the upper bound after the last element.
        if (b.upper == 32767) throw RuntimeError(err::Overflow);
        return {};
    }
};

const frame::ClassDef& SearchAndSort::Definition() {
    static const frame::ClassDef def =
        frame::Define<SearchAndSort>(ids::SearchAndSort)
            .Method("FindItemIndex", 0x60030004, &_SearchAndSort::FindItemIndex,
                    {frame::As("DataArray", VarType::Array), "SearchItem", "Start"})
            .Method("BinarySearch", 0x60030005, &_SearchAndSort::BinarySearch,
                    {frame::As("ArrayToSearch", VarType::Array), "Find"})
            .Method("BubbleSort", 0x60030006, &_SearchAndSort::BubbleSort, {frame::As("ArrayToSort", VarType::Array)})
            .Method("InsertionSort", 0x60030007, &_SearchAndSort::InsertionSort,
                    {frame::As("ArrayToSort", VarType::Array)});
    return def;
}

} // namespace

KESTRIX_CLASS(SearchAndSort);

} // namespace kestrix
