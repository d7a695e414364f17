#pragma once
// The component runtime: GUIDs, status codes, the IUnknown and class-factory
// interfaces, creation of objects by class id or programmatic id, and one
// global object per class.
//
// A class id is resolved first among the servers linked into this process
// (each registers its DllGetClassObject with RegisterLinkedServer, usually
// from a static initialiser), then through the registry: the default value of
// HKEY_CLASSES_ROOT\CLSID\{id}\InprocServer32 names a shared library, which is
// loaded with dlopen and asked through its exported DllGetClassObject.
// Libraries loaded this way stay loaded for the life of the process.
//
// On Windows the runtime is the system's own: there this header gives only
// the identifiers and status codes the library's shared code uses, and Guid
// is the system's GUID (with a constant-expression reader on top).
#include "platform/api.h"
#if defined(_WIN32)
#include <guiddef.h>
#endif
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

#if defined(_WIN32)
using HRESULT = long; // the system's HRESULT (LONG)
#else
using HRESULT = int32_t;
#endif

constexpr HRESULT MakeHresult(uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x8004013A);
constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);
constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201);
constexpr HRESULT SELFREG_E_TYPELIB = MakeHresult(0x80040200);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// "0x80040111"
KPLATFORM_API std::string HresultText(HRESULT hr);

// A 128-bit identifier, written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#if defined(_WIN32)
// The system's GUID itself: a Guid is passed wherever the system takes a GUID.
struct Guid : ::GUID {
    constexpr Guid() : ::GUID{} {}
    constexpr Guid(const ::GUID& g) : ::GUID(g) {}
#else
struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
#endif

    // Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", braces optional. Usable in
    // constant expressions; a malformed text there is a compile error.
    static constexpr Guid Parse(std::string_view text) {
        if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
        if (text.size() != 36) throw "malformed GUID";
        Guid g;
        int pos = 0;
        auto hex = [&](int digits) {
            uint32_t v = 0;
            for (int i = 0; i < digits; ++i) {
                if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
                    if (text[static_cast<size_t>(pos)] != '-') throw "malformed GUID";
                    ++pos;
                }
                char c = text[static_cast<size_t>(pos++)];
                uint32_t d = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                             : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                             : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                                    : throw "malformed GUID";
                v = v * 16 + d;
            }
            return v;
        };
        g.Data1 = hex(8);
        g.Data2 = static_cast<uint16_t>(hex(4));
        g.Data3 = static_cast<uint16_t>(hex(4));
        for (auto& b : g.Data4) b = static_cast<uint8_t>(hex(2));
        return g;
    }

    friend constexpr bool operator==(const Guid& a, const Guid& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    friend constexpr bool operator<(const Guid& a, const Guid& b) {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};

// Run-time parsing (braces optional); nullopt when malformed.
KPLATFORM_API std::optional<Guid> ParseGuid(std::string_view text);
// "{799C310F-191E-4FA6-89A7-DED8F7C4B868}", upper-case hex digits.
KPLATFORM_API std::string ToString(const Guid& g);

constexpr Guid GUID_NULL{};
constexpr Guid IID_IUnknown = Guid::Parse("00000000-0000-0000-C000-000000000046");
constexpr Guid IID_IClassFactory = Guid::Parse("00000001-0000-0000-C000-000000000046");
constexpr Guid IID_IDispatch = Guid::Parse("00020400-0000-0000-C000-000000000046");

#if !defined(_WIN32)
struct IUnknown {
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default; // objects end through Release, never delete
};

struct IClassFactory : IUnknown {
    static constexpr Guid Iid = IID_IClassFactory;
    // outer must be null: the runtime has no aggregation.
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Holds one reference. T must name its interface id as T::Iid to use the
// QueryInterface helpers.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    void Reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    // QueryInterface for U::Iid; empty when the object does not answer to it.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> u;
        if (p_) p_->QueryInterface(U::Iid, u.Out());
        return u;
    }

private:
    T* p_ = nullptr;
};

// What a component server exports for creating objects (DllGetClassObject).
using GetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid, void** out);

// A server linked into the process. classOfProgId answers the programmatic ids
// that the server knows (may be empty).
struct LinkedServer {
    std::string name;
    GetClassObjectFn getClassObject = nullptr;
    std::function<std::optional<Guid>(std::string_view progId)> classOfProgId;
};
KPLATFORM_API void RegisterLinkedServer(LinkedServer server);
KPLATFORM_API void UnregisterLinkedServer(GetClassObjectFn getClassObject);

// The class factory of a class (linked servers first, then the registry).
// REGDB_E_CLASSNOTREG when nothing knows the class; CO_E_DLLNOTFOUND or
// CO_E_ERRORINDLL when the registered library cannot be loaded or used.
KPLATFORM_API HRESULT CoGetClassObject(const Guid& clsid, const Guid& iid, void** out);

// A new object of the class, asked for iid. outer must be null.
KPLATFORM_API HRESULT CoCreateInstance(const Guid& clsid, IUnknown* outer, const Guid& iid, void** out);

// The class id of a programmatic id ("Kestrix.FileTools"), case-insensitive:
// linked servers first, then HKEY_CLASSES_ROOT\<progId>\CLSID. CO_E_CLASSSTRING
// when unknown.
KPLATFORM_API HRESULT CLSIDFromProgID(std::string_view progId, Guid* clsid);

// The class's global object: one per class in the process, created on first
// use and kept until CoReleaseGlobalObjects().
KPLATFORM_API HRESULT CoGetGlobalObject(const Guid& clsid, const Guid& iid, void** out);
KPLATFORM_API void CoReleaseGlobalObjects();

#endif // !_WIN32

} // namespace platform
