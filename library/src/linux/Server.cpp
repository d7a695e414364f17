// Server exports and registration of the Linux build: the class factory,
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer over the platform's component runtime and registry
// store. (The Windows build has its own, over the system's: windows/.)
#include "Frame.h"

#include "kestrix/Exports.h"
#include "platform/registry.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

namespace kestrix::frame {

// ---- class factory ---------------------------------------------------------------------

namespace {
class ClassFactory final : public platform::IClassFactory {
public:
    // Each factory counts as a live object from construction to destruction, so DllCanUnloadNow
    // answers S_FALSE while any factory still exists. The count in refs_ starts at zero, so
    // whoever creates a factory must take the first reference.
    explicit ClassFactory(const Guid& clsid) : clsid_(clsid) { ObjectCreated(); }
    ~ClassFactory() { ObjectDestroyed(); }

    // Hands out this object for IUnknown or IClassFactory only, adding a reference the caller then
    // owns; any other iid leaves *out null.
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return platform::E_POINTER;
        if (iid == platform::IID_IUnknown || iid == platform::IID_IClassFactory) {
            AddRef();
            *out = static_cast<platform::IClassFactory*>(this);
            return platform::S_OK;
        }
        *out = nullptr;
        return platform::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs_; }
    // The count is taken from the decrement itself, so nothing reads refs_ after delete when it
    // reaches zero.
    uint32_t Release() override {
        uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    // Aggregation is refused. A bad_alloc from NewObject becomes E_OUTOFMEMORY and a null object
    // means the class cannot be made. Releasing right after QueryInterface leaves the object held
    // only by what the query handed out.
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
        if (!out) return platform::E_POINTER;
        *out = nullptr;
        if (outer) return platform::CLASS_E_NOAGGREGATION;
        IDispatch* object = nullptr;
        try {
            object = NewObject(clsid_);
        } catch (const std::bad_alloc&) {
            return platform::E_OUTOFMEMORY;
        }
        if (!object) return platform::CLASS_E_CLASSNOTAVAILABLE;
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    // Forwards to the frame's lock count, which DllCanUnloadNow reads through ServerLocks.
    HRESULT LockServer(bool lock) override {
        frame::LockServer(lock);
        return platform::S_OK;
    }

private:
    Guid clsid_;
    std::atomic<uint32_t> refs_{0};
};

// The absolute path of this library file.
std::string ModulePath() {
    // dladdr on an address inside this library names the shared object holding it. realpath makes
    // that name absolute; if realpath fails, the raw name is returned. If dladdr fails, the result
    // is empty, which DllRegisterServer treats as failure.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

// Servers linked into a process are found before the registry is asked.
struct LinkIntoProcess {
    // g_link is a namespace-scope object, so this runs when the library is loaded and the
    // destructor when it is unloaded.
    LinkIntoProcess() {
        platform::RegisterLinkedServer(
            {kLibraryName, &DllGetClassObject, [](std::string_view progId) -> std::optional<Guid> {
                 std::string_view prefix = "Kestrix.";
                 // The resolver answers only names that start with the prefix and are longer than
                 // it, so the prefix alone gives no class. SameName is used both for the prefix
                 // test and to match each class's progId.
                 if (progId.size() <= prefix.size() || !SameName(progId.substr(0, prefix.size()), prefix))
                     return std::nullopt;
                 for (const ClassInfo* c : TypeLibrary().classes)
                     if (SameName(c->progId, progId)) return c->clsid;
                 return std::nullopt;
             }});
    }
    // The entry is removed by the same DllGetClassObject address it was registered with.
    ~LinkIntoProcess() { platform::UnregisterLinkedServer(&DllGetClassObject); }
} g_link;

} // namespace

} // namespace kestrix::frame

// ---- exports ----------------------------------------------------------------------------------

using namespace platform;
using kestrix::frame::ModulePath;

// *out is nulled first, so every failure leaves it null. An unknown clsid is rejected before
// anything is allocated.
extern "C" HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!kestrix::frame::FindClassDef(clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    try {
        auto* factory = new kestrix::frame::ClassFactory(clsid);
        // The count goes 0 to 1 here, to 2 in QueryInterface on success, and back to 1 at Release,
        // so the caller ends with the only reference. On a failed query it drops to 0 and the
        // factory deletes itself.
        factory->AddRef();
        HRESULT hr = factory->QueryInterface(iid, out);
        factory->Release();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT DllCanUnloadNow() {
    // Factories count among the live objects, so an outstanding factory also keeps the library
    // loaded.
    return kestrix::frame::LiveObjects() == 0 && kestrix::frame::ServerLocks() == 0 ? S_OK : S_FALSE;
}

namespace {

// Writes under HKEY_CLASSES_ROOT; remembers the first failure.
struct Writer {
    // Stays false after the first failed call. Later calls still run, and the caller checks it
    // once at the end.
    bool ok = true;
    void Set(const std::string& key, const char* name, const std::string& value) {
        HKEY h = nullptr;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &h, nullptr) != ERROR_SUCCESS) {
            ok = false;
            return;
        }
        if (RegSetStringValue(h, name, value) != ERROR_SUCCESS) ok = false;
        RegCloseKey(h);
    }
    void Remove(const std::string& key) {
        LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
        // A key that is already gone counts as success, so removing an absent registration is not
        // a failure.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) ok = false;
    }
};

std::string ProgIdOf(const kestrix::ClassIdentity& id) { return std::string(kestrix::kLibraryName) + "." + id.name; }

std::string VersionText() {
    return std::to_string(kestrix::kLibraryMajor) + "." + std::to_string(kestrix::kLibraryMinor);
}

// Walks kClassIdentities rather than TypeLibrary().classes, removing each class's CLSID, ProgID
// and interface keys, then the whole type library key.
void RemoveAll(Writer& w) {
    for (const kestrix::ClassIdentity& id : kestrix::kClassIdentities) {
        w.Remove("CLSID\\" + ToString(id.clsid));
        w.Remove(ProgIdOf(id));
        w.Remove("Interface\\" + ToString(id.iid));
        if (id.aliasName) w.Remove("Interface\\" + ToString(id.aliasIid));
    }
    w.Remove("TypeLib\\" + ToString(kestrix::LIBID_Kestrix));
}

} // namespace

// All writes go through one RegTransaction. Commit is called only when every write succeeded;
// otherwise the function returns SELFREG_E_CLASS without committing.
extern "C" HRESULT DllRegisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    const std::string libid = ToString(kestrix::LIBID_Kestrix);
    const std::string version = VersionText();
    const std::string marshaller = ToString(kestrix::CLSID_PSOAInterface);

