// The registry stand-in over SQLite.
//
// Schema: keys(id, parent, name, fold) with (parent, fold) unique, where fold
// is the name with its letters made small; vals(seq, key, name, fold, type,
// data) with (key, fold) unique, seq keeping the order values were first set.
// Names are stored as blobs: they are single-byte text, not UTF-8.
// Keys 1 and 2 are HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; 3 and 4 are
// HKLM\SOFTWARE and HKLM\SOFTWARE\Classes, which HKEY_CLASSES_ROOT shows.
#include "platform/registry.h"

#include "faultvfs.h"
#include "platform/faults.h"
#include "platform/home.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string_view>
#include <unistd.h>
#include <vector>

struct platform::RegKeyHandle {
    int64_t id;
    REGSAM sam;
    std::string store;
    size_t depth; // names from HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER down to the key
};

namespace platform {
namespace {

constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;
constexpr int64_t kCurrentUser = 1, kLocalMachine = 2, kSoftware = 3, kClasses = 4;
constexpr size_t kMaxName = 255;
// The system's limit: a key lies at most 512 names below HKEY_LOCAL_MACHINE
// or HKEY_CURRENT_USER (HKEY_CLASSES_ROOT is two of them down already).
constexpr size_t kMaxDepth = 512;
constexpr size_t kClassesDepth = 2;

// Key names are printable: a control character (a line break above all)
// could make the key's REGEDIT4 text say something else.
bool HasControl(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

struct Store {
    std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    std::string path;
    int txDepth = 0;
    int calls = 0; // registry calls under way on this thread (one calls another)
    // The user may read the store but not write it: every write is refused
    // with ERROR_ACCESS_DENIED.
    bool readOnly = false;
    // Read as an immutable file, which sees nobody else's writes: opened
    // afresh for every call, so each call sees the store as it is.
    bool immutable = false;
    std::set<HKEY> handles;
};
Store& S() {
    static auto* s = new Store; // never destroyed: handles may be closed during exit
    return *s;
}

std::string Fold(std::string_view name) {
    std::string f(name);
    for (char& c : f) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) c = static_cast<char>(b + 32);
    }
    return f;
}

// Empty when the user has no data folder (no XDG_DATA_HOME, no home folder):
// then there is no store to open, rather than one in "/" or a shared folder.
std::string DefaultStorePath() {
    const std::string data = DataFolder();
    return data.empty() ? std::string() : data + "/kestrix/registry.db";
}

std::string CurrentStorePath() {
    const char* env = std::getenv("KESTRIX_REGISTRY");
    if (env && *env) return env;
    return DefaultStorePath();
}

// ---- SQL helpers ----

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) == SQLITE_OK; }
    ~Stmt() { sqlite3_finalize(st_); }
    bool Ok() const { return ok_; }
    Stmt& Int(int i, int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Stmt& Blob(int i, std::string_view v) {
        sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error
    int Step() { return ok_ ? sqlite3_step(st_) : SQLITE_ERROR; }
    int64_t ColInt(int c) { return sqlite3_column_int64(st_, c); }
    std::string ColBlob(int c) {
        const void* p = sqlite3_column_blob(st_, c);
        int n = sqlite3_column_bytes(st_, c);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* st_ = nullptr;
    bool ok_ = false;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Statements that wait for the write lock can still see SQLITE_BUSY when the
// busy handler gives up in a lock upgrade; try again for a while.
bool ExecRetry(sqlite3* db, const char* sql) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return true;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return false;
        sqlite3_sleep(25);
    }
    return false;
}

bool InitSchema(sqlite3* db) {
    sqlite3_busy_timeout(db, 30000);
    // WAL lets readers go on while one process writes; NORMAL sync keeps every
    // committed write across a killed process.
    if (!ExecRetry(db, "PRAGMA journal_mode=WAL")) return false;
    Exec(db, "PRAGMA synchronous=NORMAL");
    if (!ExecRetry(db, "BEGIN IMMEDIATE")) return false;
    bool ok = Exec(db,
                   "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
                   " name BLOB NOT NULL, fold BLOB NOT NULL, UNIQUE(parent, fold));"
                   "CREATE TABLE IF NOT EXISTS vals(seq INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
                   " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                   " UNIQUE(key, fold));"
                   "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key, seq);");
    auto root = [&](int64_t id, int64_t parent, const char* name) {
        Stmt st(db, "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(?,?,?,?)");
        ok = ok && st.Int(1, id).Int(2, parent).Blob(3, name).Blob(4, Fold(name)).Step() == SQLITE_DONE;
    };
    root(kCurrentUser, 0, "HKEY_CURRENT_USER");
    root(kLocalMachine, 0, "HKEY_LOCAL_MACHINE");
    root(kSoftware, kLocalMachine, "SOFTWARE");
    root(kClasses, kSoftware, "Classes");
    if (!ok) {
        Exec(db, "ROLLBACK");
        return false;
    }
    return ExecRetry(db, "COMMIT");
}

