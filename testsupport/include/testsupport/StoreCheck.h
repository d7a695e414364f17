#pragma once
// What SQLite says of a registry store's soundness, read without writing to
// it: "ok" for a sound store, else the first problem (or "no answer" when the
// store cannot be opened). The test that includes it links SQLite.
#include <sqlite3.h>

#include <string>

namespace testsupport {

inline std::string IntegrityCheck(const std::string& store) {
    sqlite3* db = nullptr;
    std::string result = "no answer";
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

} // namespace testsupport
