// Test build only: "KestrixTest.Arrays", a small dispatch object that gives
// VBScript what it cannot make itself, an array with any lower bound:
//   a = CreateObject("KestrixTest.Arrays").Make(3, Array(5, 1, 4))   ' a(3..5) = 5, 1, 4
// The test scripts register it per user (scripts/test-windows.sh).
#include "ComObject.h"

#include <vector>

namespace kestrix::windows {
namespace {

// {6B1E6C51-3F2A-4C8E-9D0B-7A55E1C0A001}
constexpr GUID CLSID_TestArrays = {0x6B1E6C51, 0x3F2A, 0x4C8E, {0x9D, 0x0B, 0x7A, 0x55, 0xE1, 0xC0, 0xA0, 0x01}};

class Arrays final : public ::IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch)) return E_NOINTERFACE;
        *out = static_cast<::IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (count >= 1 && lstrcmpiW(names[0], L"Make") == 0) {
            ids[0] = 1;
            return S_OK;
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        if (id != 1) return DISP_E_MEMBERNOTFOUND;
        if (!params || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
        try {
            const UINT n = params->cArgs;
            Variant lower = FromVariant(params->rgvarg[n - 1]);
            std::vector<Variant> items;
            if (n >= 2) {
                Variant given = FromVariant(params->rgvarg[n - 2]);
                if (given.IsArray()) items = given.Array().Items();
            }
            if (result) {
                VariantInit(result);
                ToVariant(Variant(VariantArray(CLng(lower), std::move(items))), result);
            }
            return S_OK;
        } catch (...) {
            return DISP_E_TYPEMISMATCH;
        }
    }

private:
    LONG refs_ = 1;
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* a = new Arrays;
        HRESULT hr = a->QueryInterface(iid, out);
        a->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

HRESULT TestClassObject(REFCLSID clsid, REFIID iid, void** out) {
    static Factory factory;
    if (!IsEqualGUID(clsid, CLSID_TestArrays)) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

struct Install {
    Install() { g_extraClassObject = &TestClassObject; }
} g_install;

} // namespace
} // namespace kestrix::windows
