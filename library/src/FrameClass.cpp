// The class frame: the table of built classes, their definitions (members,
// parameters, calls), the live-object count, and the type information that
// hosts read from it. Shared by the Linux and the Windows build.
#include "Frame.h"

#include <map>
#include <mutex>

namespace kestrix::frame {

namespace {
// Count of objects created and not yet destroyed. ObjectCreated and ObjectDestroyed change it, and
// LiveObjects reads it.
std::atomic<long> g_objects{0};
// Count of LockServer(true) calls not yet matched by LockServer(false).
std::atomic<long> g_locks{0};

// Maps each class id to its definition and to the function that builds an instance. The mutex
// guards the map because registration and lookups can come from different threads.
struct ClassTable {
    std::mutex mutex;
    std::map<Guid, std::pair<const ClassDef*, CreateFn>> classes;
};
// The table is a function-local static, so it is built on first use. That happens before any
// Registrar constructor touches it, whatever order other files' static objects are built in.
ClassTable& Table() {
    static ClassTable table;
    return table;
}
} // namespace

// Names of different lengths fail at once. Otherwise only ASCII letters are folded, so "Pi"
// matches "PI", but non-ASCII letters must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Adding 32 moves 'A'..'Z' onto 'a'..'z', e.g. 'P' (80) becomes 'p' (112).
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

void ObjectCreated() { ++g_objects; }
void ObjectDestroyed() { --g_objects; }
long LiveObjects() { return g_objects; }
long ServerLocks() { return g_locks; }
void LockServer(bool lock) {
    // An unlock while the count is zero is ignored, so extra unlocks leave it at zero.
    if (lock)
        ++g_locks;
    else if (g_locks > 0)
        --g_locks;
}

namespace detail {
// Prints the class, the member and the reason to stderr, then ends the process, so it never
// returns to its caller.
void BadDefinition(const char* cls, const char* member, const char* why) {
    std::fprintf(stderr, "Kestrix: class %s, member %s: %s\n", cls, member, why);
    std::abort();
}
} // namespace detail

// ---- ClassDef ---------------------------------------------------------------------------

ClassDef::ClassDef(const ClassIdentity& id) : identity_(&id) {
    info_.name = id.name;
    info_.clsid = id.clsid;
    // The ProgID is the library name, a dot, then the class name.
    info_.progId = std::string(kLibraryName) + "." + id.name;
    info_.iface.name = id.interfaceName;
    info_.iface.iid = id.iid;
    // The alias is filled only when the identity names one; QueryObject checks for an empty
    // aliasName before it compares aliasIid.
    if (id.aliasName) {
        info_.iface.aliasName = id.aliasName;
        info_.iface.aliasIid = id.aliasIid;
    }
}

// A property's get and put share one dispatch id, so the kind decides between them. A put request
// matches only a put entry; any other request matches any entry that is not a put. Returns the
// member's index, which also indexes calls_, or -1.
int ClassDef::Find(DispId id, InvokeKind kind) const {
    const auto& members = info_.iface.members;
    for (size_t i = 0; i < members.size(); ++i) {
        const MemberInfo& m = members[i];
        if (m.id != id) continue;
        bool fits =
            kind == InvokeKind::PropertyPut ? m.invoke == InvokeKind::PropertyPut : m.invoke != InvokeKind::PropertyPut;
        if (fits) return static_cast<int>(i);
    }
    return -1;
}

// Members and calls_ always grow together, so one index addresses both.
void ClassDef::Add(MemberInfo info, Call call) {
    info_.iface.members.push_back(std::move(info));
    calls_.push_back(std::move(call));
}

// Replaces the newest call with wrap(call) and turns an empty result into the zero value of that
// member's result type. Does nothing before the first Add.
void ClassDef::WrapLast(const std::function<Call(Call)>& wrap) {
    if (calls_.empty()) return;
    VarType kind = info_.iface.members.back().result;
    Call inner = wrap(std::move(calls_.back()));
    calls_.back() = [inner, kind](void* self, Variant* const* args) -> Variant {
        Variant v = inner(self, args);
        // For example, a Boolean member that returns an empty Variant yields false, and a String
        // member yields an empty string.
        return v.IsEmpty() ? EmptyOf(kind) : v;
    };
}

Variant ClassDef::EmptyOf(VarType kind) {
    switch (kind) {
    case VarType::Boolean: return Variant(false);
    case VarType::Integer: return Variant(int16_t{0});
    case VarType::Long: return Variant(int32_t{0});
    case VarType::Single: return Variant(0.0f);
    case VarType::Double: return Variant(0.0);
    case VarType::String: return Variant(std::u16string());
    // Every other type, Array included, gets an empty Variant.
    default: return Variant();
    }
}

// ---- class table ---------------------------------------------------------------------------

Registrar::Registrar(const ClassDef& (*definition)(), CreateFn create) {
    // Calling the definition function builds its static ClassDef on first use. A second
    // registration under the same clsid replaces the first.
    const ClassDef& def = definition();
    ClassTable& t = Table();
    std::lock_guard lock(t.mutex);
    t.classes[def.Info().clsid] = {&def, create};
}

const ClassDef* FindClassDef(const Guid& clsid) {
    ClassTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.classes.find(clsid);
    // The stored pointer refers to a static definition, so it stays usable after the lock is
    // released.
    return it == t.classes.end() ? nullptr : it->second.first;
}

IDispatch* NewObject(const Guid& clsid) {
    // The create function is copied out under the lock and called after the lock is released. A
    // constructor that reaches the table therefore cannot block on this non-recursive mutex.
    CreateFn create = nullptr;
    {
        ClassTable& t = Table();
        std::lock_guard lock(t.mutex);
        auto it = t.classes.find(clsid);
        if (it == t.classes.end()) return nullptr;
        create = it->second.second;
    }
    IDispatch* object = create();
#if !defined(_WIN32)
    // Outside Windows the object gets one more reference before it is handed to the caller.
    object->AddRef();
#endif
    return object;
}

} // namespace kestrix::frame

