// A SQLite VFS that puts the fault-injection seam's checkpoints in front of
// the system VFS (see faultvfs.h). Written here because SQLite has no such
// layer of its own to configure: a VFS shim is how SQLite itself tests its
// I/O error paths, and this one does the same for the seam's plans.
#include "faultvfs.h"

#include "platform/faults.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace platform::faults {
namespace {

constexpr const char* kName = "kplatform-faults";

sqlite3_vfs* g_real = nullptr;

// Our file: the real file's structure follows it in the same allocation.
struct File {
    sqlite3_file base;
    bool checked; // opened to read and write: its operations pass checkpoints
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

// The checkpoint of a checked file: 0 to go on, else the SQLite result.
int Injected(File* f, Op op, int ioerr) {
    if (!f->checked) return SQLITE_OK;
    const int e = Check(op);
    if (e == 0) return SQLITE_OK;
    errno = e;
    return e == ENOSPC || e == EDQUOT ? SQLITE_FULL : ioerr;
}

int Close(sqlite3_file* pf) {
    File* f = Of(pf);
    const int injected = Injected(f, Op::Close, SQLITE_IOERR_CLOSE);
    const int rc = f->Real()->pMethods ? f->Real()->pMethods->xClose(f->Real()) : SQLITE_OK;
    return rc != SQLITE_OK ? rc : injected;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return Of(f)->Real()->pMethods->xRead(Of(f)->Real(), p, n, at);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    if (int rc = Injected(Of(f), Op::Write, SQLITE_IOERR_WRITE)) return rc;
    return Of(f)->Real()->pMethods->xWrite(Of(f)->Real(), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (int rc = Injected(Of(f), Op::Write, SQLITE_IOERR_TRUNCATE)) return rc;
    return Of(f)->Real()->pMethods->xTruncate(Of(f)->Real(), size);
}
int Sync(sqlite3_file* f, int flags) {
    if (int rc = Injected(Of(f), Op::Flush, SQLITE_IOERR_FSYNC)) return rc;
    return Of(f)->Real()->pMethods->xSync(Of(f)->Real(), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Of(f)->Real()->pMethods->xFileSize(Of(f)->Real(), size); }
int Lock(sqlite3_file* f, int level) { return Of(f)->Real()->pMethods->xLock(Of(f)->Real(), level); }
int Unlock(sqlite3_file* f, int level) { return Of(f)->Real()->pMethods->xUnlock(Of(f)->Real(), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Of(f)->Real()->pMethods->xCheckReservedLock(Of(f)->Real(), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Of(f)->Real()->pMethods->xFileControl(Of(f)->Real(), op, arg);
}
int SectorSize(sqlite3_file* f) { return Of(f)->Real()->pMethods->xSectorSize(Of(f)->Real()); }
int DeviceCharacteristics(sqlite3_file* f) { return Of(f)->Real()->pMethods->xDeviceCharacteristics(Of(f)->Real()); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return Of(f)->Real()->pMethods->xShmMap(Of(f)->Real(), page, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Of(f)->Real()->pMethods->xShmLock(Of(f)->Real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Of(f)->Real()->pMethods->xShmBarrier(Of(f)->Real()); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Of(f)->Real()->pMethods->xShmUnmap(Of(f)->Real(), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
    return Of(f)->Real()->pMethods->xFetch(Of(f)->Real(), at, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return Of(f)->Real()->pMethods->xUnfetch(Of(f)->Real(), at, p);
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* pf, int flags, int* outFlags) {
    File* f = Of(pf);
    f->base.pMethods = nullptr;
    f->checked = (flags & SQLITE_OPEN_READWRITE) != 0;
    if (f->checked) {
        if (const int e = Check(Op::Open)) {
            errno = e;
            return SQLITE_CANTOPEN;
        }
    }
    const int rc = g_real->xOpen(g_real, name, f->Real(), flags, outFlags);
    // SQLite closes a file whose open failed only when it has methods.
    if (f->Real()->pMethods) f->base.pMethods = &kMethods;
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_real->xFullPathname(g_real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
    return g_real->xSetSystemCall(g_real, name, p);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) { return g_real->xGetSystemCall(g_real, name); }
const char* NextSystemCall(sqlite3_vfs*, const char* name) { return g_real->xNextSystemCall(g_real, name); }

sqlite3_vfs g_vfs;

} // namespace

const char* SqliteVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = sqlite3_vfs{};
        g_vfs.iVersion = 3;
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = kName;
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        g_vfs.xSetSystemCall = SetSystemCall;
        g_vfs.xGetSystemCall = GetSystemCall;
        g_vfs.xNextSystemCall = NextSystemCall;
        sqlite3_vfs_register(&g_vfs, 0);
    });
    return kName;
}

} // namespace platform::faults
