// Dispatch helpers: member ids by name, and Invoke by dispatch id over a
// class's definition (argument count, left-out arguments, errors as
// exception information). Shared by both builds; the host helpers at the end
// (QueryInterface of the C++ objects, CallByName) belong to the Linux
// build's own component runtime.
#include "Frame.h"

#include <new>

namespace kestrix::frame {

using platform::RuntimeError;

// ---- objects' dispatch side ----------------------------------------------------------------

#if !defined(_WIN32)
HRESULT QueryObject(const ClassDef& def, IDispatch* self, const Guid& iid, void** out) {
    // Answers only IUnknown, IDispatch, the class's own interface and, if one is named, its alias.
    // A match hands out self with one added reference, which the caller must release.
    if (!out) return platform::E_POINTER;
    const InterfaceInfo& itf = def.Info().iface;
    if (iid == platform::IID_IUnknown || iid == platform::IID_IDispatch || iid == itf.iid ||
        (!itf.aliasName.empty() && iid == itf.aliasIid)) {
        self->AddRef();
        *out = self;
        return platform::S_OK;
    }
    *out = nullptr;
    return platform::E_NOINTERFACE;
}

HRESULT GetObjectTypeInfo(const ClassDef& def, uint32_t index, const InterfaceInfo** info) {
    if (!info) return platform::E_POINTER;
    *info = nullptr;
    // Each object describes exactly one interface, so any index other than 0 fails.
    if (index != 0) return DISP_E_BADINDEX;
    *info = &def.Info().iface;
    return platform::S_OK;
}

#endif

// names[0] is the member; names[1..count-1] are its parameter names, whose ids are their
// zero-based positions. Every id starts as DISPID_UNKNOWN, so a name that is not found stays
// marked.
HRESULT GetMemberIds(const ClassDef& def, const char* const* names, uint32_t count, DispId* ids) {
    if (!names || !ids || count == 0) return platform::E_INVALIDARG;
    for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const MemberInfo* member = nullptr;
    for (const auto& m : def.Info().iface.members)
        if (names[0] && SameName(m.name, names[0])) {
            member = &m;
            break;
        }
    if (!member) return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    HRESULT hr = platform::S_OK;
    // An unknown parameter name sets DISP_E_UNKNOWNNAME, but the other ids are still filled. For
    // example, {"RndInt","Highest","X"} gives {member id, 1, DISPID_UNKNOWN}.
    for (uint32_t i = 1; i < count; ++i) {
        for (size_t p = 0; p < member->params.size(); ++p)
            if (names[i] && SameName(member->params[p].name, names[i])) ids[i] = static_cast<DispId>(p);
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {
// Fills the exception information when the caller passed one and always returns DISP_E_EXCEPTION.
// The error number travels in scode, as built by ErrorScode.
HRESULT Raise(ExcepInfo* excep, int number, const std::string& description) {
    if (excep) {
        excep->code = 0;
        excep->source = kLibraryName;
        excep->description = description;
        excep->scode = ErrorScode(number);
    }
    return DISP_E_EXCEPTION;
}
} // namespace

HRESULT InvokeMember(const ClassDef& def, void* self, DispId id, uint16_t flags, DispParams* params, Variant* result,
                     ExcepInfo* excep, uint32_t* argErr) {
    // When several flags are set, PropertyPut wins over Method, and Method wins over PropertyGet.
    // For example, METHOD|PROPERTYGET is looked up as Method, which Find also lets match a get
    // entry.
    InvokeKind kind = (flags & DISPATCH_PROPERTYPUT) ? InvokeKind::PropertyPut
                      : (flags & DISPATCH_METHOD)    ? InvokeKind::Method
                                                     : InvokeKind::PropertyGet;
    // Flags with none of the three bits fail here, even though kind above fell back to
    // PropertyGet.
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT))) return platform::E_INVALIDARG;
    int index = def.Find(id, kind);
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    const MemberInfo& member = def.Info().iface.members[static_cast<size_t>(index)];

