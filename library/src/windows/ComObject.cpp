// The COM object of the Windows DLL and the values at its boundary.
#include "ComObject.h"

#include <cstring>
#include <vector>

namespace kestrix::windows {

namespace err = platform::err;
using platform::RuntimeError;

// ---- text ---------------------------------------------------------------------------

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// The length is passed explicitly, so embedded nulls are kept. A null result is accepted for empty
// text; only a failed allocation of non-empty text throws. The pointer cast relies on OLECHAR and
// char16_t both being 16-bit units on Windows.
BSTR NewBstr(std::u16string_view text) {
    BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    if (!b && !text.empty()) throw std::bad_alloc();
    return b;
}

// A null pointer gives empty text; otherwise exactly length units are copied, embedded nulls
// included.
std::u16string TextOf(const wchar_t* text, size_t length) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text), length) : std::u16string();
}

// ---- VARIANT -> our value -------------------------------------------------------------

namespace {

// A number of a kind our model does not keep, as the nearest kind it keeps.
Variant Widened(long long v) {
    // Fits in 32 bits stays an integer, otherwise it becomes a double. For example, 5 gives Long
    // 5, and an unsigned 3000000000 gives Double 3e9. Values above 2^53 lose low bits.
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
    return Variant(static_cast<double>(v));
}

// memcpy reads the 8 bytes without type punning. It is used for CY and DATE, which are both 8
// bytes wide.
int64_t Bits(const void* p) {
    int64_t bits = 0;
    std::memcpy(&bits, p, sizeof bits);
    return bits;
}

// One element (or a VARIANT's payload) of type vt at p.
Variant FromPayload(VARTYPE vt, const void* p) {
    // Maps each VARTYPE to the nearest kind kept. Unsigned and byte types move up one signed size,
    // so VT_UI2 65535 fits a 32-bit Long and VT_UI1 fits a 16-bit Integer. Currency and dates keep
    // their raw bits as opaque values, so ToVariant restores them unchanged.
    switch (vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_I2: return Variant(*static_cast<const SHORT*>(p));
    case VT_I4: return Variant(static_cast<int32_t>(*static_cast<const LONG*>(p)));
    case VT_R4: return Variant(*static_cast<const FLOAT*>(p));
    case VT_R8: return Variant(*static_cast<const DOUBLE*>(p));
    case VT_BOOL: return Variant(*static_cast<const VARIANT_BOOL*>(p) != VARIANT_FALSE);
    case VT_BSTR: {
        BSTR b = *static_cast<const BSTR*>(p);
        return Variant(TextOf(b, b ? SysStringLen(b) : 0));
    }
    case VT_CY: return Variant::Opaque(VarType::Currency, Bits(p));
    case VT_DATE: return Variant::Opaque(VarType::Date, Bits(p));
    case VT_ERROR: // also an argument left out (DISP_E_PARAMNOTFOUND), as Variant::Missing() holds it
        return Variant::Opaque(VarType::Error, static_cast<int32_t>(*static_cast<const SCODE*>(p)));
    case VT_UI1: return Variant(static_cast<int16_t>(*static_cast<const BYTE*>(p)));
    case VT_I1: return Variant(static_cast<int16_t>(*static_cast<const CHAR*>(p)));
    case VT_UI2: return Variant(static_cast<int32_t>(*static_cast<const USHORT*>(p)));
    case VT_UI4: return Widened(*static_cast<const ULONG*>(p));
    case VT_INT: return Variant(static_cast<int32_t>(*static_cast<const INT*>(p)));
    case VT_UINT: return Widened(*static_cast<const UINT*>(p));
    case VT_I8: return Widened(*static_cast<const LONGLONG*>(p));
    // Unsigned 64-bit always becomes a double, even for small values.
    case VT_UI8: return Variant(static_cast<double>(*static_cast<const ULONGLONG*>(p)));
    // Reached for arrays of VARIANT and by-reference VARIANTs; the inner VARIANT is converted
    // recursively.
    case VT_VARIANT: return FromVariant(*static_cast<const VARIANT*>(p));
    case VT_DECIMAL: {
        double d = 0;
        // The decimal is converted to a double, so digits beyond double precision are lost.
        VarR8FromDec(const_cast<DECIMAL*>(static_cast<const DECIMAL*>(p)), &d);
        return Variant(d);
    }
    default: throw RuntimeError(err::TypeMismatch); // objects and the like
    }
}

} // namespace

