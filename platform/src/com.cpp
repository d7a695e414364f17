#include "platform/com.h"

#include "platform/registry.h"

#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Runtime {
    std::recursive_mutex mutex;
    std::vector<LinkedServer> linked;
    std::map<std::string, void*> loaded; // library path -> dlopen handle (never closed)
    std::map<Guid, IUnknown*> globals;   // one object per class
};
// Never destroyed: objects and libraries may be in use until the very end.
Runtime& Rt() {
    static auto* rt = new Runtime;
    return *rt;
}

// The default value of HKCR\<path>, or nullopt.
std::optional<std::string> ClassesRootDefault(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
    std::string value;
    LONG rc = RegQueryStringValue(key, "", &value);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value;
}

HRESULT FromRegistry(const Guid& clsid, const Guid& iid, void** out) {
    auto path = ClassesRootDefault("CLSID\\" + ToString(clsid) + "\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    Runtime& rt = Rt();
    void* handle = nullptr;
    {
        std::lock_guard lock(rt.mutex);
        auto it = rt.loaded.find(*path);
        if (it != rt.loaded.end()) {
            handle = it->second;
        } else {
            handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) return CO_E_DLLNOTFOUND;
            rt.loaded[*path] = handle;
        }
    }
    auto fn = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!fn) return CO_E_ERRORINDLL;
    HRESULT hr = fn(clsid, iid, out);
    return hr == CLASS_E_CLASSNOTAVAILABLE ? REGDB_E_CLASSNOTREG : hr;
}

} // namespace

void RegisterLinkedServer(LinkedServer server) {
    Runtime& rt = Rt();
    std::lock_guard lock(rt.mutex);
    rt.linked.push_back(std::move(server));
}

void UnregisterLinkedServer(GetClassObjectFn fn) {
    Runtime& rt = Rt();
    std::lock_guard lock(rt.mutex);
    std::erase_if(rt.linked, [&](const LinkedServer& s) { return s.getClassObject == fn; });
}

HRESULT CoGetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<GetClassObjectFn> servers;
    {
        Runtime& rt = Rt();
        std::lock_guard lock(rt.mutex);
        for (auto& s : rt.linked) servers.push_back(s.getClassObject);
    }
    for (auto fn : servers) {
        HRESULT hr = fn(clsid, iid, out);
        if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    }
    return FromRegistry(clsid, iid, out);
}

HRESULT CoCreateInstance(const Guid& clsid, IUnknown* outer, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (Failed(hr)) return hr;
    hr = factory->CreateInstance(nullptr, iid, out);
    factory->Release();
    return hr;
}

HRESULT CLSIDFromProgID(std::string_view progId, Guid* clsid) {
    if (!clsid) return E_POINTER;
    std::vector<std::function<std::optional<Guid>(std::string_view)>> lookups;
    {
        Runtime& rt = Rt();
        std::lock_guard lock(rt.mutex);
        for (auto& s : rt.linked)
            if (s.classOfProgId) lookups.push_back(s.classOfProgId);
    }
    for (auto& lookup : lookups) {
        if (auto g = lookup(progId)) {
            *clsid = *g;
            return S_OK;
        }
    }
    if (progId.empty() || progId.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
    auto text = ClassesRootDefault(std::string(progId) + "\\CLSID");
    if (!text) return CO_E_CLASSSTRING;
    auto g = ParseGuid(*text);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
}

HRESULT CoGetGlobalObject(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Runtime& rt = Rt();
    std::lock_guard lock(rt.mutex);
    auto it = rt.globals.find(clsid);
    if (it == rt.globals.end()) {
        IUnknown* object = nullptr;
        HRESULT hr = CoCreateInstance(clsid, nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (Failed(hr)) return hr;
        it = rt.globals.emplace(clsid, object).first;
    }
    return it->second->QueryInterface(iid, out);
}

void CoReleaseGlobalObjects() {
    std::map<Guid, IUnknown*> objects;
    {
        Runtime& rt = Rt();
        std::lock_guard lock(rt.mutex);
        objects.swap(rt.globals);
    }
    for (auto& [clsid, object] : objects) object->Release();
}

} // namespace platform
