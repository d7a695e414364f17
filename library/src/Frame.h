#pragma once
// The component frame: how a class of the library is defined once and gets
// both the slot path (its C++ interface) and the dispatch path (Invoke by
// dispatch id or name, type information) over one implementation, and how it
// joins the library's class table. See library/README-dev.md for a walk-through.
//
//   class FileTools final : public frame::Object<FileTools, _FileTools> {
//   public:
//       static const frame::ClassDef& Definition();
//       Variant LoadData(Variant& FileName, Variant& FilePath) override;
//       ...
//   };
//   const frame::ClassDef& FileTools::Definition() {
//       static const frame::ClassDef def = frame::Define<FileTools>(ids::FileTools)
//           .Method("LoadData", 0x60030004, &_FileTools::LoadData, {"FileName", "FilePath"},
//                   "Loads an entire file.")
//           ...;
//       return def;
//   }
//   KESTRIX_CLASS(FileTools);
//
// Parameter kinds follow from the C++ parameter types:
//   Variant&              VARIANT, by reference (the caller's own variable)
//   std::u16string&       BSTR     int16_t&  I2    int32_t&  I4
//   double&               R8       float&    R4    bool&     BOOL
//   VariantArray&         SAFEARRAY(VARIANT) (the caller's own array)
//   Optional<T>&          an optional T that knows whether it was given
//   T / const T&          by value (no write-back), e.g. a property put
// An optional Variant is a Variant& marked frame::Opt("Name"); it holds
// Variant::Missing() when left out. frame::As("Name", VarType::Array) makes
// the type information say another kind (a Variant& that should hold an array).
// Results: void (no result), Variant, bool, int16_t, int32_t, float, double,
// std::u16string, VariantArray.
//
// Through dispatch, typed by-reference arguments are converted with the value
// model's conversions (CStr, CInt, CLng, CDbl, CBool: their errors end the
// call) and written back only when the member changed them; Variant and array
// arguments are the caller's own. A member fails by throwing
// platform::RuntimeError; what it already wrote stays written.
#include "kestrix/Api.h"
#include "kestrix/Dispatch.h"
#include "platform/error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kestrix::frame {

// Live objects and class factories, and server locks, for DllCanUnloadNow.
KESTRIX_API void ObjectCreated();
KESTRIX_API void ObjectDestroyed();
long LiveObjects();
long ServerLocks();
void LockServer(bool lock);
// Names of members and parameters compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

// ---- the parameter table ------------------------------------------------------

struct ParamSpec {
    ParamSpec(const char* n) : name(n) {}
    const char* name;
    bool optional = false;
    VarType kind = VarType::Empty; // Empty: from the C++ type
};
inline ParamSpec Opt(const char* name, VarType kind = VarType::Empty) {
    ParamSpec p(name);
    p.optional = true;
    p.kind = kind;
    return p;
}
inline ParamSpec As(const char* name, VarType kind) {
    ParamSpec p(name);
    p.kind = kind;
    return p;
}

// Calls one member on an object: args has one variable per parameter
// (Variant::Missing() for a left-out one).
using Call = std::function<Variant(void* self, Variant* const* args)>;

class KESTRIX_API ClassDef {
public:
    explicit ClassDef(const ClassIdentity& id);
    const ClassIdentity& Identity() const { return *identity_; }
    const ClassInfo& Info() const { return info_; }
    // The member with this id and kind (a method also answers a property get).
    int Find(DispId id, InvokeKind kind) const;
    const Call& CallOf(int index) const { return calls_[static_cast<size_t>(index)]; }
    void Add(MemberInfo info, Call call);
    void WrapLast(const std::function<Call(Call)>& wrap);
    // The empty value of a member's result kind (Empty, 0, False, "").
    static Variant EmptyOf(VarType kind);

private:
    const ClassIdentity* identity_;
    ClassInfo info_;
    std::vector<Call> calls_;
};

// ---- argument conversion -------------------------------------------------------