    RegTransaction tx;
    if (tx.Status() != ERROR_SUCCESS) return SELFREG_E_CLASS;
    Writer w;
    RemoveAll(w); // a registration from a copy with other classes leaves nothing behind
    for (const kestrix::ClassInfo* c : kestrix::TypeLibrary().classes) {
        const std::string clsidKey = "CLSID\\" + ToString(c->clsid);
        w.Set(clsidKey, "", c->progId);
        w.Set(clsidKey + "\\InprocServer32", "", path);
        // Each class is registered for the apartment threading model.
        w.Set(clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment");
        w.Set(clsidKey + "\\ProgID", "", c->progId);
        w.Set(clsidKey + "\\TypeLib", "", libid);
        w.Set(clsidKey + "\\Version", "", version);
        w.Set(c->progId, "", c->progId);
        w.Set(c->progId + "\\CLSID", "", ToString(c->clsid));
        auto iface = [&](const Guid& iid, const std::string& name) {
            const std::string key = "Interface\\" + ToString(iid);
            w.Set(key, "", name);
            w.Set(key + "\\ProxyStubClsid", "", marshaller);
            w.Set(key + "\\ProxyStubClsid32", "", marshaller);
            w.Set(key + "\\TypeLib", "", libid);
            w.Set(key + "\\TypeLib", "Version", version);
        };
        iface(c->iface.iid, c->iface.name);
        // The alias interface gets the same keys as the main one, but only when an alias name is
        // set.
        if (!c->iface.aliasName.empty()) iface(c->iface.aliasIid, c->iface.aliasName);
    }
    // The version key reads major.minor, so major 1 and minor 2 give TypeLib\{libid}\1.2.
    const std::string tlKey = "TypeLib\\" + libid + "\\" + version;
    w.Set(tlKey, "", kestrix::kLibraryDescription);
    w.Set(tlKey + "\\" + std::to_string(kestrix::kLibraryLocale) + "\\win32", "", path);
    w.Set(tlKey + "\\FLAGS", "", "0");
    // Cuts at the last '/': "/opt/k/libk.so" gives "/opt/k". A path with no '/' has npos as the
    // cut, and substr then keeps the whole path.
    w.Set(tlKey + "\\HELPDIR", "", path.substr(0, path.find_last_of('/')));
    if (!w.ok) return SELFREG_E_CLASS;
    return tx.Commit() == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT DllUnregisterServer() {
    // Works the same way as registration: removals are committed only if none of them failed.
    RegTransaction tx;
    if (tx.Status() != ERROR_SUCCESS) return SELFREG_E_CLASS;
    Writer w;
    RemoveAll(w);
    if (!w.ok) return SELFREG_E_CLASS;
    return tx.Commit() == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}
