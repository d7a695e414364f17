#include "platform/batch.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {
namespace {

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The arguments of a call: an optional plain one taken as written, then
// quoted ones, each after one blank. nullopt when the text is not of that form.
std::optional<std::vector<std::string>> CallArguments(std::string_view rest) {
    std::vector<std::string> args;
    const size_t quote = rest.find('"');
    std::string_view plain = rest.substr(0, quote);
    if (quote == std::string_view::npos) {
        if (!plain.empty()) args.emplace_back(plain);
        return args;
    }
    if (!plain.empty()) {
        if (plain.back() != ' ') return std::nullopt; // a quote inside the plain argument
        plain.remove_suffix(1);
        if (!plain.empty()) args.emplace_back(plain);
    }
    rest.remove_prefix(quote);
    while (!rest.empty()) {
        if (rest.front() != '"') return std::nullopt;
        const size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        args.emplace_back(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (rest.empty()) break;
        if (rest.size() < 2 || rest.front() != ' ') return std::nullopt;
        rest.remove_prefix(1);
    }
    return args;
}

} // namespace

BatchScript ParseBatchScript(std::string_view text) {
    BatchScript script;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        ++number;

        auto fail = [&](std::string why) {
            script.commands.clear();
            script.errorLine = number;
            script.error = std::move(why);
            return script;
        };

        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        BatchCommand c;
        c.line = number;
        if (!line.empty() && line.front() == '@') {
            c.quiet = true;
            line.remove_prefix(1);
            while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        }
        if (TrimBlanks(line).empty() || line.substr(0, 2) == "::") continue;
        c.source = std::string(line);
        const size_t blank = line.find_first_of(" \t");
        const std::string_view word = line.substr(0, blank);
        const std::string_view rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);

        if (SameWord(word, "rem")) continue;
        if (SameWord(word, "echo")) {
            const std::string_view mode = TrimBlanks(rest);
            if (SameWord(mode, "off") || SameWord(mode, "on")) {
                c.kind = BatchCommand::Kind::EchoMode;
                c.echoOn = SameWord(mode, "on");
            } else {
                c.kind = BatchCommand::Kind::Echo;
                c.text = std::string(rest);
            }
        } else if (SameWord(word, "cd") || SameWord(word, "chdir")) {
            std::string_view path = rest;
            if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
            if (path.empty()) return fail("cd needs a folder");
            if (path.find('"') != std::string_view::npos) return fail("a folder to change into holds a quote");
            c.kind = BatchCommand::Kind::Cd;
            c.text = std::string(path);
        } else if (SameWord(word, "call")) {
            const size_t space = rest.find(' ');
            const std::string_view program = rest.substr(0, space);
            if (program.empty() || program.find_first_of("\"\t") != std::string_view::npos)
                return fail("call needs the name of a program");
            auto args = CallArguments(space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1));
            if (!args) return fail("the arguments of call are a plain one, then quoted ones, each after one blank");
            c.kind = BatchCommand::Kind::Call;
            c.program = std::string(program);
            c.arguments = std::move(*args);
        } else if (SameWord(word, "exit")) {
            std::string_view code = TrimBlanks(rest);
            if (code.size() >= 2 && SameWord(code.substr(0, 2), "/b")) code = TrimBlanks(code.substr(2));
            c.kind = BatchCommand::Kind::Exit;
            if (!code.empty()) {
                int value = 0;
                auto [ptr, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
                if (ec != std::errc() || ptr != code.data() + code.size()) return fail("exit takes a number");
                c.exitCode = value;
            }
        } else {
            return fail("'" + std::string(word) + "' is not a command the script runner knows");
        }
        script.commands.push_back(std::move(c));
    }
    return script;
}

} // namespace platform
