// A writer process for the registry tests: registry_writer PREFIX COUNT
// writes COUNT keys HKEY_CURRENT_USER\Stress\PREFIX-i, each with the values
// "a" and "b" (both i) in one transaction, and after each one the value
// PREFIX-i under the shared key HKEY_CURRENT_USER\Stress\Shared by itself.
// The store is the one KESTRIX_REGISTRY names.
//
// registry_writer read-only checks that the store reads and refuses every
// write with ERROR_ACCESS_DENIED: it reads HKEY_CURRENT_USER\Kept's default
// value (which must be "kept"), tries each kind of write, prints what
// differs, and exits 0 when nothing did.
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace platform;

static bool SetDword(HKEY key, const char* name, DWORD v) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS;
}

static int ReadOnlyChecks() {
    int wrong = 0;
    auto expect = [&](const char* what, LONG got, LONG want) {
        if (got != want) {
            std::printf("%s: %ld, not %ld\n", what, static_cast<long>(got), static_cast<long>(want));
            ++wrong;
        }
    };
    HKEY kept = nullptr;
    expect("open Kept", RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_READ, &kept), ERROR_SUCCESS);
    std::string value;
    expect("read Kept", RegQueryStringValue(kept, "", &value), ERROR_SUCCESS);
    if (value != "kept") {
        std::printf("Kept holds \"%s\"\n", value.c_str());
        ++wrong;
    }
    HKEY h = nullptr;
    expect("create a new key",
           RegCreateKeyExA(HKEY_CURRENT_USER, "Kept\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
           ERROR_ACCESS_DENIED);
    expect("open Kept to create",
           RegCreateKeyExA(HKEY_CURRENT_USER, "Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
           ERROR_SUCCESS);
    expect("set a value", RegSetStringValue(h, "x", "y"), ERROR_ACCESS_DENIED);
    expect("delete a value", RegDeleteValueA(h, ""), ERROR_ACCESS_DENIED);
    RegCloseKey(h);
    expect("delete a key", RegDeleteKeyA(HKEY_CURRENT_USER, "Kept"), ERROR_ACCESS_DENIED);
    expect("delete a tree", RegDeleteTreeA(HKEY_CURRENT_USER, "Kept"), ERROR_ACCESS_DENIED);
    {
        RegTransaction tx;
        expect("begin a transaction", tx.Status(), ERROR_ACCESS_DENIED);
    }
    value.clear();
    expect("read Kept again", RegQueryStringValue(kept, "", &value), ERROR_SUCCESS);
    RegCloseKey(kept);
    return wrong == 0 && value == "kept" ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "read-only") return ReadOnlyChecks();
    if (argc != 3) return 2;
    std::string prefix = argv[1];
    long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        std::string name = prefix + "-" + std::to_string(i);
        {
            RegTransaction tx;
            HKEY key = nullptr;
            if (tx.Status() != ERROR_SUCCESS ||
                RegCreateKeyExA(HKEY_CURRENT_USER, ("Stress\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr) != ERROR_SUCCESS)
                return 1;
            bool ok = SetDword(key, "a", static_cast<DWORD>(i)) && SetDword(key, "b", static_cast<DWORD>(i));
            RegCloseKey(key);
            if (!ok || tx.Commit() != ERROR_SUCCESS) return 1;
        }
        HKEY shared = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Stress\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared,
                            nullptr) != ERROR_SUCCESS)
            return 1;
        bool ok = SetDword(shared, name.c_str(), static_cast<DWORD>(i));
        RegCloseKey(shared);
        if (!ok) return 1;
    }
    return 0;
}
