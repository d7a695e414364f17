#include "crvkit/SourceRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace crvkit {
namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// Characters of an assembler symbol.
bool IsSymbolStart(unsigned char c) { return IsAsciiLetter(c) || c == '_' || c == '.' || c == '$'; }
bool IsSymbolChar(unsigned char c) { return IsSymbolStart(c) || IsAsciiDigit(c); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits text into lines without their ends; a line end is CR LF, LF or a lone CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// How quoted text is read: the assembler takes a backslash escape inside
// double quotes; whether one counts inside single quotes depends on the
// stage that reads the line, so the file-reading checks look both ways.
struct Quoting {
    bool escapeInDouble = true;
    bool escapeInSingle = false;
};
constexpr Quoting kQuotings[] = {{true, false}, {true, true}, {false, false}};

// The part of a line before its comment; quoted text may hold a ';'.
std::string_view CodePart(std::string_view line, Quoting q = {}) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == '\\' && (quote == '"' ? q.escapeInDouble : q.escapeInSingle))
                ++i; // escaped character
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return line.substr(0, i);
        }
    }
    return line;
}

// Words that make the assembler read a file, or build a directive's name
// from pieces, wherever they stand as a word of a line's code.
enum class FileWord { Include, Incbin, Macro };

struct WordHit {
    std::size_t at; // where the word starts (its dot, if any)
    std::size_t end;
    FileWord kind;
};

bool IsWordChar(unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; }

// Every such word in `code` outside quoted text. A word counts when no
// letter, digit or underscore touches it on either side, so "x.include"
// and "include$" count too: erring towards a refusal costs a level set
// nothing it needs.
constexpr std::pair<std::string_view, FileWord> kWords[] = {
    {"include", FileWord::Include}, {"incbin", FileWord::Incbin}, {"macro", FileWord::Macro},
    {"irpc", FileWord::Macro},      {"irp", FileWord::Macro},
};

std::vector<WordHit> FileWordsIn(std::string_view code, Quoting q) {
    std::vector<WordHit> hits;
    std::size_t i = 0;
    while (i < code.size()) {
        unsigned char c = static_cast<unsigned char>(code[i]);
        if (c == '"' || c == '\'') {
            char quote = code[i++];
            bool escapes = quote == '"' ? q.escapeInDouble : q.escapeInSingle;
            while (i < code.size() && code[i] != quote) i += (code[i] == '\\' && escapes) ? 2 : 1;
            ++i;
            continue;
        }
        if (!IsWordChar(c)) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < code.size() && IsWordChar(static_cast<unsigned char>(code[i]))) ++i;
        std::string_view word = code.substr(start, i - start);
        for (const auto& [text, kind] : kWords) {
            if (EqualsNoCase(word, text)) {
                std::size_t at = (start > 0 && code[start - 1] == '.') ? start - 1 : start;
                hits.push_back({at, i, kind});
                break;
            }
        }
    }
    return hits;
}

// Whether a line may hold one of the words at all: most lines of a large
// level set do not, and need no closer look.
bool MayHoldFileWord(std::string_view line) {
    auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    auto at = [&](std::size_t i, std::string_view w) {
        if (i + w.size() > line.size()) return false;
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (lower(line[i + k]) != w[k]) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = lower(line[i]);
        if ((c == 'i' && (at(i + 1, "nc") || at(i + 1, "rp"))) || (c == 'm' && at(i + 1, "acro"))) return true;
    }
    return false;
}

// The words above in any reading of the line's quotes and comment.
std::vector<WordHit> FileWordsInAnyReading(std::string_view line) {
    std::vector<WordHit> all;
    if (!MayHoldFileWord(line)) return all;
    for (const Quoting& q : kQuotings) {
        for (const WordHit& h : FileWordsIn(CodePart(line, q), q)) {
            bool seen = std::any_of(all.begin(), all.end(), [&](const WordHit& a) { return a.at == h.at; });
            if (!seen) all.push_back(h);
        }
    }
    return all;
}