// Null gives an empty VariantArray. Only one dimension is taken, and the array's own lower bound
// is kept. An element type of VT_EMPTY means the type is asked of the array itself.
VariantArray FromSafeArray(const SAFEARRAY* array, VARTYPE elementType) {
    if (!array) return VariantArray();
    auto* sa = const_cast<SAFEARRAY*>(array);
    if (SafeArrayGetDim(sa) != 1) throw RuntimeError(err::SubscriptOutOfRange);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(sa, 1, &lower);
    SafeArrayGetUBound(sa, 1, &upper);
    VARTYPE vt = elementType;
    if (vt == VT_EMPTY && FAILED(SafeArrayGetVartype(sa, &vt))) throw RuntimeError(err::TypeMismatch);
    std::vector<Variant> items;
    // The count is upper - lower + 1: bounds 1..3 give 3 items.
    items.reserve(static_cast<size_t>(upper - lower + 1));
    void* data = nullptr;
    // Data access locks the array. The catch below unlocks before rethrowing, so no exit leaves it
    // locked.
    if (FAILED(SafeArrayAccessData(sa, &data))) throw RuntimeError(err::TypeMismatch);
    try {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // Element i sits i * cbElements bytes past the start, so the stride comes from the array,
        // not from vt.
        for (LONG i = 0; i <= upper - lower; ++i) items.push_back(FromPayload(vt, bytes + i * sa->cbElements));
    } catch (...) {
        SafeArrayUnaccessData(sa);
        throw;
    }
    SafeArrayUnaccessData(sa);
    return VariantArray(lower, std::move(items));
}

Variant FromVariant(const VARIANT& v) {
    VARTYPE vt = V_VT(&v);
    // The array bit is tested before the by-reference bit, since a by-reference array carries
    // both. A null array reference becomes a null array, and therefore an empty VariantArray.
    if (vt & VT_ARRAY) {
        const SAFEARRAY* sa = (vt & VT_BYREF) ? (V_ARRAYREF(&v) ? *V_ARRAYREF(&v) : nullptr) : V_ARRAY(&v);
        return Variant(FromSafeArray(sa, static_cast<VARTYPE>(vt & VT_TYPEMASK)));
    }
    if (vt & VT_BYREF) {
        // A by-reference VARIANT with a null pointer has no value to read.
        if (!V_BYREF(&v)) throw RuntimeError(err::TypeMismatch);
        return FromPayload(static_cast<VARTYPE>(vt & VT_TYPEMASK), V_BYREF(&v));
    }
    // A plain VARIANT cannot hold VT_VARIANT by value.
    if (vt == VT_VARIANT) throw RuntimeError(err::TypeMismatch);
    // bVal sits at the start of the payload union, so every payload type is read from that
    // address.
    return FromPayload(vt, &v.bVal);
}

// ---- our value -> VARIANT ----------------------------------------------------------------

SAFEARRAY* ToSafeArray(const VariantArray& array) {
    // An undimensioned array becomes a null SAFEARRAY. Otherwise the result is always a VT_VARIANT
    // array with the same lower bound and count: LBound 0 and Count 3 give bounds 0..2.
    if (!array.Dimensioned()) return nullptr;
    SAFEARRAYBOUND bound{static_cast<ULONG>(array.Count()), array.LBound()};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bound);
    if (!sa) throw std::bad_alloc();
    VARIANT* data = nullptr;
    SafeArrayAccessData(sa, reinterpret_cast<void**>(&data));
    try {
        for (int64_t i = 0; i < array.Count(); ++i) ToVariant(array.Items()[static_cast<size_t>(i)], &data[i]);
    } catch (...) {
        SafeArrayUnaccessData(sa);
        SafeArrayDestroy(sa);
        throw;
    }
    SafeArrayUnaccessData(sa);
    return sa;
}

