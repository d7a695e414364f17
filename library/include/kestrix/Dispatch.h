#pragma once
// What a host needs to use Kestrix objects: the dispatch interface (calls by
// dispatch id or name), the type information it gives, optional parameters,
// and helpers that turn a failed call into a platform::RuntimeError.
//
// Calling conventions, the same for every member of every class:
// - The slot path: the class's interface (for example kestrix::_FileTools in
//   kestrix/FileTools.h) has one C++ virtual function per member, in the
//   member order of the class. Parameters are references (by reference: the
//   member works on the caller's variable); a member fails by throwing
//   platform::RuntimeError (number and text).
// - The dispatch path: IDispatch::Invoke with a dispatch id. Arguments are the
//   caller's variables, in call order; by-reference parameters write back into
//   them. A failure comes back as DISP_E_EXCEPTION with the error's number and
//   text in ExcepInfo. Both paths run the one implementation.
#include "kestrix/Api.h"
#include "kestrix/Identity.h"
#include "kestrix/Variant.h"
#include "platform/com.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

#if !defined(_WIN32)
using platform::ComPtr;
using platform::IUnknown;
#endif
using platform::HRESULT;

using DispId = int32_t;
constexpr DispId DISPID_UNKNOWN = -1;
constexpr DispId DISPID_PROPERTYPUT = -3;

constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = platform::MakeHresult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = platform::MakeHresult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = platform::MakeHresult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = platform::MakeHresult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = platform::MakeHresult(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = platform::MakeHresult(0x80020009);
constexpr HRESULT DISP_E_BADINDEX = platform::MakeHresult(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = platform::MakeHresult(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = platform::MakeHresult(0x8002000F);

// The status a run-time error number travels as: 0x800A0000 | number.
constexpr HRESULT ErrorScode(int number) {
    return platform::MakeHresult(0x800A0000u | (static_cast<uint32_t>(number) & 0xFFFFu));
}

// Exception information of a failed dispatch call.
struct ExcepInfo {
    uint16_t code = 0;
    std::string source;      // "Kestrix"
    std::string description; // the error's text, UTF-8
    HRESULT scode = 0;       // ErrorScode(number)
};

// Arguments of a dispatch call: the caller's variables, in call order. For a
// property put the one argument is the new value. Trailing optional arguments
// may be left off, or passed as Variant::Missing().
struct DispParams {
    Variant* args = nullptr;
    uint32_t count = 0;
};

// ---- optional parameters -------------------------------------------------------

// A typed parameter that the caller may leave out; the member can tell a
// left-out argument from a given one. (An optional Variant parameter is a
// plain Variant that holds Variant::Missing() when left out.)
template <class T>
class Optional {
public:
    Optional() = default;
    Optional(T value) : value_(std::move(value)) {}
    bool IsMissing() const { return !value_.has_value(); }
    const T& Value() const { return value_.value(); }
    T& Value() { return value_.value(); }
    T ValueOr(T fallback) const { return value_.value_or(std::move(fallback)); }
    void Set(T value) { value_ = std::move(value); }
    friend bool operator==(const Optional&, const Optional&) = default;

private:
    std::optional<T> value_;
};

// ---- type information -------------------------------------------------------------

enum class InvokeKind { Method, PropertyGet, PropertyPut };

struct ParamInfo {
    std::string name;
    VarType kind = VarType::Variant; // Variant, String, Integer, Long, Single, Double, Boolean, Array
    bool optional = false;
    bool byRef = true;
};

struct MemberInfo {
    std::string name;
    DispId id = DISPID_UNKNOWN;
    InvokeKind invoke = InvokeKind::Method;
    std::vector<ParamInfo> params;
    VarType result = VarType::Empty; // Empty: no result (a Sub, or a property put)
    std::string help;                // empty when the member has none
    int slot = 0;                    // vtable slot (0-2 IUnknown, 3-6 IDispatch, then members)
};

struct InterfaceInfo {
    std::string name; // "_FileTools"
    Guid iid;
    std::string aliasName; // "Mathematical___v0", or empty
    Guid aliasIid;
    std::vector<MemberInfo> members; // in slot order
    // The interface is dual, hidden, not extensible and automation-compatible.
};

struct ClassInfo {
    std::string name; // "FileTools"
    Guid clsid;
    std::string progId; // "Kestrix.FileTools"
    InterfaceInfo iface;
};

struct RecordFieldInfo {
    std::string name;
    VarType kind;
    std::string help;
};

struct RecordInfo {
    std::string name; // "FileData"
    Guid recordId;
    std::vector<RecordFieldInfo> fields;
};

struct TypeLibInfo {
    std::string name;        // "Kestrix"
    std::string description; // "Kestrix Library"
    Guid libid;
    unsigned major = 0, minor = 0, locale = 0;
    std::vector<const ClassInfo*> classes; // the built classes, in type-library order
    std::vector<RecordInfo> records;
};

// The library's type information (only the classes this copy has).
KESTRIX_API const TypeLibInfo& TypeLibrary();
// A built class by name ("FileTools"), ProgID ("Kestrix.FileTools") or class
// id text, case-insensitive; nullptr when there is no such built class.
KESTRIX_API const ClassInfo* FindClass(std::string_view nameOrProgIdOrClsid);

// "Function Exist(ByRef FileName As String, [ByRef FilePath As String]) As Boolean"
KESTRIX_API std::string Declaration(const MemberInfo& member);

// ---- the dispatch interface ---------------------------------------------------------

#if defined(_WIN32)
// Inside the Windows DLL a class's C++ interface (kestrix::_FileTools) is the
// shape of its one implementation only. Hosts never see it: COM clients reach
// an object through the system's IDispatch and the dual interface of the type
// library, which the DLL's COM object turns into calls of these members
// (library/src/windows).
struct IDispatch {
    virtual ~IDispatch() = default;
    // The object as its class, what the member calls of its definition take.
    virtual void* Self() = 0;
};
#else
struct IDispatch : IUnknown {
    static constexpr Guid Iid = platform::IID_IDispatch;
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    // index 0 gives the interface's description (owned by the library).
    virtual HRESULT GetTypeInfo(uint32_t index, uint32_t lcid, const InterfaceInfo** info) = 0;
    // names[0] is a member name, any further names its parameter names (ids =
    // their positions); case-insensitive. DISP_E_UNKNOWNNAME when one is unknown.
    virtual HRESULT GetIDsOfNames(const Guid& riid, const char* const* names, uint32_t count, uint32_t lcid,
                                  DispId* ids) = 0;
    virtual HRESULT Invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params,
                           Variant* result, ExcepInfo* excep, uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

#endif

// ---- host helpers -----------------------------------------------------------------------

// The run-time error a failed dispatch status stands for: the exception's
// number and text for DISP_E_EXCEPTION, else the automation error the status
// means (438 member not found, 449 argument not optional, 450 wrong number of
// arguments, 13 type mismatch, ...).
struct ErrorInfo {
    int number = 0;
    std::string description;
};
KESTRIX_API ErrorInfo ErrorFromStatus(HRESULT hr, const ExcepInfo& excep);

#if !defined(_WIN32)
// Calls a member by name through the dispatch path; args are written back for
// by-reference parameters. Throws platform::RuntimeError on failure.
KESTRIX_API Variant CallByName(IDispatch* object, std::string_view member, uint16_t flags, std::vector<Variant>& args);
KESTRIX_API Variant CallByName(IDispatch* object, std::string_view member, uint16_t flags = DISPATCH_METHOD);

// Throws platform::RuntimeError 429 when hr is a failure.
KESTRIX_API void ThrowIfCreateFailed(HRESULT hr);

// A new object of a class (by class id), asked for Itf::Iid; throws
// platform::RuntimeError 429 ("ActiveX component can't create object") when
// the class cannot be created.
template <class Itf>
ComPtr<Itf> CreateObject(const Guid& clsid) {
    ComPtr<Itf> p;
    ThrowIfCreateFailed(platform::CoCreateInstance(clsid, nullptr, Itf::Iid, p.Out()));
    return p;
}

// The class's global object (one per class in the process, created on first
// use), as Itf. Throws like CreateObject.
template <class Itf>
ComPtr<Itf> GlobalObject(const Guid& clsid) {
    ComPtr<Itf> p;
    ThrowIfCreateFailed(platform::CoGetGlobalObject(clsid, Itf::Iid, p.Out()));
    return p;
}

#endif // !_WIN32

} // namespace kestrix