// Skips the labels that may open a line: "name:" (or "name::") any number
// of times, and one name without a colon at the very start of the line.
// Returns where the line's directive or instruction starts.
std::size_t SkipLabels(std::string_view code) {
    std::size_t i = 0;
    bool first = true;
    while (true) {
        while (i < code.size() && IsBlank(code[i])) ++i;
        std::size_t word = i;
        while (i < code.size() && IsSymbolChar(static_cast<unsigned char>(code[i]))) ++i;
        if (i == word) return word;
        std::size_t after = i;
        while (after < code.size() && IsBlank(code[after])) ++after;
        if (after < code.size() && code[after] == ':') {
            i = after + 1;
            if (i < code.size() && code[i] == ':') ++i;
        } else if (first && word == 0 && i < code.size() && IsBlank(code[i])) {
            // A name at the very start of a line is a label without a colon,
            // unless it is the directive itself.
            std::string_view w = code.substr(word, i - word);
            if (!FileWordsIn(w, {}).empty()) return word;
        } else {
            return word;
        }
        first = false;
    }
}

// A symbol token and where it stands in its line.
struct Token {
    std::string_view text;
    std::size_t end;
};

// The symbols of a line's code, quoted text skipped. Numbers (10, 0x1F,
// %0101) are not symbols even where they hold letters.
std::vector<Token> SymbolsOf(std::string_view code) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < code.size()) {
        unsigned char c = static_cast<unsigned char>(code[i]);
        if (c == '"' || c == '\'') {
            char quote = code[i++];
            while (i < code.size() && code[i] != quote) i += (code[i] == '\\' && quote == '"') ? 2 : 1;
            ++i;
        } else if (IsAsciiDigit(c)) {
            while (i < code.size() && IsSymbolChar(static_cast<unsigned char>(code[i]))) ++i;
        } else if (IsSymbolStart(c)) {
            std::size_t start = i;
            while (i < code.size() && IsSymbolChar(static_cast<unsigned char>(code[i]))) ++i;
            tokens.push_back({code.substr(start, i - start), i});
        } else {
            ++i;
        }
    }
    return tokens;
}

// True when the token is followed by ",pattern": the symbol names a pattern.
bool UsedAsPattern(std::string_view code, std::size_t end) {
    std::size_t i = end;
    while (i < code.size() && IsBlank(code[i])) ++i;
    if (i >= code.size() || code[i] != ',') return false;
    ++i;
    while (i < code.size() && IsBlank(code[i])) ++i;
    std::string_view rest = code.substr(i);
    if (rest.substr(0, 7) != "pattern") return false;
    return rest.size() == 7 || !IsSymbolChar(static_cast<unsigned char>(rest[7]));
}

bool IsInside(const fs::path& child, const fs::path& parent) {
    auto [p, c] = std::mismatch(parent.begin(), parent.end(), child.begin(), child.end());
    return p == parent.end() && c != child.end();
}

// Writes a path as the inside of an assembler string: anything but plain
// printable ASCII goes as an octal escape, so no folder name can end the
// string or smuggle in an escape of its own.
std::string AssemblerString(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out;
}

// Finds `name` in `dir`: the exact name, else the one entry that matches it
// ignoring ASCII letter case (level sets come from a system where case does
// not matter); several such entries: the first in byte order.
std::optional<fs::path> FindEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir / name, ec))) return dir / name;
    std::optional<std::string> best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualsNoCase(entry, name) && (!best || entry < *best)) best = entry;
    }
    if (best) return dir / *best;
    return std::nullopt;
}

// Maps one include path of a level set onto this platform (see PrepareSource).
std::optional<fs::path> MapPath(std::string_view raw, const fs::path& programDir, std::string& why) {
    std::string path(raw);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) {
        why = "the path is empty";
        return std::nullopt;
    }
    if (path[0] == '/' || (path.size() >= 2 && IsAsciiLetter(static_cast<unsigned char>(path[0])) && path[1] == ':')) {
        why = "the path must be relative to the program folder";
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) {
                why = "the path leads out of the program folder";
                return std::nullopt;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) {
        why = "the path names no file";
        return std::nullopt;
    }
    std::error_code ec;
    fs::path root = fs::canonical(programDir, ec);
    if (ec) {
        why = "the program folder " + programDir.string() + " cannot be read";
        return std::nullopt;
    }
    fs::path current = root;
    for (const std::string& part : parts) {
        auto next = FindEntry(current, part);
        if (!next) {
            why = "there is no such file in the program folder " + root.string();
            return std::nullopt;
        }
        current = *next;
    }
    fs::path resolved = fs::canonical(current, ec);
    if (ec || !IsInside(resolved, root)) {
        why = "the path leads out of the program folder";
        return std::nullopt;
    }
    if (!fs::is_regular_file(resolved, ec)) {
        why = "it is not a file";
        return std::nullopt;
    }
    return resolved;
}

