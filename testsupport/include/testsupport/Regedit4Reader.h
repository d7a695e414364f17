#pragma once
// REGEDIT4 text read back the way an importer reads it, and what the store
// holds read through the registry calls, in the same shape: key path ->
// value name -> (type, bytes). The registry tests, the soak and the registry
// fuzz target compare the two to show that an export reads back exactly.
#include "platform/registry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace regedit4 {

using platform::DWORD;

struct Imported {
    std::vector<std::string> order; // key paths in the order they came
    std::map<std::string, std::map<std::string, std::pair<DWORD, std::string>>> keys;
    std::vector<std::string> bad; // lines that could not be read
};

namespace detail {

inline bool Quoted(const std::string& l, size_t* at, std::string* out) {
    if (*at >= l.size() || l[*at] != '"') return false;
    for (++*at; *at < l.size(); ++*at) {
        char c = l[*at];
        if (c == '"') {
            ++*at;
            return true;
        }
        if (c == '\\') {
            if (++*at >= l.size() || (l[*at] != '\\' && l[*at] != '"')) return false;
            c = l[*at];
        }
        *out += c;
    }
    return false;
}

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0a,ff,..." from `at` to the end of the line.
inline bool HexBytes(const std::string& l, size_t at, std::string* out) {
    while (at < l.size()) {
        if (at + 2 > l.size() || HexDigit(l[at]) < 0 || HexDigit(l[at + 1]) < 0) return false;
        out->push_back(static_cast<char>(HexDigit(l[at]) * 16 + HexDigit(l[at + 1])));
        at += 2;
        if (at < l.size() && l[at++] != ',') return false;
        if (at == l.size() && l.back() == ',') return false;
    }
    return true;
}

inline bool HexNumber(const std::string& s, uint32_t* value) {
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (HexDigit(c) < 0) return false;
        v = v * 16 + static_cast<uint32_t>(HexDigit(c));
    }
    *value = v;
    return true;
}

} // namespace detail

inline Imported Read(const std::string& text) {
    Imported r;
    std::vector<std::string> lines;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    if (lines.empty() || lines[0] != "REGEDIT4") r.bad.push_back("no REGEDIT4 header");
    std::string key;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty()) continue;
        if (l.front() == '[' && l.back() == ']') {
            key = l.substr(1, l.size() - 2);
            r.order.push_back(key);
            r.keys[key];
            continue;
        }
        size_t at = 0;
        std::string name, data;
        DWORD type = 0;
        bool ok = !key.empty();
        if (ok && l[0] == '@')
            at = 1;
        else
            ok = ok && detail::Quoted(l, &at, &name);
        ok = ok && at < l.size() && l[at++] == '=';
        std::string rest = ok ? l.substr(at) : "";
        if (!ok) {
        } else if (rest.starts_with("\"")) {
            size_t q = 0;
            type = platform::REG_SZ;
            ok = detail::Quoted(rest, &q, &data) && q == rest.size();
            data += '\0';
        } else if (rest.starts_with("dword:") && rest.size() == 14) {
            type = platform::REG_DWORD;
            uint32_t v = 0;
            ok = detail::HexNumber(rest.substr(6), &v);
            data.assign(reinterpret_cast<const char*>(&v), 4);
        } else if (rest.starts_with("hex:")) {
            type = platform::REG_BINARY;
            ok = detail::HexBytes(rest, 4, &data);
        } else if (rest.starts_with("hex(") && rest.find("):") != std::string::npos) {
            size_t close = rest.find("):");
            uint32_t t = 0;
            ok = detail::HexNumber(rest.substr(4, close - 4), &t) && detail::HexBytes(rest, close + 2, &data);
            type = t;
        } else {
            ok = false;
        }
        if (!ok)
            r.bad.push_back(l);
        else
            r.keys[key][name] = {type, data};
    }
    return r;
}

// What the store holds at `sub` below `root` and everything below it, read
// through the registry calls; `shown` is the key's path as the export names
// it. False when a key cannot be opened (its path is in `bad`).
inline bool CollectStore(platform::HKEY root, const std::string& shown, const std::string& sub, Imported* into) {
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        into->bad.push_back(sub);
        return false;
    }
    into->order.push_back(shown);
    auto& values = into->keys[shown];
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        DWORD cch = static_cast<DWORD>(name.size()), type = 0, size = 0;
        if (RegEnumValueA(key, i, name.data(), &cch, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::string data(size, '\0');
        cch = static_cast<DWORD>(name.size());
        RegEnumValueA(key, i, name.data(), &cch, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        values[std::string(name.data(), cch)] = {type, data};
    }
    std::vector<std::string> kids;
    for (DWORD i = 0;; ++i) {
        char kid[256];
        DWORD cch = sizeof kid;
        if (RegEnumKeyExA(key, i, kid, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        kids.emplace_back(kid, cch);
    }
    RegCloseKey(key);
    bool ok = true;
    for (const auto& k : kids) ok = CollectStore(root, shown + "\\" + k, sub.empty() ? k : sub + "\\" + k, into) && ok;
    return ok;
}

} // namespace regedit4