// The fault-injection seam reaches the store's files only in a process that
// plans faults (a test); every other one uses SQLite's own VFS directly.
const char* Vfs() { return faults::Armed() ? faults::SqliteVfs() : nullptr; }

// Opens the store to read and write (creating it when it is missing).
// Null when it cannot be; *denied then tells whether the right to write is
// what stands in the way (the file's, its folder's, the file system's).
sqlite3* OpenWritable(const std::string& path, bool* denied) {
    *denied = false;
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, Vfs());
    // A file we may not write opens for reading only; close it before a
    // statement touches it (which would make its log files).
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        *denied = true;
    } else if (rc == SQLITE_OK && InitSchema(db)) {
        return db;
    } else {
        int code = (db ? sqlite3_extended_errcode(db) : rc) & 0xff;
        // A file that cannot be opened is one we may not write only when the
        // system says so: a full disk, too many open files or an I/O error
        // is a failure of the store, not a store to read only.
        const int system = db ? sqlite3_system_errno(db) : 0;
        const bool refused = system == 0 || system == EACCES || system == EPERM || system == EROFS;
        *denied = code == SQLITE_READONLY || ((code == SQLITE_CANTOPEN || code == SQLITE_PERM) && refused);
    }
    sqlite3_close_v2(db);
    return nullptr;
}

// "file:" URI of a path: %, ? and # would be read as URI syntax.
std::string FileUri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%')
            uri += "%25";
        else if (c == '?')
            uri += "%3f";
        else if (c == '#')
            uri += "%23";
        else
            uri += c;
    }
    return uri;
}

sqlite3* OpenUri(const std::string& uri) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, Vfs()) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        Stmt keys(db, "SELECT id, parent, name, fold FROM keys LIMIT 1");
        Stmt vals(db, "SELECT seq, key, name, fold, type, data FROM vals LIMIT 1");
        int k = keys.Step(), v = vals.Step();
        if ((k == SQLITE_ROW || k == SQLITE_DONE) && (v == SQLITE_ROW || v == SQLITE_DONE)) return db;
    }
    sqlite3_close_v2(db);
    return nullptr;
}

// Opens a store this user may read but not write. While its write-ahead log
// is there (a writer is at work, or one was killed), through the log, so
// that every committed write is seen. Without a log, as an immutable file:
// a reader that may not write must not make the log files either (in a
// read-only folder it cannot; in a writable one they would belong to it and
// stand in the way of the store's owner).
sqlite3* OpenReadOnly(const std::string& path, bool* immutable) {
    std::error_code ec;
    const bool log = std::filesystem::exists(path + "-wal", ec);
    const bool emptyLog = !log || std::filesystem::file_size(path + "-wal", ec) == 0;
    *immutable = false;
    if (log || std::filesystem::exists(path + "-shm", ec)) {
        if (sqlite3* db = OpenUri(FileUri(path) + "?mode=ro")) return db;
        if (!emptyLog) return nullptr; // committed writes we cannot see: no stale answers
    }
    *immutable = true;
    return OpenUri(FileUri(path) + "?immutable=1");
}