// A line of the plain form "[labels] .include "PATH"" or
// "[labels] .incbin "PATH"[, skip[, count]]": the directive word and the
// quotes around the path.
struct IncludeLine {
    WordHit directive;
    std::size_t open, close;
};

std::optional<IncludeLine> PlainInclude(std::string_view code) {
    std::size_t i = SkipLabels(code);
    std::size_t start = i;
    while (i < code.size() && IsSymbolChar(static_cast<unsigned char>(code[i]))) ++i;
    std::string_view word = code.substr(start, i - start);
    std::size_t wordEnd = i;
    if (!word.empty() && word[0] == '.') word.remove_prefix(1);
    FileWord kind;
    if (EqualsNoCase(word, "include"))
        kind = FileWord::Include;
    else if (EqualsNoCase(word, "incbin"))
        kind = FileWord::Incbin;
    else
        return std::nullopt;
    while (i < code.size() && IsBlank(code[i])) ++i;
    if (i >= code.size() || code[i] != '"') return std::nullopt;
    std::size_t close = code.find('"', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::size_t rest = close + 1;
    while (rest < code.size() && IsBlank(code[rest])) ++rest;
    if (rest < code.size() && !(kind == FileWord::Incbin && code[rest] == ',')) return std::nullopt;
    return IncludeLine{{start, wordEnd, kind}, i, close};
}

std::string ReadWhole(const fs::path& path, bool& ok) {
    std::string out;
    ok = false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[64 * 1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    ok = !std::ferror(f);
    std::fclose(f);
    return out;
}

// True when a file holds a word that reads further files or makes macros.
bool ReadsFurther(std::string_view text) {
    for (std::string_view line : SplitLines(text)) {
        if (!FileWordsInAnyReading(line).empty()) return true;
    }
    return false;
}

} // namespace

std::string FormatDiagnostic(std::string_view file, const Diagnostic& d) {
    std::string out(file);
    if (d.line > 0) out += ":" + std::to_string(d.line);
    out += ": " + d.message;
    return out;
}

std::optional<CalcNames> MakeCalcNames(std::string_view levelName, std::string& why) {
    std::string_view trimmed = levelName;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    CalcNames names;
    for (unsigned char c : trimmed) {
        if (names.ti8586.size() == 8) break;
        bool letter = IsAsciiLetter(c);
        if (!letter && !(IsAsciiDigit(c) && !names.ti8586.empty())) continue;
        names.ti8586 += static_cast<char>(c);
        names.ti8x += AsciiUpper(static_cast<char>(c));
    }
    if (names.ti8586.empty()) {
        why = "cannot make a calculator name from \"" + std::string(levelName) + "\": a name needs a letter A-Z";
        return std::nullopt;
    }
    return names;
}

std::optional<fs::path> MapIncludePath(std::string_view raw, const fs::path& programDir, std::string& why) {
    return MapPath(raw, programDir, why);
}

bool MayReadFiles(std::string_view line) { return MayHoldFileWord(line); }

bool IsReservedWord(std::string_view word) {
    if (!word.empty() && word.front() == '.') word.remove_prefix(1);
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [word](const auto& w) { return EqualsNoCase(word, w.first); });
}

const std::vector<std::string_view>& ReservedWords() {
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> out;
        for (const auto& w : kWords) out.push_back(w.first);
        return out;
    }();
    return words;
}

