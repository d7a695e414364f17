// Server exports and registration of the Windows DLL: DllGetClassObject
// with the system's IClassFactory, DllCanUnloadNow, and DllRegisterServer /
// DllUnregisterServer writing the same layout as the Linux build writes into
// its store, into the real registry, plus the embedded type library
// (RegisterTypeLib).
#include "ComObject.h"

#include <string>
#include <vector>

namespace kestrix::windows {

#include "DualSlots.inc"

namespace {

HMODULE g_module = nullptr;
ITypeLib* g_typeLib = nullptr;

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const frame::ClassDef& def) : def_(def) { frame::ObjectCreated(); }
    ~ClassFactory() { frame::ObjectDestroyed(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        try {
            std::unique_ptr<kestrix::IDispatch> impl(frame::NewObject(def_.Info().clsid));
            if (!impl) return CLASS_E_CLASSNOTAVAILABLE;
            IUnknown* object = NewDualObject(def_, impl.get());
            if (!object) return CLASS_E_CLASSNOTAVAILABLE;
            impl.release(); // the COM object owns it now
            HRESULT hr = object->QueryInterface(iid, out);
            object->Release();
            return hr;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        frame::LockServer(lock != FALSE);
        return S_OK;
    }

private:
    const frame::ClassDef& def_;
    LONG refs_ = 0;
};

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring W(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
std::wstring W(const Guid& g) { return W(platform::ToString(g)); }

// Writes under HKEY_CLASSES_ROOT; remembers the first failure.
struct Writer {
    bool ok = true;
    void Set(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
        HKEY h = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &h, nullptr) != ERROR_SUCCESS) {
            ok = false;
            return;
        }
        if (RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
            ok = false;
        RegCloseKey(h);
    }
    void Remove(const std::wstring& key) {
        LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) ok = false;
    }
};

std::wstring VersionText() { return std::to_wstring(kLibraryMajor) + L"." + std::to_wstring(kLibraryMinor); }

SYSKIND ThisSysKind() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

void RemoveAll(Writer& w) {
    UnRegisterTypeLib(kestrix::LIBID_Kestrix, static_cast<WORD>(kLibraryMajor), static_cast<WORD>(kLibraryMinor),
                      kLibraryLocale, ThisSysKind());
    for (const ClassIdentity& id : kClassIdentities) {
        w.Remove(L"CLSID\\" + W(id.clsid));
        w.Remove(W(std::string(kLibraryName) + "." + id.name));
        w.Remove(L"Interface\\" + W(id.iid));
        if (id.aliasName) w.Remove(L"Interface\\" + W(id.aliasIid));
    }
    w.Remove(L"TypeLib\\" + W(kestrix::LIBID_Kestrix));
}

} // namespace

HRESULT (*g_extraClassObject)(REFCLSID clsid, REFIID iid, void** out) = nullptr;

HMODULE ThisModule() { return g_module; }

ITypeLib* EmbeddedTypeLib() {
    if (!g_typeLib) {
        ITypeLib* lib = nullptr;
        if (SUCCEEDED(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &lib))) g_typeLib = lib;
    }
    return g_typeLib;
}

} // namespace kestrix::windows

using namespace kestrix;
using namespace kestrix::windows;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const frame::ClassDef* def = frame::FindClassDef(clsid);
    if (!def) return g_extraClassObject ? g_extraClassObject(clsid, iid, out) : CLASS_E_CLASSNOTAVAILABLE;
    try {
        auto* factory = new ClassFactory(*def);
        factory->AddRef();
        HRESULT hr = factory->QueryInterface(iid, out);
        factory->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI DllCanUnloadNow() { return frame::LiveObjects() == 0 && frame::ServerLocks() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    const std::wstring path = ModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    const std::wstring libid = W(kestrix::LIBID_Kestrix);
    const std::wstring version = VersionText();
    const std::wstring marshaller = W(CLSID_PSOAInterface);

    Writer w;
    RemoveAll(w); // a registration from a copy with other classes leaves nothing behind
    w.ok = true;
    for (const ClassInfo* c : TypeLibrary().classes) {
        const std::wstring clsidKey = L"CLSID\\" + W(c->clsid);
        const std::wstring progId = W(c->progId);
        w.Set(clsidKey, L"", progId);
        w.Set(clsidKey + L"\\InprocServer32", L"", path);
        w.Set(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
        w.Set(clsidKey + L"\\ProgID", L"", progId);
        w.Set(clsidKey + L"\\TypeLib", L"", libid);
        w.Set(clsidKey + L"\\Version", L"", version);
        w.Set(progId, L"", progId);
        w.Set(progId + L"\\CLSID", L"", W(c->clsid));
        auto iface = [&](const Guid& iid, const std::string& name) {
            const std::wstring key = L"Interface\\" + W(iid);
            w.Set(key, L"", W(name));
            w.Set(key + L"\\ProxyStubClsid", L"", marshaller);
            w.Set(key + L"\\ProxyStubClsid32", L"", marshaller);
            w.Set(key + L"\\TypeLib", L"", libid);
            w.Set(key + L"\\TypeLib", L"Version", version);
        };
        iface(c->iface.iid, c->iface.name);
        if (!c->iface.aliasName.empty()) iface(c->iface.aliasIid, c->iface.aliasName);
    }
    if (!w.ok) {
        DllUnregisterServer();
        return SELFREG_E_CLASS;
    }
    // The type library: TypeLib\{libid}\5.1 with its file for this system
    // (win64 or win32), FLAGS and HELPDIR, written by the system.
    ITypeLib* lib = EmbeddedTypeLib();
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    if (!lib || FAILED(RegisterTypeLib(lib, const_cast<wchar_t*>(path.c_str()), folder.data()))) {
        DllUnregisterServer();
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

STDAPI DllUnregisterServer() {
    Writer w;
    RemoveAll(w);
    return w.ok ? S_OK : SELFREG_E_CLASS;
}