namespace detail {

template <class T>
struct Conv;
template <>
struct Conv<std::u16string> {
    static constexpr VarType kind = VarType::String;
    static std::u16string From(const Variant& v) { return CStr(v); }
};
template <>
struct Conv<int16_t> {
    static constexpr VarType kind = VarType::Integer;
    static int16_t From(const Variant& v) { return CInt(v); }
};
template <>
struct Conv<int32_t> {
    static constexpr VarType kind = VarType::Long;
    static int32_t From(const Variant& v) { return CLng(v); }
};
template <>
struct Conv<double> {
    static constexpr VarType kind = VarType::Double;
    static double From(const Variant& v) { return CDbl(v); }
};
template <>
struct Conv<float> {
    static constexpr VarType kind = VarType::Single;
    static float From(const Variant& v) { return CSng(v); }
};
template <>
struct Conv<bool> {
    static constexpr VarType kind = VarType::Boolean;
    static bool From(const Variant& v) { return CBool(v); }
};
template <>
struct Conv<Variant> {
    static constexpr VarType kind = VarType::Variant;
    static Variant From(const Variant& v) { return v; }
};
template <>
struct Conv<VariantArray> {
    static constexpr VarType kind = VarType::Array;
    static VariantArray From(const Variant& v) { return v.Array(); }
};

// By value (T or const T&): a converted copy, never written back.
template <class A>
struct Arg {
    using T = std::remove_cvref_t<A>;
    static constexpr VarType kind = Conv<T>::kind;
    static constexpr bool byRef = false;
    static constexpr bool optional = false;
    T value;
    explicit Arg(Variant& v) : value(Conv<T>::From(v)) {}
    T& Get() { return value; }
    void WriteBack() {}
};

// A typed by-reference parameter: converted in, written back when changed.
template <class T>
struct Arg<T&> {
    static constexpr VarType kind = Conv<T>::kind;
    static constexpr bool byRef = true;
    static constexpr bool optional = false;
    Variant& source;
    T value;
    T original;
    explicit Arg(Variant& v) : source(v), value(Conv<T>::From(v)), original(value) {}
    T& Get() { return value; }
    void WriteBack() {
        if (!(value == original)) source = Variant(value);
    }
};

// A const reference is taken by value.
template <class T>
struct Arg<const T&> : Arg<T> {
    using Arg<T>::Arg;
};

// The caller's own variable.
template <>
struct Arg<Variant&> {
    static constexpr VarType kind = VarType::Variant;
    static constexpr bool byRef = true;
    static constexpr bool optional = false;
    Variant& source;
    explicit Arg(Variant& v) : source(v) {}
    Variant& Get() { return source; }
    void WriteBack() {}
};

// The caller's own array ("Type mismatch" when the argument holds none).
template <>
struct Arg<VariantArray&> {
    static constexpr VarType kind = VarType::Array;
    static constexpr bool byRef = true;
    static constexpr bool optional = false;
    VariantArray& source;
    explicit Arg(Variant& v) : source(v.Array()) {}
    VariantArray& Get() { return source; }
    void WriteBack() {}
};

template <class T>
struct Arg<Optional<T>&> {
    static constexpr VarType kind = Conv<T>::kind;
    static constexpr bool byRef = true;
    static constexpr bool optional = true;
    Variant& source;
    Optional<T> value;
    Optional<T> original;
    explicit Arg(Variant& v) : source(v) {
        if (!v.IsMissing()) value.Set(Conv<T>::From(v));
        original = value;
    }
    Optional<T>& Get() { return value; }
    void WriteBack() {
        if (!(value == original)) source = value.IsMissing() ? Variant::Missing() : Variant(value.Value());
    }
};

template <class R>
constexpr VarType ResultKind() {
    if constexpr (std::is_void_v<R>)
        return VarType::Empty;
    else
        return Conv<std::remove_cvref_t<R>>::kind;
}

// Writes back every typed by-reference argument when the call ends, also
// when it fails: what the member changed stays changed.
template <class Tuple>
struct WriteBackGuard {
    Tuple& args;
    ~WriteBackGuard() {
        std::apply([](auto&... a) { (a.WriteBack(), ...); }, args);
    }
};

template <class C, class R, class... A, size_t... I>
Variant CallMember(C* object, R (C::*fn)(A...), Variant* const* args, std::index_sequence<I...>) {
    std::tuple<Arg<A>...> held{Arg<A>(*args[I])...}; // converted left to right
    WriteBackGuard<decltype(held)> guard{held};
    if constexpr (std::is_void_v<R>) {
        (object->*fn)(std::get<I>(held).Get()...);
        return Variant();
    } else {
        return Variant((object->*fn)(std::get<I>(held).Get()...));
    }
}

// The vtable slot of a virtual member function (Itanium C++ ABI: the pointer
// holds 1 + the byte offset into the vtable); -1 for a non-virtual one.
template <class F>
int SlotOf(F fn) {
    struct Rep {
        uintptr_t ptr;
        ptrdiff_t adj;
    };
    static_assert(sizeof(F) == sizeof(Rep));
    Rep rep;
    std::memcpy(&rep, &fn, sizeof rep);
    return (rep.ptr & 1) ? static_cast<int>((rep.ptr - 1) / sizeof(void*)) : -1;
}

[[noreturn]] KESTRIX_API void BadDefinition(const char* cls, const char* member, const char* why);

} // namespace detail

// Builds a class's definition: members in slot order.
template <class Impl>
class Define {
public:
    explicit Define(const ClassIdentity& id) : def_(id) {}

    template <class C, class R, class... A>
    Define& Method(const char* name, DispId id, R (C::*fn)(A...), std::initializer_list<ParamSpec> params,
                   const char* help = "") {
        return Member(name, id, InvokeKind::Method, fn, params, help);
    }
    template <class C, class R>
    Define& PropertyGet(const char* name, DispId id, R (C::*fn)(), const char* help = "") {
        return Member(name, id, InvokeKind::PropertyGet, fn, {}, help);
    }
    template <class C, class A>
    Define& PropertyPut(const char* name, DispId id, void (C::*fn)(A), const char* help = "") {
        return Member(name, id, InvokeKind::PropertyPut, fn, {"Value"}, help);
    }

