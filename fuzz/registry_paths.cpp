// Fuzz target: registry key paths and the writes and exports over them, on a
// private store in a private folder (platform/src/registry.cpp).
//
// The input is a small script, one operation a line; in an argument "%XX"
// stands for the byte XX (so a name may hold a line break):
//   create PATH | open PATH | read PATH   make or open a key (read: KEY_READ
//                                         only); it becomes the current key
//   set NAME=TEXT | dword NAME=N | bin NAME=BYTES | delvalue NAME
//                                         on the current key
//   delkey PATH | deltree PATH | export PATH
//   begin | commit | end                  a transaction (RegTransaction),
//                                         nested; end drops the innermost
// A PATH that starts with a root (HKCU, HKLM, HKCR or their long names) is
// taken from there, any other from the current key (HKCU at first).
//
// Invariants:
// - Nothing escapes: every write through a key under one root leaves the
//   other root's keys as they were; the store keeps its roots; every key
//   hangs from a root no deeper than 512 names, with a name of 1 to 255
//   bytes, no "\" and no control character; the private folder holds
//   nothing but the store's own files.
// - A value set reads back as it was set; a key made opens again.
// - An export reads back (as an importer reads REGEDIT4) to exactly what
//   the store holds under the key, read through the registry calls.
// - A transaction dropped without commit leaves the store as it was.
// - The store passes SQLite's integrity check.
#include "FuzzSupport.h"
#include "platform/registry.h"
#include "testsupport/Regedit4Reader.h"

#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

fuzz::PrivateFolder* g_folder = nullptr;
long g_run = 0;
std::string g_store;

