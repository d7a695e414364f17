#pragma once
// The COM object of the Windows DLL: the system's IUnknown, IDispatch,
// ISupportErrorInfo and the class's dual interface (the widl header of
// Kestrix.idl), over one object of the shared implementation.
//
// Both ways in end in the one dispatch helper (frame::InvokeMember): the
// system's VARIANTs, BSTRs and SAFEARRAYs become our values at this boundary
// and back, and every rule of the value model (conversions, comparisons,
// errors) is the shared implementation's.
// - IDispatch::Invoke (VBScript, late-bound VBA): arguments as the caller
//   passed them, by reference where the caller gave a reference
//   (VT_BYREF), written back when the member changed them.
// - The dual slots (early-bound VBA, C++): the members of the widl interface,
//   each argument a pointer to the caller's variable (DualSlots.inc, written
//   from the class table).
// A failure is DISP_E_EXCEPTION with the error's number (0x800A0000 | N) and
// text through Invoke, and that status plus IErrorInfo through a slot.
#include "Frame.h"

#include <memory>

#include <windows.h>
// windows.h comes first, apart: the OLE headers below need its types.

#include <oaidl.h>
#include <oleauto.h>
#include <olectl.h>

#include "Kestrix_h.h"

namespace kestrix::windows {

// ---- values at the boundary ------------------------------------------------------

// Our value of a VARIANT (references followed). Objects and arrays of more
// than one dimension fail with Type mismatch and Subscript out of range.
Variant FromVariant(const VARIANT& v);
// Fills a VARIANT (cleared first) with our value.
void ToVariant(const Variant& value, VARIANT* out);
// Stores a changed argument back where the caller's VT_BYREF argument points.
void WriteBack(const Variant& value, VARIANT* arg);
// An array value as a new SAFEARRAY of VARIANTs (nullptr when undimensioned).
SAFEARRAY* ToSafeArray(const VariantArray& array);
VariantArray FromSafeArray(const SAFEARRAY* array, VARTYPE elementType);

std::wstring Wide(std::u16string_view text);
BSTR NewBstr(std::u16string_view text);
std::u16string TextOf(const wchar_t* text, size_t length);

// The type library embedded in this DLL (loaded once), or nullptr.
ITypeLib* EmbeddedTypeLib();
HMODULE ThisModule();

// A further class object source (the test build's helper classes), or null.
extern HRESULT (*g_extraClassObject)(REFCLSID clsid, REFIID iid, void** out);

// Fills the caller's exception information for an error number and text.
HRESULT RaiseException(EXCEPINFO* excep, int number, const std::string& description);
// The same for a slot call: IErrorInfo, and the error's status.
HRESULT RaiseErrorInfo(const Guid& iid, int number, const std::string& description);

// ---- the object ---------------------------------------------------------------------

struct NoResult {};

class ComObjectBase {
public:
    ComObjectBase(const frame::ClassDef& def, kestrix::IDispatch* impl) : def_(def), impl_(impl) {}
    virtual ~ComObjectBase() = default;

protected:
    HRESULT Query(IUnknown* self, ISupportErrorInfo* errorInfo, REFIID iid, void** out);
    HRESULT TypeInfo(UINT index, ITypeInfo** info);
    HRESULT Ids(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
    HRESULT DoInvoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                     UINT* argErr);
    // A slot call: member (by table position) with our values of the
    // caller's variables; writes back into them what the member changed.
    HRESULT Slot(int member, Variant* result, Variant* args, size_t count);

    const frame::ClassDef& def_;
    std::unique_ptr<kestrix::IDispatch> impl_;
    LONG refs_ = 1;
};

// What a slot argument is as our value, and how it goes back. (A
// VARIANT_BOOL is a short: it comes in as the Integer -1 or 0, which the
// member's Boolean conversion reads as True or False, and goes back as
// CInt of the Boolean, -1 or 0 again.)
inline Variant In(VARIANT* p) { return p ? FromVariant(*p) : Variant::Missing(); }
inline Variant In(BSTR* p) { return Variant(p && *p ? TextOf(*p, SysStringLen(*p)) : std::u16string()); }
inline Variant In(short* p) { return Variant(static_cast<int16_t>(p ? *p : 0)); }
inline Variant In(LONG* p) { return Variant(static_cast<int32_t>(p ? *p : 0)); }
inline Variant In(float* p) { return Variant(p ? *p : 0.0f); }
inline Variant In(double* p) { return Variant(p ? *p : 0.0); }
inline Variant In(SAFEARRAY** p) { return Variant(p && *p ? FromSafeArray(*p, VT_VARIANT) : VariantArray()); }
inline Variant In(double v) { return Variant(v); }
inline Variant In(short v) { return Variant(static_cast<int16_t>(v)); }
inline Variant In(LONG v) { return Variant(static_cast<int32_t>(v)); }

void Out(const Variant& v, VARIANT* p);
void Out(const Variant& v, BSTR* p);
void Out(const Variant& v, short* p);
void Out(const Variant& v, LONG* p);
void Out(const Variant& v, float* p);
void Out(const Variant& v, double* p);
void Out(const Variant& v, SAFEARRAY** p);
template <class T>
void Out(const Variant&, T) {} // by value: nothing goes back

template <class Itf>
class DualObject : public Itf, public ISupportErrorInfo, public ComObjectBase {
public:
    using ComObjectBase::ComObjectBase;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Query(static_cast<Itf*>(this), static_cast<ISupportErrorInfo*>(this), iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override { return TypeInfo(index, info); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return Ids(riid, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excep, UINT* argErr) override {
        return DoInvoke(id, riid, flags, params, result, excep, argErr);
    }
    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        const InterfaceInfo& itf = def_.Info().iface;
        return IsEqualGUID(iid, itf.iid) || (!itf.aliasName.empty() && IsEqualGUID(iid, itf.aliasIid)) ? S_OK : S_FALSE;
    }

protected:
    // A dual slot: our values of the caller's variables in, the call, then
    // back into them what changed (also after a failure), and the result.
    template <class R, class... A>
    HRESULT Call(int member, R result, A... args) {
        try {
            Variant values[sizeof...(A) + 1] = {In(args)...};
            Variant before[sizeof...(A) + 1];
            for (size_t k = 0; k < sizeof...(A); ++k) before[k] = values[k];
            Variant value;
            HRESULT hr = Slot(member, &value, values, sizeof...(A));
            size_t i = 0;
            ((values[i] == before[i] ? void() : Out(values[i], args), ++i), ...);
            if (SUCCEEDED(hr)) Store(value, result);
            return hr;
        } catch (const platform::RuntimeError& e) {
            return RaiseErrorInfo(def_.Info().iface.iid, e.Number(), e.what());
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    static void Store(const Variant&, NoResult) {}
    template <class P>
    static void Store(const Variant& v, P* out) {
        if (!out) return;
        if constexpr (std::is_same_v<P, VARIANT>)
            VariantInit(out);
        else if constexpr (std::is_same_v<P, BSTR> || std::is_same_v<P, SAFEARRAY*>)
            *out = nullptr;
        Out(v, out);
    }
};

} // namespace kestrix::windows