PreparedLine PrepareLine(std::string_view line, int number, const fs::path& programDir) {
    PreparedLine out;
    std::vector<WordHit> words = FileWordsInAnyReading(line);
    if (words.empty()) {
        out.text = line;
        return out;
    }
    auto refuse = [&](std::size_t at, std::size_t end, std::string message) {
        out.error = Diagnostic{number, std::move(message), static_cast<int>(at), static_cast<int>(end - at)};
        out.text = line;
    };
    std::optional<IncludeLine> plain = PlainInclude(CodePart(line));
    const WordHit& first = words.front();
    std::string word(line.substr(first.at, first.end - first.at));
    auto macro = std::find_if(words.begin(), words.end(), [](const WordHit& h) { return h.kind == FileWord::Macro; });
    if (macro != words.end()) {
        refuse(macro->at, macro->end,
               "`" + std::string(line.substr(macro->at, macro->end - macro->at)) +
                   "': macros (.macro, .irp, .irpc) cannot be used in a level set");
        return out;
    }
    if (!plain || words.size() != 1 || first.at != plain->directive.at) {
        refuse(first.at, first.end,
               "cannot read a file with `" + word +
                   "' here: .include and .incbin take one path "
                   "in double quotes and stand alone on their line, after any labels "
                   "(.include \"Build\\Patterns.inc\")");
        return out;
    }
    auto [open, close] = std::pair{plain->open, plain->close};
    std::string_view raw = line.substr(open + 1, close - open - 1);
    std::string why;
    auto mapped = MapPath(raw, programDir, why);
    if (mapped && plain->directive.kind == FileWord::Include) {
        bool ok = false;
        std::string included = ReadWhole(*mapped, ok);
        if (!ok) {
            why = "it cannot be read";
            mapped.reset();
        } else if (ReadsFurther(included)) {
            why = "it reads further files or makes macros, which a file a level set includes may not";
            mapped.reset();
        }
    }
    if (!mapped) {
        refuse(open, close + 1, "cannot include \"" + std::string(raw) + "\": " + why);
        return out;
    }
    out.text =
        std::string(line.substr(0, open + 1)) + AssemblerString(mapped->string()) + std::string(line.substr(close));
    return out;
}

Prepared PrepareSource(std::string_view source, const fs::path& programDir) {
    Prepared out;
    out.text.reserve(source.size() + 256);
    // Keep each line's own end, except that a lone CR becomes CR LF: the
    // assembler counts lines by LF, and the numbers must stay the file's.
    std::size_t start = 0;
    int number = 0;
    while (start < source.size()) {
        std::size_t end = start;
        while (end < source.size() && source[end] != '\n' && source[end] != '\r') ++end;
        std::string_view line = source.substr(start, end - start);
        std::string_view terminator;
        std::size_t next = end;
        if (end < source.size()) {
            terminator = source[end] == '\n' ? "\n" : "\r\n";
            next = (source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n') ? end + 2 : end + 1;
        }
        ++number;
        if (MayHoldFileWord(line)) {
            PreparedLine prepared = PrepareLine(line, number, programDir);
            if (prepared.error) out.errors.push_back(std::move(*prepared.error));
            out.text += prepared.text;
        } else {
            out.text += line;
        }
        out.text += terminator;
        start = next;
    }
    return out;
}

std::vector<Diagnostic> CheckLevelSetShape(std::string_view source) {
    static constexpr std::string_view kByteOps[] = {"db", "defb", "byte", "ascii", "asciz", "string", "defm", "dm"};
    static constexpr std::string_view kWordOps[] = {"dw", "defw", "word", "short", "2byte"};
    auto isOneOf = [](std::string_view op, auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&](std::string_view x) { return EqualsNoCase(op, x); });
    };
    enum class State { Name, Table } state = State::Name;
    bool anyCode = false;
    int number = 0;
    std::vector<std::string_view> lines = SplitLines(source);
    for (std::string_view line : lines) {
        ++number;
        std::string_view code = CodePart(line);
        if (std::any_of(code.begin(), code.end(), [](char c) { return !IsBlank(c); })) anyCode = true;
        std::size_t i = SkipLabels(code);
        std::size_t start = i;
        while (i < code.size() && IsSymbolChar(static_cast<unsigned char>(code[i]))) ++i;
        std::string_view op = code.substr(start, i - start);
        if (!op.empty() && op[0] == '.') op.remove_prefix(1);
        while (i < code.size() && IsBlank(code[i])) ++i;
        bool bytes = isOneOf(op, kByteOps), words = isOneOf(op, kWordOps) && i < code.size();
        if (!bytes && !words) continue;
        if (state == State::Name) {
            if (words) {
                return {{number,
                         "the level table comes before any name line: a level set begins with its name line, "
                         ".db and the name in double quotes (.db \"NAME    \")"}};
            }
            if (i >= code.size() || (code[i] != '"' && code[i] != '\'')) {
                return {{number,
                         "a level set begins with its name line, .db and the name in double quotes "
                         "(.db \"NAME    \")"}};
            }
            state = State::Table;
        } else {
            if (words) return {};
            return {{number,
                     "no level table after the name line: the levels follow it as .dw lines "
                     "(.dw lev1, .dw lev2, ...)"}};
        }
    }
    int last = std::max<int>(1, static_cast<int>(lines.size()));
    if (state == State::Table) {
        return {{last, "the level set ends after its name line: it has no level table (.dw lev1, .dw lev2, ...)"}};
    }
    if (!anyCode) {
        bool blank =
            std::all_of(source.begin(), source.end(), [](char c) { return IsBlank(c) || c == '\r' || c == '\n'; });
        return {
            {last, std::string(blank ? "the level set is empty" : "the level set holds only comments") +
                       ": it needs its name line (.db \"NAME    \") and its level table (.dw lev1, .dw lev2, ...)"}};
    }
    return {{last, "the level set has no name line (.db \"NAME    \") and no level table (.dw lev1, .dw lev2, ...)"}};
}