// The connection for the current store; null when it cannot be opened.
sqlite3* Db() {
    Store& s = S();
    std::string path = CurrentStorePath();
    const bool freshView = s.immutable && s.calls <= 1 && s.txDepth == 0;
    if (s.db && (path == s.path || s.txDepth > 0) && !freshView) return s.db;
    if (s.db) {
        sqlite3_close_v2(s.db);
        s.db = nullptr;
    }
    if (path.empty()) return nullptr;
    if (!std::getenv("KESTRIX_REGISTRY") || !*std::getenv("KESTRIX_REGISTRY")) {
        std::error_code ec; // the default folder is ours to make; a named store's is not
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    bool denied = false, immutable = false;
    sqlite3* db = OpenWritable(path, &denied);
    const bool readOnly = !db && denied;
    if (readOnly) db = OpenReadOnly(path, &immutable);
    if (!db) return nullptr;
    s.db = db;
    s.path = path;
    s.readOnly = readOnly;
    s.immutable = immutable;
    return db;
}

// ---- keys ----

struct Resolved {
    int64_t id = 0;
    REGSAM sam = 0;
    size_t depth = 0;
};

bool KeyExists(sqlite3* db, int64_t id) {
    Stmt st(db, "SELECT 1 FROM keys WHERE id=?");
    return st.Int(1, id).Step() == SQLITE_ROW;
}

LONG Resolve(HKEY h, Resolved* out) {
    auto v = reinterpret_cast<uintptr_t>(h);
    if (v == 0x80000000u)
        *out = {kClasses, KEY_ALL_ACCESS, kClassesDepth};
    else if (v == 0x80000001u)
        *out = {kCurrentUser, KEY_ALL_ACCESS, 0};
    else if (v == 0x80000002u)
        *out = {kLocalMachine, KEY_ALL_ACCESS, 0};
    else {
        Store& s = S();
        if (!h || !s.handles.count(h) || h->store != s.path) return ERROR_INVALID_HANDLE;
        if (!KeyExists(s.db, h->id)) return ERROR_KEY_DELETED;
        *out = {h->id, h->sam, h->depth};
    }
    return ERROR_SUCCESS;
}

// Splits "A\B\C" into names. A trailing "\" is allowed; a leading one, an
// empty name in the middle, or a name longer than 255 bytes is refused.
LONG SplitPath(const char* subKey, std::vector<std::string>* names) {
    names->clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    std::string_view p(subKey);
    if (p.front() == '\\') return ERROR_BAD_PATHNAME;
    if (p.back() == '\\') p.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t end = p.find('\\', start);
        std::string_view name = p.substr(start, end == std::string_view::npos ? p.npos : end - start);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxName) return ERROR_INVALID_PARAMETER;
        names->emplace_back(name);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

std::optional<int64_t> Child(sqlite3* db, int64_t parent, std::string_view name) {
    Stmt st(db, "SELECT id FROM keys WHERE parent=? AND fold=?");
    if (st.Int(1, parent).Blob(2, Fold(name)).Step() == SQLITE_ROW) return st.ColInt(0);
    return std::nullopt;
}

LONG Walk(sqlite3* db, int64_t from, const std::vector<std::string>& names, int64_t* id) {
    int64_t cur = from;
    for (const auto& n : names) {
        auto next = Child(db, cur, n);
        if (!next) return ERROR_FILE_NOT_FOUND;
        cur = *next;
    }
    *id = cur;
    return ERROR_SUCCESS;
}

HKEY NewHandle(int64_t id, REGSAM sam, size_t depth) {
    Store& s = S();
    HKEY h = new RegKeyHandle{id, sam, s.path, depth};
    s.handles.insert(h);
    return h;
}

// Runs a write as one transaction, or as a savepoint inside the caller's
// RegTransaction. f returns ERROR_SUCCESS to keep its changes.
template <class F>
LONG Write(sqlite3* db, F f) {
    Store& s = S();
    if (s.readOnly) return ERROR_ACCESS_DENIED;
    bool nested = s.txDepth > 0;
    if (!(nested ? Exec(db, "SAVEPOINT op") : ExecRetry(db, "BEGIN IMMEDIATE")))
        return (sqlite3_extended_errcode(db) & 0xff) == SQLITE_READONLY ? ERROR_ACCESS_DENIED
                                                                        : ERROR_REGISTRY_IO_FAILED;
    LONG rc = f();
    if (nested) {
        if (rc != ERROR_SUCCESS) Exec(db, "ROLLBACK TO op");
        Exec(db, "RELEASE op");
        return rc;
    }
    if (rc != ERROR_SUCCESS) {
        Exec(db, "ROLLBACK");
        return rc;
    }
    if (!ExecRetry(db, "COMMIT")) {
        Exec(db, "ROLLBACK");
        return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}

LONG DeleteSubtree(sqlite3* db, int64_t id, bool keepTop) {
    if (id <= kClasses && !keepTop) return ERROR_ACCESS_DENIED;
    Stmt sub(db,
             "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id)"
             " SELECT id FROM sub");
    sub.Int(1, id);
    std::vector<int64_t> ids;
    int rc;
    while ((rc = sub.Step()) == SQLITE_ROW) ids.push_back(sub.ColInt(0));
    if (rc != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
    for (int64_t k : ids) {
        if (keepTop && k == id) {
            Stmt dv(db, "DELETE FROM vals WHERE key=?");
            if (dv.Int(1, k).Step() != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
            continue;
        }
        if (k <= kClasses) return ERROR_ACCESS_DENIED; // the roots and HKCR's home stay
        Stmt dv(db, "DELETE FROM vals WHERE key=?");
        Stmt dk(db, "DELETE FROM keys WHERE id=?");
        if (dv.Int(1, k).Step() != SQLITE_DONE || dk.Int(1, k).Step() != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}

const char* RootName(int64_t id) {
    switch (id) {
    case kCurrentUser: return "HKEY_CURRENT_USER";
    case kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case kClasses: return "HKEY_CLASSES_ROOT";
    default: return nullptr;
    }
}

// One call on the store: holds the store's lock until the call returns and
// has the connection for the current store (null when it cannot be opened).
struct Call {
    Call() : lock(S().mutex), db((++S().calls, Db())) {}
    ~Call() { --S().calls; }
    std::lock_guard<std::recursive_mutex> lock;
    sqlite3* db;
    Resolved key;
    std::vector<std::string> names;

    // The store is open and hKey names a live key that allows `need` (any
    // one of its rights; 0 asks for none).
    LONG Open(HKEY hKey, REGSAM need = 0) {
        if (!db) return ERROR_REGISTRY_IO_FAILED;
        if (LONG rc = Resolve(hKey, &key)) return rc;
        if (need && !(key.sam & need)) return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    }
    // As Open, and subKey split into `names` below key.
    LONG OpenPath(HKEY hKey, const char* subKey) {
        if (LONG rc = Open(hKey)) return rc;
        return SplitPath(subKey, &names);
    }
};

// Steps st to its first row: ERROR_SUCCESS on a row, `none` when there is
// none, ERROR_REGISTRY_IO_FAILED on an error.
LONG FirstRow(Stmt& st, LONG none) {
    int step = st.Step();
    if (step == SQLITE_DONE) return none;
    return step == SQLITE_ROW ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

// A name into the caller's buffer of *cch characters with its terminating
// NUL; *cch becomes its length, or the room it needs (ERROR_MORE_DATA).
LONG CopyName(const std::string& n, char* buf, DWORD* cch) {
    if (*cch < n.size() + 1) {
        *cch = static_cast<DWORD>(n.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buf, n.c_str(), n.size() + 1);
    *cch = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

// Value data for the caller: *cbData (when given) becomes its size, and data
// (when given) receives it if *cbData had room, else ERROR_MORE_DATA.
LONG CopyData(const std::string& bytes, BYTE* data, DWORD* cbData) {
    if (!cbData) return ERROR_SUCCESS;
    DWORD room = *cbData;
    *cbData = static_cast<DWORD>(bytes.size());
    if (!data) return ERROR_SUCCESS;
    if (room < bytes.size()) return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

} // namespace

// ---- the calls ----

LONG RegCreateKeyExA(HKEY hKey, const char* subKey, DWORD, char*, DWORD, REGSAM sam, const void*, HKEY* result,
                     DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Call call;
    if (LONG rc = call.OpenPath(hKey, subKey)) return rc;
    const size_t depth = call.key.depth + call.names.size();
    if (depth > kMaxDepth) return ERROR_INVALID_PARAMETER;
    sqlite3* db = call.db;
    int64_t id = call.key.id;
    if (S().readOnly) { // a key that is there opens; making one is refused
        if (LONG rc = Walk(db, call.key.id, call.names, &id))
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : rc;
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        *result = NewHandle(id, sam, depth);
        return ERROR_SUCCESS;
    }
    bool created = false;
    LONG rc = Write(db, [&]() -> LONG {
        for (const auto& n : call.names) {
            auto next = Child(db, id, n);
            if (!next) {
                if (!(call.key.sam & KEY_CREATE_SUB_KEY) || HasControl(n)) return ERROR_ACCESS_DENIED;
                Stmt ins(db, "INSERT INTO keys(parent, name, fold) VALUES(?,?,?)");
                if (ins.Int(1, id).Blob(2, n).Blob(3, Fold(n)).Step() != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
                next = sqlite3_last_insert_rowid(db);
                created = true;
            }
            id = *next;
        }
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(id, sam, depth);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY hKey, const char* subKey, DWORD, REGSAM sam, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Call call;
    if (LONG rc = call.OpenPath(hKey, subKey)) return rc;
    int64_t id = 0;
    if (LONG rc = Walk(call.db, call.key.id, call.names, &id)) return rc;
    *result = NewHandle(id, sam, call.key.depth + call.names.size());
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
    if (!data && cbData) return ERROR_INVALID_PARAMETER;
    std::string name = valueName ? valueName : "";
    if (name.size() > 16383) return ERROR_INVALID_PARAMETER;
    Call call;
    if (LONG rc = call.Open(hKey, KEY_SET_VALUE)) return rc;
    sqlite3* db = call.db;
    std::string_view bytes(reinterpret_cast<const char*>(data), data ? cbData : 0);
    return Write(db, [&]() -> LONG {
        Stmt st(db,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?,?,?,?,?)"
                " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
        st.Int(1, call.key.id).Blob(2, name).Blob(3, Fold(name)).Int(4, type).Blob(5, bytes);
        return st.Step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    });
}

LONG RegQueryValueExA(HKEY hKey, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* cbData) {
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    std::string name = valueName ? valueName : "";
    Call call;
    if (LONG rc = call.Open(hKey, KEY_QUERY_VALUE)) return rc;
    Stmt st(call.db, "SELECT type, data FROM vals WHERE key=? AND fold=?");
    if (LONG rc = FirstRow(st.Int(1, call.key.id).Blob(2, Fold(name)), ERROR_FILE_NOT_FOUND)) return rc;
    if (type) *type = static_cast<DWORD>(st.ColInt(0));
    return CopyData(st.ColBlob(1), data, cbData);
}

LONG RegCloseKey(HKEY hKey) {
    auto v = reinterpret_cast<uintptr_t>(hKey);
    if (v >= 0x80000000u && v <= 0x80000002u) return ERROR_SUCCESS;
    Store& s = S();
    std::lock_guard lock(s.mutex);
    if (!hKey || !s.handles.erase(hKey)) return ERROR_INVALID_HANDLE;
    delete hKey;
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY hKey, const char* subKey) {
    if (!subKey || !*subKey) return ERROR_BAD_PATHNAME;
    Call call;
    if (LONG rc = call.OpenPath(hKey, subKey)) return rc;
    sqlite3* db = call.db;
    return Write(db, [&]() -> LONG {
        int64_t id = 0;
        if (LONG rc = Walk(db, call.key.id, call.names, &id)) return rc;
        Stmt kids(db, "SELECT 1 FROM keys WHERE parent=? LIMIT 1");
        if (kids.Int(1, id).Step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        return DeleteSubtree(db, id, false);
    });
}

LONG RegDeleteTreeA(HKEY hKey, const char* subKey) {
    Call call;
    if (LONG rc = call.OpenPath(hKey, subKey)) return rc;
    bool keepTop = call.names.empty(); // the key itself: only its values and subkeys go
    if (keepTop && !(call.key.sam & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    sqlite3* db = call.db;
    return Write(db, [&]() -> LONG {
        int64_t id = 0;
        if (LONG rc = Walk(db, call.key.id, call.names, &id)) return rc;
        return DeleteSubtree(db, id, keepTop);
    });
}

LONG RegDeleteValueA(HKEY hKey, const char* valueName) {
    std::string name = valueName ? valueName : "";
    Call call;
    if (LONG rc = call.Open(hKey, KEY_SET_VALUE)) return rc;
    sqlite3* db = call.db;
    return Write(db, [&]() -> LONG {
        Stmt st(db, "DELETE FROM vals WHERE key=? AND fold=?");
        if (st.Int(1, call.key.id).Blob(2, Fold(name)).Step() != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
        return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD index, char* name, DWORD* cchName, DWORD*, char*, DWORD*, void*) {
    if (!name || !cchName) return ERROR_INVALID_PARAMETER;
    Call call;
    if (LONG rc = call.Open(hKey, KEY_ENUMERATE_SUB_KEYS)) return rc;
    Stmt st(call.db, "SELECT name FROM keys WHERE parent=? ORDER BY fold, id LIMIT 1 OFFSET ?");
    if (LONG rc = FirstRow(st.Int(1, call.key.id).Int(2, index), ERROR_NO_MORE_ITEMS)) return rc;
    return CopyName(st.ColBlob(0), name, cchName);
}

LONG RegEnumValueA(HKEY hKey, DWORD index, char* valueName, DWORD* cchValueName, DWORD*, DWORD* type, BYTE* data,
                   DWORD* cbData) {
    if (!valueName || !cchValueName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
    Call call;
    if (LONG rc = call.Open(hKey, KEY_QUERY_VALUE)) return rc;
    Stmt st(call.db, "SELECT name, type, data FROM vals WHERE key=? ORDER BY seq LIMIT 1 OFFSET ?");
    if (LONG rc = FirstRow(st.Int(1, call.key.id).Int(2, index), ERROR_NO_MORE_ITEMS)) return rc;
    if (LONG rc = CopyName(st.ColBlob(0), valueName, cchValueName)) return rc;
    if (type) *type = static_cast<DWORD>(st.ColInt(1));
    return CopyData(st.ColBlob(2), data, cbData);
}

// ---- conveniences ----

LONG RegQueryStringValue(HKEY hKey, const char* valueName, std::string* value) {
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(hKey, valueName, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    std::string buf(size, '\0');
    rc = RegQueryValueExA(hKey, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    if (rc != ERROR_SUCCESS) return rc;
    buf.resize(size);
    if (auto nul = buf.find('\0'); nul != std::string::npos) buf.resize(nul);
    *value = std::move(buf);
    return ERROR_SUCCESS;
}

LONG RegSetStringValue(HKEY hKey, const char* valueName, const std::string& value) {
    return RegSetValueExA(hKey, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG RegOpenPath(const std::string& fullPath, REGSAM sam, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    size_t cut = fullPath.find('\\');
    std::string root = Fold(fullPath.substr(0, cut));
    std::string rest = cut == std::string::npos ? "" : fullPath.substr(cut + 1);
    HKEY base = nullptr;
    if (root == "hkey_classes_root" || root == "hkcr")
        base = HKEY_CLASSES_ROOT;
    else if (root == "hkey_current_user" || root == "hkcu")
        base = HKEY_CURRENT_USER;
    else if (root == "hkey_local_machine" || root == "hklm")
        base = HKEY_LOCAL_MACHINE;
    else
        return ERROR_BAD_PATHNAME;
    if (cut != std::string::npos && rest.empty()) return ERROR_BAD_PATHNAME;
    return RegOpenKeyExA(base, rest.c_str(), 0, sam, result);
}

namespace {
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string HexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i) out += ',';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A value as REGEDIT4 writes it, in a form that reads back to the same type
// and bytes. A string is quoted only when quoting keeps it exactly: one
// terminating NUL and no control character inside (a line break would make
// lines of its own); any other string is its bytes, hex(1):.
std::string ValueText(DWORD type, const std::string& bytes) {
    if (type == REG_SZ && !bytes.empty() && bytes.back() == '\0') {
        std::string_view text(bytes.data(), bytes.size() - 1);
        if (!HasControl(text)) return Quote(std::string(text));
    }
    if (type == REG_DWORD && bytes.size() == 4) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        return buf;
    }
    char kind[24];
    if (type == REG_BINARY)
        std::snprintf(kind, sizeof kind, "hex:");
    else
        std::snprintf(kind, sizeof kind, "hex(%x):", static_cast<unsigned>(type));
    return kind + HexBytes(bytes);
}

// The key at `id` and everything below it, one section per key, each key
// before its sub-keys and sub-keys in name order. The walk keeps its own
// list of keys still to write instead of recursing, so no depth of the tree
// can exhaust the stack. A name REGEDIT4 cannot show gives ERROR_BADKEY.
LONG ExportTree(sqlite3* db, int64_t top, const std::string& topPath, std::string* out) {
    struct Pending {
        int64_t id;
        std::string path;
    };
    std::vector<Pending> todo{{top, topPath}};
    while (!todo.empty()) {
        Pending key = std::move(todo.back());
        todo.pop_back();
        *out += "[" + key.path + "]\r\n";
        Stmt vals(db, "SELECT name, type, data FROM vals WHERE key=? ORDER BY length(fold)<>0, seq");
        vals.Int(1, key.id);
        int rc;
        while ((rc = vals.Step()) == SQLITE_ROW) {
            std::string name = vals.ColBlob(0);
            if (HasControl(name)) return ERROR_BADKEY;
            *out += (name.empty() ? "@" : Quote(name)) + "=" +
                    ValueText(static_cast<DWORD>(vals.ColInt(1)), vals.ColBlob(2)) + "\r\n";
        }
        if (rc != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
        *out += "\r\n";
        Stmt kids(db, "SELECT id, name FROM keys WHERE parent=? ORDER BY fold DESC, id DESC");
        kids.Int(1, key.id);
        while ((rc = kids.Step()) == SQLITE_ROW) { // last first: the first comes off the list first
            std::string name = kids.ColBlob(1);
            if (HasControl(name)) return ERROR_BADKEY;
            todo.push_back({kids.ColInt(0), key.path + "\\" + name});
        }
        if (rc != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}
} // namespace

LONG RegExportRegedit4(const std::string& fullPath, std::string* text) {
    if (!text) return ERROR_INVALID_PARAMETER;
    Call call;
    sqlite3* db = call.db;
    if (!db) return ERROR_REGISTRY_IO_FAILED;
    Store& s = S();
    // One consistent view from finding the key to reading its last value.
    bool ownTx = s.txDepth == 0 && Exec(db, "BEGIN");
    struct End {
        sqlite3* db;
        bool on;
        ~End() {
            if (on) Exec(db, "COMMIT");
        }
    } end{db, ownTx};
    HKEY h = nullptr;
    if (LONG rc = RegOpenPath(fullPath, KEY_READ, &h)) return rc;
    int64_t id = h->id;
    RegCloseKey(h);
    // The key's own path with the case its names were stored with.
    std::vector<std::string> names;
    int64_t cur = id;
    while (!RootName(cur)) {
        Stmt st(db, "SELECT parent, name FROM keys WHERE id=?");
        if (st.Int(1, cur).Step() != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
        names.insert(names.begin(), st.ColBlob(1));
        cur = st.ColInt(0);
    }
    // Under HKEY_LOCAL_MACHINE\SOFTWARE\Classes, name the path as asked (HKCR or HKLM).
    std::string root = RootName(cur);
    std::string asked = Fold(fullPath.substr(0, fullPath.find('\\')));
    if (cur == kClasses && (asked == "hkey_local_machine" || asked == "hklm"))
        root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
    std::string path = root;
    for (const auto& n : names) {
        if (HasControl(n)) return ERROR_BADKEY;
        path += "\\" + n;
    }
    std::string out = "REGEDIT4\r\n\r\n";
    if (LONG rc = ExportTree(db, id, path, &out)) return rc;
    *text = std::move(out);
    return ERROR_SUCCESS;
}

std::string RegStorePath() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    return s.txDepth > 0 && s.db ? s.path : CurrentStorePath();
}

RegTransaction::RegTransaction() {
    Store& s = S();
    s.mutex.lock();
    ++s.txDepth;
    if (s.txDepth > 1) {
        status_ = ERROR_SUCCESS;
        return;
    }
    --s.txDepth; // open the store for the current path first
    sqlite3* db = Db();
    ++s.txDepth;
    if (db && s.readOnly)
        status_ = ERROR_ACCESS_DENIED;
    else
        status_ = db && ExecRetry(db, "BEGIN IMMEDIATE") ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegTransaction::Commit() {
    Store& s = S();
    if (done_ || status_ != ERROR_SUCCESS) return status_ == ERROR_SUCCESS ? ERROR_INVALID_HANDLE : status_;
    done_ = true;
    if (s.txDepth > 1) return ERROR_SUCCESS;
    if (!ExecRetry(s.db, "COMMIT")) {
        Exec(s.db, "ROLLBACK");
        status_ = ERROR_REGISTRY_IO_FAILED;
    }
    return status_;
}

RegTransaction::~RegTransaction() {
    Store& s = S();
    if (s.txDepth == 1 && !done_ && status_ == ERROR_SUCCESS) Exec(s.db, "ROLLBACK");
    --s.txDepth;
    s.mutex.unlock();
}

} // namespace platform