void ToVariant(const Variant& value, VARIANT* out) {
    // out must already hold a valid or VariantInit'ed VARIANT, because its old contents are freed
    // here. This also leaves it VT_EMPTY for the Empty case and for any conversion that throws.
    VariantClear(out);
    switch (value.Type()) {
    case VarType::Empty: break;
    case VarType::Null: V_VT(out) = VT_NULL; break;
    case VarType::Integer:
        V_VT(out) = VT_I2;
        V_I2(out) = value.Int();
        break;
    case VarType::Long:
        V_VT(out) = VT_I4;
        V_I4(out) = value.Long();
        break;
    case VarType::Single:
        V_VT(out) = VT_R4;
        V_R4(out) = value.Sng();
        break;
    case VarType::Double:
        V_VT(out) = VT_R8;
        V_R8(out) = value.Dbl();
        break;
    case VarType::Boolean:
        V_VT(out) = VT_BOOL;
        V_BOOL(out) = value.Bool() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VarType::String:
        // The payload is built before vt is set, so a failed allocation leaves out VT_EMPTY rather
        // than tagged with a bad pointer.
        V_BSTR(out) = NewBstr(value.Str());
        V_VT(out) = VT_BSTR;
        break;
    case VarType::Currency: {
        // The opaque bits copied back are those FromPayload stored, so a Currency value
        // round-trips bit for bit.
        int64_t bits = value.OpaqueBits();
        V_VT(out) = VT_CY;
        std::memcpy(&V_CY(out), &bits, sizeof bits);
        break;
    }
    case VarType::Date: {
        int64_t bits = value.OpaqueBits();
        V_VT(out) = VT_DATE;
        std::memcpy(&V_DATE(out), &bits, sizeof bits);
        break;
    }
    case VarType::Error:
        V_VT(out) = VT_ERROR;
        V_ERROR(out) = static_cast<SCODE>(value.OpaqueBits());
        break;
    case VarType::Array:
        V_ARRAY(out) = ToSafeArray(value.Array());
        V_VT(out) = VT_ARRAY | VT_VARIANT;
        break;
    default: throw RuntimeError(err::TypeMismatch);
    }
}

namespace {

// The caller's array keeps its descriptor when it cannot be replaced (a
// fixed-size array): the elements go back in place, bounds unchanged.
void WriteArray(const Variant& value, SAFEARRAY** where, VARTYPE elementType) {
    // The new value must be an array. A fixed, static, embedded or stack array keeps its
    // descriptor and must get exactly the same bounds back; otherwise an array error is raised.
    // For a typed element array, each element is converted to elementType and stored from the
    // payload start.
    if (!value.IsArray()) throw RuntimeError(err::TypeMismatch);
    const VariantArray& array = value.Array();
    SAFEARRAY* old = *where;
    if (old && (old->fFeatures & (FADF_FIXEDSIZE | FADF_STATIC | FADF_EMBEDDED | FADF_AUTO))) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(old, 1, &lower);
        SafeArrayGetUBound(old, 1, &upper);
        if (!array.Dimensioned() || array.LBound() != lower || array.UBound() != upper)
            throw RuntimeError(platform::err::ArrayFixedOrLocked);
        for (LONG i = lower; i <= upper; ++i) {
            VARIANT v;
            VariantInit(&v);
            ToVariant(array.At(i), &v);
            if (elementType == VT_VARIANT) {
                SafeArrayPutElement(old, &i, &v);
            } else {
                VARIANT typed;
                VariantInit(&typed);
                if (SUCCEEDED(VariantChangeType(&typed, &v, 0, elementType))) SafeArrayPutElement(old, &i, &typed.bVal);
                VariantClear(&typed);
            }
            VariantClear(&v);
        }
        return;
    }
    // The replacement is built before the old array is destroyed, so a failed build leaves the
    // caller's array in place.
    SAFEARRAY* fresh = ToSafeArray(array);
    if (old) SafeArrayDestroy(old);
    *where = fresh;
}

} // namespace