std::vector<std::string> ToolMessages(std::string_view text, std::string_view file, std::string_view programDir,
                                      std::string_view linkerName) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        for (char c : text.substr(start, end - start)) {
            if (c != '\0') line += c; // a shell's read drops NUL bytes, and so did the kit
        }
        start = end + 1;
        constexpr std::string_view kBanner = ": Assembler messages:";
        if (line.size() >= kBanner.size() && line.compare(line.size() - kBanner.size(), kBanner.size(), kBanner) == 0) {
            continue;
        }
        std::string prefix = std::string(linkerName) + ": ";
        if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());

        std::string where, message;
        std::size_t colon = line.find(':');
        auto afterSpaces = [&](std::size_t from) {
            while (from < line.size() && line[from] == ' ') ++from;
            return line.substr(from);
        };
        std::size_t digits = colon == std::string::npos ? 0 : colon + 1;
        while (digits < line.size() && IsAsciiDigit(static_cast<unsigned char>(line[digits]))) ++digits;
        if (colon != std::string::npos && colon > 0 && digits > colon + 1 && digits < line.size() &&
            line[digits] == ':') {
            where = line.substr(0, digits);
            message = afterSpaces(digits + 1);
        } else if (colon != std::string::npos && colon > 0) {
            where = line.substr(0, colon);
            message = afterSpaces(colon + 1);
        } else {
            where = "src.asm";
            message = line;
        }
        std::string dirPrefix = std::string(programDir) + "/";
        if (where == "src.asm" || where.compare(0, 8, "src.asm:") == 0) {
            where = std::string(file) + where.substr(7);
        } else if (where.compare(0, 5, "src.o") == 0) {
            where = std::string(file);
        } else if (where.compare(0, dirPrefix.size(), dirPrefix) == 0) {
            where.erase(0, dirPrefix.size());
        }
        if (message.compare(0, 7, "Error: ") == 0)
            message.erase(0, 7);
        else if (message.compare(0, 9, "Warning: ") == 0)
            message = "warning: " + message.substr(9);
        else if (message.compare(0, 6, "Info: ") == 0)
            message = "note: " + message.substr(6);
        out.push_back(where + ": " + message);
    }
    return out;
}

std::vector<int> LinesUsing(std::string_view source, std::string_view symbol) {
    std::vector<int> lines;
    int number = 0;
    for (std::string_view line : SplitLines(source)) {
        ++number;
        for (const Token& t : SymbolsOf(CodePart(line))) {
            if (t.text == symbol) {
                lines.push_back(number);
                break;
            }
        }
    }
    return lines;
}

std::vector<std::string> LabelsDefined(std::string_view source) {
    std::vector<std::string> labels;
    for (std::string_view line : SplitLines(source)) {
        if (line.empty() || !IsSymbolStart(static_cast<unsigned char>(line[0])) || line[0] == '.') continue;
        std::size_t i = 0;
        while (i < line.size() && IsSymbolChar(static_cast<unsigned char>(line[i]))) ++i;
        if (i < line.size() && line[i] == ':') labels.emplace_back(line.substr(0, i));
    }
    return labels;
}