// ---- type information ------------------------------------------------------------------------

namespace kestrix {

using platform::RuntimeError;

const TypeLibInfo& TypeLibrary() {
    // Built once, on the first call, with thread-safe static initialisation. It lists only those
    // classes of kClassIdentities that are registered at that moment, in that order; classes
    // registered later never appear.
    static const TypeLibInfo lib = [] {
        TypeLibInfo t;
        t.name = kLibraryName;
        t.description = kLibraryDescription;
        t.libid = LIBID_Kestrix;
        t.major = kLibraryMajor;
        t.minor = kLibraryMinor;
        t.locale = kLibraryLocale;
        for (const ClassIdentity& id : kClassIdentities)
            if (const frame::ClassDef* def = frame::FindClassDef(id.clsid)) t.classes.push_back(&def->Info());
        t.records.push_back(RecordInfo{"FileData",
                                       RECID_FileData,
                                       {{"Name", VarType::String, "Name"},
                                        {"Number", VarType::Integer, "Number"},
                                        {"Path", VarType::String, "Path"},
                                        {"Address", VarType::String, "Address"}}});
        return t;
    }();
    return lib;
}

// A key that parses as a GUID matches by clsid only. Any other key matches a class name or ProgID,
// ignoring ASCII case. Returns the first match in table order, or null.
const ClassInfo* FindClass(std::string_view key) {
    auto guid = platform::ParseGuid(key);
    for (const ClassInfo* c : TypeLibrary().classes) {
        if (guid ? *guid == c->clsid : (frame::SameName(c->name, key) || frame::SameName(c->progId, key))) return c;
    }
    return nullptr;
}

// Writes the member as a Basic-style declaration. A Put becomes "Property Let". Array parameters
// and results are typed Variant and get "()", and optional parameters are wrapped in brackets.
std::string Declaration(const MemberInfo& m) {
    auto kindName = [](VarType k) -> std::string { return k == VarType::Array ? "Variant" : TypeName(k); };
    std::string s;
    switch (m.invoke) {
    case InvokeKind::PropertyGet: s = "Property Get "; break;
    case InvokeKind::PropertyPut: s = "Property Let "; break;
    // A method with an Empty result type is a Sub; any other is a Function.
    case InvokeKind::Method: s = m.result == VarType::Empty ? "Sub " : "Function "; break;
    }
    s += m.name + "(";
    for (size_t i = 0; i < m.params.size(); ++i) {
        const ParamInfo& p = m.params[i];
        if (i) s += ", ";
        std::string one = std::string(p.byRef ? "ByRef " : "ByVal ") + p.name + (p.kind == VarType::Array ? "()" : "") +
                          " As " + kindName(p.kind);
        s += p.optional ? "[" + one + "]" : one;
    }
    s += ")";
    if (m.result != VarType::Empty) s += " As " + kindName(m.result) + (m.result == VarType::Array ? "()" : "");
    return s;
}

} // namespace kestrix