    uint32_t given = params ? params->count : 0;
    if (given > 0 && (!params->args)) return platform::E_INVALIDARG;
    if (given > member.params.size()) return DISP_E_BADPARAMCOUNT;
    // Given arguments fill the first parameters in order, and the rest are padded with Missing.
    // For example, with 4 parameters and 2 given, args[2] and args[3] point into spare.
    std::vector<Variant> spare(member.params.size() - given, Variant::Missing());
    std::vector<Variant*> args(member.params.size());
    for (size_t i = 0; i < args.size(); ++i) {
        args[i] = i < given ? &params->args[i] : &spare[i - given];
        // A Missing value is allowed only for an optional parameter, and argErr receives that
        // parameter's index. A Missing that the caller passed gives PARAMNOTOPTIONAL; one added as
        // padding means too few arguments, giving BADPARAMCOUNT.
        if (args[i]->IsMissing() && !member.params[i].optional) {
            if (argErr) *argErr = static_cast<uint32_t>(i);
            return i < given ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
        }
    }
    // A RuntimeError keeps its number and text. Running out of memory becomes error 7, and any
    // other std::exception becomes error 51 with its message appended. Exceptions of other types
    // are not caught here.
    try {
        Variant value = def.CallOf(index)(self, args.data());
        // With a null result pointer the call still runs, but its value is dropped.
        if (result) *result = std::move(value);
        return platform::S_OK;
    } catch (const RuntimeError& e) {
        return Raise(excep, e.Number(), e.what());
    } catch (const std::bad_alloc&) {
        return Raise(excep, 7, platform::ErrorDescription(7));
    } catch (const std::exception& e) {
        return Raise(excep, 51, std::string(platform::ErrorDescription(51)) + ": " + e.what());
    }
}

} // namespace kestrix::frame

namespace kestrix {

using platform::RuntimeError;

ErrorInfo ErrorFromStatus(HRESULT hr, const ExcepInfo& excep) {
    auto known = [](int n) { return ErrorInfo{n, platform::ErrorDescription(n)}; };
    if (hr == DISP_E_EXCEPTION) {
        // An scode whose upper 16 bits are 0x800A carries the error number in its lower 16 bits,
        // e.g. 0x800A000D gives 13. Any other exception becomes 440. A blank description is
        // replaced by the standard text for the number.
        if ((static_cast<uint32_t>(excep.scode) & 0xFFFF0000u) == 0x800A0000u) {
            int n = static_cast<int>(static_cast<uint32_t>(excep.scode) & 0xFFFFu);
            return {n, excep.description.empty() ? platform::ErrorDescription(n) : excep.description};
        }
        return {440, excep.description.empty() ? platform::ErrorDescription(440) : excep.description};
    }
    if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) return known(438);
    if (hr == DISP_E_PARAMNOTOPTIONAL) return known(449);
    if (hr == DISP_E_BADPARAMCOUNT) return known(450);
    if (hr == DISP_E_TYPEMISMATCH) return known(13);
    if (hr == platform::E_OUTOFMEMORY) return known(7);
    // Any other status becomes 440, with the status text appended.
    return {440, std::string(platform::ErrorDescription(440)) + " " + platform::HresultText(hr)};
}

#if !defined(_WIN32)
// Looks the member up by name, then invokes it with args in their given order. The elements are
// handed to Invoke by pointer, not copied here.
Variant CallByName(IDispatch* object, std::string_view member, uint16_t flags, std::vector<Variant>& args) {
    if (!object) throw RuntimeError(platform::err::ObjectVariableNotSet);
    std::string name(member);
    const char* names[] = {name.c_str()};
    DispId id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(platform::GUID_NULL, names, 1, 0, &id);
    // excep is read only when Invoke reports DISP_E_EXCEPTION, so a failed name lookup leaves it
    // unused.
    ExcepInfo excep;
    if (platform::Succeeded(hr)) {
        DispParams params{args.data(), static_cast<uint32_t>(args.size())};
        Variant result;
        hr = object->Invoke(id, platform::GUID_NULL, 0, flags, &params, &result, &excep, nullptr);
        if (platform::Succeeded(hr)) return result;
    }
    // A failed lookup and a failed call both end here and are thrown as a RuntimeError.
    ErrorInfo e = ErrorFromStatus(hr, excep);
    throw RuntimeError(e.number, e.description);
}

Variant CallByName(IDispatch* object, std::string_view member, uint16_t flags) {
    std::vector<Variant> none;
    return CallByName(object, member, flags, none);
}

void ThrowIfCreateFailed(HRESULT hr) {
    // Every failed status becomes CannotCreateObject, whatever its cause.
    if (platform::Failed(hr)) throw RuntimeError(platform::err::CannotCreateObject);
}

#endif // !_WIN32

} // namespace kestrix