std::vector<Diagnostic> UndefinedSymbols(std::string_view source, const std::vector<std::string>& symbols,
                                         const std::vector<std::string>& patterns) {
    std::string known;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (i > 0) known += (i + 1 == patterns.size()) ? " and " : ", ";
        known += patterns[i];
    }
    std::vector<Diagnostic> out;
    for (const std::string& symbol : symbols) {
        bool seen = false;
        int number = 0;
        for (std::string_view line : SplitLines(source)) {
            ++number;
            std::string_view code = CodePart(line);
            for (const Token& t : SymbolsOf(code)) {
                if (t.text != symbol) continue;
                seen = true;
                std::string message;
                if (!UsedAsPattern(code, t.end)) {
                    message = "undefined symbol `" + symbol + "'";
                } else if (std::find(patterns.begin(), patterns.end(), symbol) != patterns.end()) {
                    message = "pattern `" + symbol + "' needs the patterns file: add the line" +
                              " .include \"Build\\Patterns.inc\"";
                } else {
                    message = "unknown pattern `" + symbol + "'";
                    if (!known.empty()) message += " (the patterns are " + known + ")";
                }
                out.push_back({number, message});
                break;
            }
        }
        if (!seen) out.push_back({0, "undefined symbol `" + symbol + "'"});
    }
    std::stable_sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    return out;
}

std::vector<std::string> ReadDependencies(std::string_view text) {
    std::vector<std::string> files;
    std::string current;
    bool inToken = false;
    bool targetDone = false;
    auto finish = [&]() {
        if (!inToken) return;
        if (!targetDone && !current.empty() && current.back() == ':') {
            targetDone = true; // "src.o:" names the object, not an input
        } else {
            files.push_back(current);
        }
        current.clear();
        inToken = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[i + 1];
            if (n == '\n' || (n == '\r' && i + 2 < text.size() && text[i + 2] == '\n')) {
                finish(); // continuation line
                i += (n == '\r') ? 2 : 1;
                continue;
            }
            if (n == ' ' || n == '\t' || n == '#') {
                current += n;
                inToken = true;
                ++i;
                continue;
            }
        }
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
            current += '$';
            inToken = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            finish();
            continue;
        }
        current += c;
        inToken = true;
    }
    finish();
    return files;
}

std::vector<std::string> FilesOutside(const std::vector<std::string>& deps, const fs::path& programDir,
                                      const fs::path& baseDir, const std::vector<std::string>& allowed) {
    std::vector<std::string> outside;
    std::error_code ec;
    fs::path root = fs::canonical(programDir, ec);
    for (const std::string& dep : deps) {
        if (std::find(allowed.begin(), allowed.end(), dep) != allowed.end()) continue;
        fs::path p(dep);
        if (p.is_relative()) p = baseDir / p;
        std::error_code e2;
        fs::path resolved = fs::canonical(p, e2);
        if (ec || e2 || !IsInside(resolved, root)) outside.push_back(dep);
    }
    return outside;
}

bool MayHaveUndefinedSymbols(std::string_view object) {
    // The file header: magic, sections, time, symbol table's offset, its
    // entries (auxiliary ones counted), optional header's size, flags; each
    // symbol table entry: name, value, section number, type, storage class,
    // number of auxiliary entries after it. Little-endian.
    constexpr std::size_t kHeader = 20, kEntry = 18;
    constexpr unsigned kZ80Magic = 0x805A;
    auto byte = [&](std::size_t at) { return unsigned(static_cast<unsigned char>(object[at])); };
    auto u16 = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
    auto u32 = [&](std::size_t at) { return std::uint64_t(u16(at)) | std::uint64_t(u16(at + 2)) << 16; };
    if (object.size() < kHeader || u16(0) != kZ80Magic) return true;
    const std::uint64_t table = u32(8), entries = u32(12);
    if (table > object.size() || entries > (object.size() - table) / kEntry) return true;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t at = std::size_t(table + i * kEntry);
        if (u16(at + 12) == 0) return true; // section 0: undefined, or common
        i += byte(at + 17);
    }
    return false;
}

} // namespace crvkit
