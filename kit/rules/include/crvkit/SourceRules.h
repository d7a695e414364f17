// The build kit's rules for a level set's source, one library that the kit's
// Build program links and that any other reader of level sets can link, so
// that a level set is judged by one piece of code: the calculator names made
// from a level name, what a level set must hold, which files it may include
// (and the words that read files or make macros, which stand only where the
// rules allow them), the symbols it uses, and the checks of what the
// assembler read and said against the same rules.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crvkit {

// A message about one line of a level set (line 0: about the whole file).
// `column` and `length` say which characters of the line it is about (bytes,
// from 0); a length of 0 means the line as a whole.
struct Diagnostic {
    int line = 0;
    std::string message;
    int column = 0;
    int length = 0;
};

// "ABC.crv:12: message", or "ABC.crv: message" for line 0.
std::string FormatDiagnostic(std::string_view file, const Diagnostic& d);

// On-calculator names of one level set. The TI-82, TI-83 and TI-83 Plus name
// programs with 1 to 8 of A-Z and 0-9, a letter first; the TI-85 and TI-86
// name variables with 1 to 8 letters (either case, case matters) and
// digits, a letter first.
struct CalcNames {
    std::string ti8x;   // TI-82, TI-83, TI-83 Plus
    std::string ti8586; // TI-85, TI-86
};

// Makes the names from a level name: trailing blanks dropped, every
// character a name cannot hold dropped (blanks, punctuation, anything not
// ASCII), digits before the first letter dropped, cut to 8, upper case for
// the TI-82/83/83 Plus. No letter at all: nullopt and why in `why`.
std::optional<CalcNames> MakeCalcNames(std::string_view levelName, std::string& why);

// The level set as the assembler gets it. Lone CRs become line ends and every
// line keeps its number. The quoted path of each .include and .incbin is
// mapped for this platform: "\" becomes "/", the path is taken relative to
// the program folder (letter case need not match), and it must name a
// regular file inside the program folder. Absolute and drive paths, and
// paths that climb out with "..", are refused. The mapped path is written
// back as an absolute path in assembler string escapes.
//
// The assembler reads a file wherever the words include or incbin (any
// letter case, with or without the dot) stand as a directive: after any
// number of labels, with or without colons, and even after another
// statement on the same line ("x = 1 .include ..."). So every such word in
// a line's code, outside quotes and comments, must be the one directive of
// a line of the plain form
//     [labels]  .include "PATH"        [labels]  .incbin "PATH"[, ...]
// and anything else is refused. Macros (.macro, .irp, .irpc) could build
// the directive's name from pieces and are refused as well. A file a level
// set includes may itself include nothing and define no macros.
struct Prepared {
    std::string text;
    std::vector<Diagnostic> errors;
};
Prepared PrepareSource(std::string_view source, const std::filesystem::path& programDir);

// One line of a level set as PrepareSource takes it: the line as the
// assembler gets it, or the reason it is refused (numbered `number`, with
// the columns of the word or path it is about). PrepareSource calls it for
// every line; an editor checking a line as it is typed calls it for that line.
struct PreparedLine {
    std::string text;
    std::optional<Diagnostic> error;
};
PreparedLine PrepareLine(std::string_view line, int number, const std::filesystem::path& programDir);

// The file an include path of a level set names ("Build\\Patterns.inc"),
// mapped as PrepareSource maps it; nullopt and why in `why` when it is
// refused.
std::optional<std::filesystem::path> MapIncludePath(std::string_view raw, const std::filesystem::path& programDir,
                                                    std::string& why);

// Whether a line may read a file or make a macro at all: PrepareLine passes
// every other line on as it is, and a caller may too.
bool MayReadFiles(std::string_view line);

// The words that read files or make macros (include, incbin, macro, irp,
// irpc), which the rules above let stand only as the one directive of an
// include line: a label or equate so named is refused. Any letter case,
// with or without the dot.
bool IsReservedWord(std::string_view word);
const std::vector<std::string_view>& ReservedWords();

// What every level set holds first (see the level-set source format): its
// name line, a .db with the name in quotes, and right after it the level
// table, .dw lines naming the levels. Looking only at .db and .dw lines
// (any letter case, dot optional, also .byte/.defb and .word/.defw), the
// first must be a name line and the next a level-table line. Everything
// else (comments, labels, equates, includes, instructions) is passed over.
// Returns the problems found, at the line they concern: the first .db/.dw
// line that is out of place, else the end of the file (line 1 for an empty
// file).
std::vector<Diagnostic> CheckLevelSetShape(std::string_view source);

// Numbers of the lines that use `symbol` as an operand (comments and quoted
// text skipped).
std::vector<int> LinesUsing(std::string_view source, std::string_view symbol);

// The labels a file defines ("Name:" at the start of a line), in file order.
std::vector<std::string> LabelsDefined(std::string_view source);

// Diagnostics for symbols the level set uses but nothing defines. Symbols
// used as a pattern ("X,pattern") get the list of known patterns.
std::vector<Diagnostic> UndefinedSymbols(std::string_view source, const std::vector<std::string>& symbols,
                                         const std::vector<std::string>& patterns);

// False only when `object` is a whole Z80 COFF object, as the assembler
// writes it, none of whose symbols lies in no section: nm would then list
// no undefined symbol, and the kit need not start it to ask. True for
// anything else: an undefined symbol (weak and common ones too, which nm
// tells apart), or an object this reading does not follow through.
bool MayHaveUndefinedSymbols(std::string_view object);

// The assembler's or linker's messages as the kit shows them: one
// "FILE:LINE: message" per message, the work folder's names (src.asm,
// src.o) replaced by the level set's file name `file`, paths inside the
// program folder shown relative to it, "Error: " dropped and "Warning: " /
// "Info: " shown as "warning: " / "note: ".
std::vector<std::string> ToolMessages(std::string_view text, std::string_view file, std::string_view programDir,
                                      std::string_view linkerName);

// The files named by a make-style dependency file as the assembler writes it.
std::vector<std::string> ReadDependencies(std::string_view text);

// Files the assembler read that lie outside the program folder (resolved
// through symbolic links, relative ones against `baseDir`); `allowed` are
// extra files that may be read wherever they are.
std::vector<std::string> FilesOutside(const std::vector<std::string>& deps, const std::filesystem::path& programDir,
                                      const std::filesystem::path& baseDir, const std::vector<std::string>& allowed);

} // namespace crvkit