// A read-only look at the store file, beside the registry's own connection.
class Look {
public:
    explicit Look(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fuzz::Broken(__FILE__, __LINE__, "cannot read the store");
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Look() { sqlite3_close(db_); }
    // The rows of a query, one text per row, columns joined by "|".
    std::vector<std::string> Rows(const char* sql, int64_t param = 0) {
        sqlite3_stmt* st = nullptr;
        std::vector<std::string> rows;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            fuzz::Broken(__FILE__, __LINE__, std::string("bad query: ") + sqlite3_errmsg(db_));
        if (sqlite3_bind_parameter_count(st) > 0) sqlite3_bind_int64(st, 1, param);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const void* p = sqlite3_column_blob(st, c);
                row += (c ? "|" : "") + std::string(p ? static_cast<const char*>(p) : "",
                                                    static_cast<size_t>(sqlite3_column_bytes(st, c)));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        FUZZ_CHECK(rc == SQLITE_DONE, std::string("the store cannot be read: ") + sqlite3_errstr(rc));
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

// Everything below key `id`: keys and values.
std::vector<std::string> Subtree(Look& look, int64_t id) {
    return look.Rows(
        "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id)"
        " SELECT 'k', k.id, k.parent, k.name, NULL, NULL FROM keys k JOIN sub ON k.id=sub.id"
        " UNION ALL SELECT 'v', v.key, v.seq, v.name, v.type, v.data FROM vals v JOIN sub ON v.key=sub.id"
        " ORDER BY 1, 2, 3",
        id);
}

std::vector<std::string> Everything(Look& look) {
    return look.Rows(
        "SELECT 'k', id, parent, name, NULL, NULL FROM keys UNION ALL SELECT 'v', key, seq, name, type, data FROM vals"
        " ORDER BY 1, 2, 3");
}

std::string Decode(std::string_view s) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// 1: HKEY_CURRENT_USER's keys, 2: HKEY_LOCAL_MACHINE's (HKEY_CLASSES_ROOT among them).
constexpr int64_t kCurrentUser = 1, kLocalMachine = 2;

struct Key {
    HKEY handle;
    int64_t root; // kCurrentUser or kLocalMachine
};

// The root a path names, and the rest of it; no root: nullopt.
std::optional<std::pair<Key, std::string>> Rooted(const std::string& path) {
    const size_t cut = path.find('\\');
    std::string first = path.substr(0, cut);
    for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string rest = cut == std::string::npos ? "" : path.substr(cut + 1);
    if (first == "HKCU" || first == "HKEY_CURRENT_USER")
        return std::make_pair(Key{HKEY_CURRENT_USER, kCurrentUser}, rest);
    if (first == "HKLM" || first == "HKEY_LOCAL_MACHINE")
        return std::make_pair(Key{HKEY_LOCAL_MACHINE, kLocalMachine}, rest);
    if (first == "HKCR" || first == "HKEY_CLASSES_ROOT")
        return std::make_pair(Key{HKEY_CLASSES_ROOT, kLocalMachine}, rest);
    return std::nullopt;
}

class Run {
public:
    explicit Run(const std::string& store) : look_(store) {}
    ~Run() {
        while (!tx_.empty()) End();
        for (HKEY h : handles_) RegCloseKey(h);
    }

    void Step(std::string_view line) {
        const size_t space = line.find(' ');
        const std::string op(line.substr(0, space));
        const std::string arg = space == std::string_view::npos ? "" : Decode(line.substr(space + 1));
        if (op == "create" || op == "open" || op == "read")
            Reach(op, arg);
        else if (op == "set" || op == "dword" || op == "bin")
            Set(op, arg);
        else if (op == "delvalue")
            Write(current_, [&] { return RegDeleteValueA(current_.handle, arg.c_str()); });
        else if (op == "delkey" || op == "deltree")
            Delete(op, arg);
        else if (op == "export")
            Export(arg);
        else if (op == "begin" && tx_.size() < 4)
            Begin();
        else if (op == "commit" && !tx_.empty())
            committed_.back() = committed_.back() || tx_.back()->Commit() == ERROR_SUCCESS;
        else if (op == "end" && !tx_.empty())
            End();
    }

private:
    std::pair<Key, std::string> Split(const std::string& path) {
        if (auto rooted = Rooted(path)) return *rooted;
        return {current_, path};
    }

    // Runs a write through `through` and checks that the other root's keys
    // stayed as they were.
    template <class F>
    LONG Write(const Key& through, F f) {
        const int64_t other = through.root == kCurrentUser ? kLocalMachine : kCurrentUser;
        const auto before = Subtree(look_, other);
        const LONG rc = f();
        FUZZ_CHECK(Subtree(look_, other) == before, "a write below one root changed the other");
        return rc;
    }

    void Reach(const std::string& op, const std::string& path) {
        const auto [base, rest] = Split(path);
        const HKEY from = base.handle;
        const std::string sub = rest;
        HKEY h = nullptr;
        LONG rc;
        if (op == "create") {
            rc = Write(base, [&] {
                return RegCreateKeyExA(from, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
            });
        } else {
            rc = RegOpenKeyExA(base.handle, rest.c_str(), 0, op == "read" ? KEY_READ : KEY_ALL_ACCESS, &h);
        }
        if (rc != ERROR_SUCCESS) {
            FUZZ_CHECK(h == nullptr, "a failed open gives a handle");
            return;
        }
        handles_.push_back(h);
        if (op == "create") {
            HKEY again = nullptr;
            FUZZ_CHECK(RegOpenKeyExA(base.handle, rest.c_str(), 0, KEY_READ, &again) == ERROR_SUCCESS,
                       "a key made does not open: " + fuzz::Shown(rest));
            RegCloseKey(again);
        }
        current_ = {h, base.root};
        readOnly_ = op == "read";
    }

    void Set(const std::string& op, const std::string& arg) {
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const std::string text = eq == std::string::npos ? "" : arg.substr(eq + 1);
        DWORD type = REG_SZ;
        std::string bytes = text + '\0';
        if (op == "dword") {
            const uint32_t n = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
            type = REG_DWORD;
            bytes.assign(reinterpret_cast<const char*>(&n), 4);
        } else if (op == "bin") {
            type = REG_BINARY;
            bytes = text;
        }
        const LONG rc = Write(current_, [&] {
            return RegSetValueExA(current_.handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()));
        });
        if (readOnly_) FUZZ_CHECK(rc != ERROR_SUCCESS, "a value set through a key opened to read");
        if (rc != ERROR_SUCCESS || readOnly_) return;
        DWORD gotType = 0, size = 0;
        std::string got(bytes.size() + 1, '\0');
        size = static_cast<DWORD>(got.size());
        FUZZ_CHECK(RegQueryValueExA(current_.handle, name.c_str(), nullptr, &gotType,
                                    reinterpret_cast<BYTE*>(got.data()), &size) == ERROR_SUCCESS,
                   "a value set cannot be read: " + fuzz::Shown(name));
        got.resize(size);
        FUZZ_CHECK(gotType == type && got == bytes, "a value reads back as another: " + fuzz::Shown(name));
    }

    void Delete(const std::string& op, const std::string& path) {
        const auto [base, rest] = Split(path);
        const HKEY from = base.handle;
        const std::string sub = rest;
        Write(base,
              [&] { return op == "delkey" ? RegDeleteKeyA(from, sub.c_str()) : RegDeleteTreeA(from, sub.c_str()); });
    }

    void Export(const std::string& path) {
        std::string text;
        if (RegExportRegedit4(path, &text) != ERROR_SUCCESS) return;
        const regedit4::Imported exported = regedit4::Read(text);
        FUZZ_CHECK(exported.bad.empty(), "an export line that does not read: " + fuzz::Shown(exported.bad.front()));
        FUZZ_CHECK(!exported.order.empty(), "an export without its key");
        // The key as the export names it, read through the registry calls.
        const std::string& shown = exported.order.front();
        const auto rooted = Rooted(shown);
        FUZZ_CHECK(rooted.has_value(), "an export names no root: " + fuzz::Shown(shown));
        regedit4::Imported held;
        FUZZ_CHECK(regedit4::CollectStore(rooted->first.handle, shown, rooted->second, &held),
                   "an exported key does not open: " + fuzz::Shown(held.bad.empty() ? shown : held.bad.front()));
        FUZZ_CHECK(exported.order == held.order && exported.keys == held.keys,
                   "the export of " + fuzz::Shown(path) + " does not read back to what the store holds:\n" +
                       fuzz::Shown(text, 2000));
    }

    void Begin() {
        if (tx_.empty()) snapshot_ = Everything(look_);
        tx_.push_back(std::make_unique<RegTransaction>());
        committed_.push_back(false);
    }

    void End() {
        const bool outer = tx_.size() == 1;
        const bool ok = tx_.back()->Status() == ERROR_SUCCESS;
        const bool committed = committed_.back();
        tx_.pop_back();
        committed_.pop_back();
        if (outer && ok && !committed)
            FUZZ_CHECK(Everything(look_) == snapshot_, "a transaction dropped without commit changed the store");
    }

    Look look_; // the committed store, as another reader sees it
    Key current_{HKEY_CURRENT_USER, kCurrentUser};
    bool readOnly_ = false;
    std::vector<HKEY> handles_;
    std::vector<std::unique_ptr<RegTransaction>> tx_;
    std::vector<bool> committed_;
    std::vector<std::string> snapshot_;
};

void CheckStore(const std::string& store) {
    Look look(store);
    const auto integrity = look.Rows("PRAGMA integrity_check");
    FUZZ_CHECK(integrity.size() == 1 && integrity[0] == "ok", "the store fails its integrity check");
    const auto roots = look.Rows("SELECT id, parent, name FROM keys WHERE id <= 4 ORDER BY id");
    FUZZ_CHECK(roots.size() == 4 && roots[0] == "1|0|HKEY_CURRENT_USER" && roots[1] == "2|0|HKEY_LOCAL_MACHINE" &&
                   roots[2] == "3|2|SOFTWARE" && roots[3] == "4|3|Classes",
               "the store lost its roots");
    // Every key hangs from a root, at most 512 names below it.
    const auto orphans = look.Rows(
        "WITH RECURSIVE hung(id, depth) AS (SELECT id, 0 FROM keys WHERE parent = 0"
        " UNION ALL SELECT k.id, hung.depth + 1 FROM keys k JOIN hung ON k.parent = hung.id WHERE hung.depth < 600)"
        " SELECT count(*) - (SELECT count(*) FROM hung), (SELECT max(depth) FROM hung) FROM keys");
    FUZZ_CHECK(orphans.size() == 1 && orphans[0].rfind("0|", 0) == 0, "keys that hang from no root: " + orphans[0]);
    FUZZ_CHECK(std::stoi(orphans[0].substr(2)) <= 512, "a key deeper than 512 names: " + orphans[0]);
    for (const std::string& name : look.Rows("SELECT name FROM keys WHERE id > 4")) {
        FUZZ_CHECK(!name.empty() && name.size() <= 255, "a key name of " + std::to_string(name.size()) + " bytes");
        for (char c : name)
            FUZZ_CHECK(c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                       "a key name with " + fuzz::Shown(name));
    }
    for (const std::string& name : look.Rows("SELECT name FROM vals"))
        FUZZ_CHECK(name.size() <= 16383, "a value name of " + std::to_string(name.size()) + " bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = new fuzz::PrivateFolder("registry");
    std::atexit([] { delete g_folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_folder) LLVMFuzzerInitialize(nullptr, nullptr);
    // A new store for every input: the registry opens it when the name
    // changes, and the last one's files go.
    const std::string previous = g_store;
    g_store = (g_folder->Path() / ("registry-" + std::to_string(++g_run) + ".db")).string();
    ::setenv("KESTRIX_REGISTRY", g_store.c_str(), 1);
    {
        HKEY h = nullptr;
        FUZZ_CHECK(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &h) == ERROR_SUCCESS, "a new store does not open");
        RegCloseKey(h);
    }
    if (!previous.empty())
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((previous + suffix).c_str());

    {
        Run run(g_store);
        const std::string_view script = fuzz::Text(data, size);
        size_t start = 0;
        while (start < script.size()) {
            size_t end = script.find('\n', start);
            if (end == std::string_view::npos) end = script.size();
            run.Step(script.substr(start, end - start));
            start = end + 1;
        }
    }
    CheckStore(g_store);
    for (const auto& entry : fs::directory_iterator(g_folder->Path())) {
        const std::string name = entry.path().filename().string();
        const std::string mine = fs::path(g_store).filename().string();
        FUZZ_CHECK(name == mine || name == mine + "-wal" || name == mine + "-shm" || name == mine + "-journal",
                   "a file beside the store: " + fuzz::Shown(name));
    }
    return 0;
}