void WriteBack(const Variant& value, VARIANT* arg) {
    VARTYPE vt = V_VT(arg);
    // Only by-reference arguments reach a caller variable.
    if (!(vt & VT_BYREF)) return; // a value, not the caller's variable
    VARTYPE base = static_cast<VARTYPE>(vt & VT_TYPEMASK);
    if (vt & VT_ARRAY) {
        WriteArray(value, V_ARRAYREF(arg), base);
        return;
    }
    void* p = V_BYREF(arg);
    switch (base) {
    case VT_VARIANT: ToVariant(value, static_cast<VARIANT*>(p)); break;
    // A typed variable receives the value converted to its own type, such as CInt for VT_I2, so
    // the caller's variable keeps its declared type.
    case VT_I2: *static_cast<SHORT*>(p) = CInt(value); break;
    case VT_I4: *static_cast<LONG*>(p) = CLng(value); break;
    case VT_R4: *static_cast<FLOAT*>(p) = CSng(value); break;
    case VT_R8: *static_cast<DOUBLE*>(p) = CDbl(value); break;
    case VT_BOOL: *static_cast<VARIANT_BOOL*>(p) = CBool(value) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_BSTR: {
        // The new string is allocated before the old one is freed, so a failed allocation leaves
        // the caller's string intact.
        BSTR fresh = NewBstr(CStr(value));
        SysFreeString(*static_cast<BSTR*>(p));
        *static_cast<BSTR*>(p) = fresh;
        break;
    }
    default: break; // kinds we only carry: the member cannot have changed them
    }
}

// Each Out overload skips a null pointer, so an output the caller did not ask for is not written.
void Out(const Variant& v, VARIANT* p) {
    if (p) ToVariant(v, p);
}
void Out(const Variant& v, BSTR* p) {
    if (!p) return;
    BSTR fresh = NewBstr(CStr(v));
    SysFreeString(*p);
    *p = fresh;
}
void Out(const Variant& v, short* p) {
    if (p) *p = CInt(v);
}
void Out(const Variant& v, LONG* p) {
    if (p) *p = CLng(v);
}
void Out(const Variant& v, float* p) {
    if (p) *p = CSng(v);
}
void Out(const Variant& v, double* p) {
    if (p) *p = CDbl(v);
}
void Out(const Variant& v, SAFEARRAY** p) {
    // Out arrays hold VARIANT elements when they are replaced.
    if (p) WriteArray(v, p, VT_VARIANT);
}

// ---- errors ---------------------------------------------------------------------------------

HRESULT RaiseException(EXCEPINFO* excep, int number, const std::string& description) {
    // The EXCEPINFO, when given, is zeroed first so its unused fields are null. The error number
    // goes into its scode, and the return is DISP_E_EXCEPTION, as Invoke reports such errors.
    const HRESULT scode = ErrorScode(number);
    if (excep) {
        std::memset(excep, 0, sizeof *excep);
        excep->bstrSource = NewBstr(u"Kestrix");
        excep->bstrDescription = NewBstr(FromUtf8(description));
        excep->scode = scode;
    }
    return DISP_E_EXCEPTION;
}

// Sets the thread's error info for callers of the interface directly and returns the error's
// scode. If the error info cannot be created, the scode is still returned.
HRESULT RaiseErrorInfo(const Guid& iid, int number, const std::string& description) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetGUID(iid);
        create->SetSource(const_cast<LPOLESTR>(L"Kestrix"));
        std::wstring text = Wide(FromUtf8(description));
        create->SetDescription(text.data());
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return ErrorScode(number);
}