    // The member just added never fails: any error, also one converting its
    // arguments, gives the empty value of its result kind instead.
    Define& NeverFails() {
        def_.WrapLast([](Call inner) -> Call {
            return [inner](void* self, Variant* const* args) -> Variant {
                try {
                    return inner(self, args);
                } catch (...) {
                    return Variant();
                }
            };
        });
        return *this;
    }

    operator ClassDef() const { return def_; }

private:
    template <class C, class R, class... A>
    Define& Member(const char* name, DispId id, InvokeKind invoke, R (C::*fn)(A...),
                   std::initializer_list<ParamSpec> params, const char* help) {
        static_assert(std::is_base_of_v<C, Impl>, "the member must belong to the class's interface");
        if (params.size() != sizeof...(A))
            detail::BadDefinition(def_.Identity().name, name, "parameter names do not match the parameters");
        MemberInfo info;
        info.name = name;
        info.id = id;
        info.invoke = invoke;
        info.result = detail::ResultKind<R>();
        info.help = help ? help : "";
        info.slot = detail::SlotOf(fn);
        const ParamSpec* spec = params.begin();
        ((info.params.push_back(ParamInfo{spec->name, spec->kind != VarType::Empty ? spec->kind : detail::Arg<A>::kind,
                                          spec->optional || detail::Arg<A>::optional, detail::Arg<A>::byRef}),
          ++spec),
         ...);
        def_.Add(std::move(info), [fn](void* self, Variant* const* args) {
            C* object = static_cast<Impl*>(self);
            return detail::CallMember(object, fn, args, std::index_sequence_for<A...>{});
        });
        return *this;
    }

    ClassDef def_;
};

// ---- objects ---------------------------------------------------------------------

// The dispatch side of an object, shared by all classes.
KESTRIX_API HRESULT GetMemberIds(const ClassDef& def, const char* const* names, uint32_t count, DispId* ids);
KESTRIX_API HRESULT InvokeMember(const ClassDef& def, void* self, DispId id, uint16_t flags, DispParams* params,
                                 Variant* result, ExcepInfo* excep, uint32_t* argErr);

#if defined(_WIN32)
// Base of every class in the Windows DLL: counts the object for
// DllCanUnloadNow and tells its class. Reference counting, QueryInterface and
// the system's IDispatch belong to the COM object that holds it
// (windows/ComObject.h).
template <class Impl, class Itf>
class Object : public Itf {
public:
    Object() { ObjectCreated(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() override { ObjectDestroyed(); }
    void* Self() override { return static_cast<Impl*>(this); }
};
#else
// The C++ objects' own QueryInterface and type information (Linux).
KESTRIX_API HRESULT QueryObject(const ClassDef& def, IDispatch* self, const Guid& iid, void** out);
KESTRIX_API HRESULT GetObjectTypeInfo(const ClassDef& def, uint32_t index, const InterfaceInfo** info);

// Base of every class: reference counting, QueryInterface (IUnknown,
// IDispatch, the class's interface id and its alias), and the dispatch
// members, all from Impl::Definition().
template <class Impl, class Itf>
class Object : public Itf {
public:
    Object() { ObjectCreated(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { ObjectDestroyed(); }

    HRESULT QueryInterface(const Guid& iid, void** out) override {
        return QueryObject(Impl::Definition(), this, iid, out);
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return platform::E_POINTER;
        *count = 1;
        return platform::S_OK;
    }
    HRESULT GetTypeInfo(uint32_t index, uint32_t, const InterfaceInfo** info) override {
        return GetObjectTypeInfo(Impl::Definition(), index, info);
    }
    HRESULT GetIDsOfNames(const Guid&, const char* const* names, uint32_t count, uint32_t, DispId* ids) override {
        return GetMemberIds(Impl::Definition(), names, count, ids);
    }
    HRESULT Invoke(DispId id, const Guid&, uint32_t, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* argErr) override {
        return InvokeMember(Impl::Definition(), static_cast<Impl*>(this), id, flags, params, result, excep, argErr);
    }

private:
    std::atomic<uint32_t> refs_{0};
};

#endif

// ---- the class table ----------------------------------------------------------------

using CreateFn = IDispatch* (*)();
struct Registrar {
    Registrar(const ClassDef& (*definition)(), CreateFn create);
};

// The built class with this class id, or nullptr.
KESTRIX_API const ClassDef* FindClassDef(const Guid& clsid);
// A new object of a built class, or nullptr: with one reference on Linux;
// on Windows owned by the caller (the COM object that holds it).
IDispatch* NewObject(const Guid& clsid);

} // namespace kestrix::frame

// Puts a class into the library's class table (once, in the class's .cpp).
#define KESTRIX_CLASS(Impl)                                                                                            \
    static const ::kestrix::frame::Registrar kestrix_registrar_##Impl(                                                 \
        &Impl::Definition, []() -> ::kestrix::IDispatch* { return new Impl(); })