// ---- the object ------------------------------------------------------------------------------

HRESULT ComObjectBase::Query(IUnknown* self, ISupportErrorInfo* errorInfo, REFIID iid, void** out) {
    // The object answers IUnknown, IDispatch, its interface and its alias; ISupportErrorInfo is
    // answered through a separate pointer. Whichever pointer is handed out gets one reference.
    if (!out) return E_POINTER;
    *out = nullptr;
    const InterfaceInfo& itf = def_.Info().iface;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch) || IsEqualGUID(iid, itf.iid) ||
        (!itf.aliasName.empty() && IsEqualGUID(iid, itf.aliasIid)))
        *out = self;
    else if (IsEqualGUID(iid, IID_ISupportErrorInfo))
        *out = errorInfo;
    else
        return E_NOINTERFACE;
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
}

HRESULT ComObjectBase::TypeInfo(UINT index, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    // There is only one type info, at index 0, taken from the embedded type library by the
    // interface's iid.
    if (index != 0) return DISP_E_BADINDEX;
    ITypeLib* lib = EmbeddedTypeLib();
    if (!lib) return TYPE_E_CANTLOADLIBRARY;
    return lib->GetTypeInfoOfGuid(def_.Info().iface.iid, info);
}

HRESULT ComObjectBase::Ids(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!IsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    try {
        std::vector<std::string> narrow;
        for (UINT i = 0; i < count; ++i)
            narrow.push_back(names[i] ? TextToLatin1(TextOf(names[i], std::wcslen(names[i]))) : std::string());
        std::vector<const char*> pointers;
        for (auto& n : narrow) pointers.push_back(n.c_str());
        std::vector<DispId> found(count);
        HRESULT hr = frame::GetMemberIds(def_, pointers.data(), count, found.data());
        // The ids are copied even when hr reports a failure, so each name keeps the result
        // GetMemberIds gave it.
        for (UINT i = 0; i < count; ++i) ids[i] = found[i];
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ComObjectBase::DoInvoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excep, UINT* argErr) {
    if (!IsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // PUTREF is handled as PUT. The lookup kind is chosen in the order put, then method, then get,
    // so a call flagged as both method and property get looks up the method.
    if (flags & DISPATCH_PROPERTYPUTREF)
        flags = static_cast<WORD>((flags & ~DISPATCH_PROPERTYPUTREF) | DISPATCH_PROPERTYPUT);
    const bool put = flags & DISPATCH_PROPERTYPUT;
    const int index = def_.Find(id, put                         ? InvokeKind::PropertyPut
                                    : (flags & DISPATCH_METHOD) ? InvokeKind::Method
                                                                : InvokeKind::PropertyGet);
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    const MemberInfo& member = def_.Info().iface.members[static_cast<size_t>(index)];
    const UINT given = params ? params->cArgs : 0;
    const UINT named = params ? params->cNamedArgs : 0;
    if (given > 0 && !params->rgvarg) return E_INVALIDARG;
    // More arguments than parameters, or more named ones than given, is a count error.
    if (named > given || given > member.params.size()) return DISP_E_BADPARAMCOUNT;

    // Where each parameter's argument is in rgvarg (positional ones are
    // stored last to first, named ones first), or none.
    const UINT positional = given - named;
    std::vector<VARIANTARG*> source(member.params.size(), nullptr);
    // Positional arguments come last to first. For given 3 and named 1, positional is 2: parameter
    // 0 is rgvarg[2], parameter 1 is rgvarg[1], and the named one is rgvarg[0].
    for (UINT i = 0; i < positional; ++i) source[i] = &params->rgvarg[given - 1 - i];
    for (UINT n = 0; n < named; ++n) {
        DISPID which = params->rgdispidNamedArgs[n];
        // The value of a property put, named DISPID_PROPERTYPUT, goes to the last parameter.
        if (put && which == DISPID_PROPERTYPUT) which = static_cast<DISPID>(member.params.size() - 1);
        // A named index out of range, or one naming a parameter already filled, is rejected. Named
        // arguments come first in rgvarg, so n is also its position there.
        if (which < 0 || static_cast<size_t>(which) >= source.size() || source[static_cast<size_t>(which)]) {
            if (argErr) *argErr = n;
            return DISP_E_PARAMNOTFOUND;
        }
        source[static_cast<size_t>(which)] = &params->rgvarg[n];
    }

    // Parameters with no argument start as Missing.
    std::vector<Variant> args(source.size(), Variant::Missing());
    for (size_t i = 0; i < source.size(); ++i) {
        if (!source[i]) continue;
        try {
            args[i] = FromVariant(*source[i]);
        } catch (const RuntimeError& e) {
            // argErr reports the argument's position in rgvarg, found by pointer difference.
            if (argErr) *argErr = static_cast<UINT>(source[i] - params->rgvarg);
            return RaiseException(excep, e.Number(), e.what());
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    // This copy is compared after the call to find which arguments the member changed.
    const std::vector<Variant> before = args;

    // Arguments after the last one given are left off, as the caller left
    // them (the frame tells a short call from a left-out required argument).
    size_t count = source.size();
    while (count > 0 && !source[count - 1]) --count;
    DispParams ours{args.data(), static_cast<uint32_t>(count)};
    Variant value;
    ExcepInfo error;
    uint32_t errIndex = 0;
    HRESULT hr = frame::InvokeMember(def_, impl_->Self(), id, flags, &ours, &value, &error, &errIndex);
    try {
        // What the member changed goes back into the caller's variables, also
        // when it failed afterwards.
        for (size_t i = 0; i < source.size(); ++i)
            if (source[i] && !(args[i] == before[i])) WriteBack(args[i], source[i]);
        if (SUCCEEDED(hr) && result) {
            VariantInit(result);
            ToVariant(value, result);
        }
    } catch (const RuntimeError& e) {
        // A conversion error after a successful call becomes an exception. After a failed call,
        // the member's own hr is kept.
        if (SUCCEEDED(hr)) return RaiseException(excep, e.Number(), e.what());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (hr == DISP_E_EXCEPTION) {
        // The error number is the low 16 bits of the scode: 0x800A0005 gives 5.
        const int number = static_cast<int>(static_cast<uint32_t>(error.scode) & 0xFFFFu);
        return RaiseException(excep, number, error.description);
    }
    // errIndex is a parameter index; it is turned into an rgvarg position only when that parameter
    // had an argument.
    if (FAILED(hr) && argErr && errIndex < source.size() && source[errIndex])
        *argErr = static_cast<UINT>(source[errIndex] - params->rgvarg);
    return hr;
}

// The member is taken by its position in members, not by DISPID, and the flags come from its kind.
// Arguments are passed in place with no argument-error index. An exception is reported through
// thread error info instead of an EXCEPINFO.
HRESULT ComObjectBase::Slot(int member, Variant* result, Variant* args, size_t count) {
    const MemberInfo& m = def_.Info().iface.members[static_cast<size_t>(member)];
    const uint16_t flags = m.invoke == InvokeKind::PropertyPut   ? DISPATCH_PROPERTYPUT
                           : m.invoke == InvokeKind::PropertyGet ? DISPATCH_PROPERTYGET
                                                                 : DISPATCH_METHOD;
    DispParams ours{args, static_cast<uint32_t>(count)};
    ExcepInfo error;
    HRESULT hr = frame::InvokeMember(def_, impl_->Self(), m.id, flags, &ours, result, &error, nullptr);
    if (hr == DISP_E_EXCEPTION)
        return RaiseErrorInfo(def_.Info().iface.iid, static_cast<int>(static_cast<uint32_t>(error.scode) & 0xFFFFu),
                              error.description);
    return hr;
}

} // namespace kestrix::windows
