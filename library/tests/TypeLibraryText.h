#pragma once
// The Windows build's type library source (library/src/windows/Kestrix.idl)
// and the dual-interface slots of its COM objects
// (library/src/windows/DualSlots.inc), written from the class table: every
// interface, dispatch id, parameter kind, optional and by-reference flag and
// help string comes from the one definition of each class. TypeLibrary_test
// compares the files in the repository with what this writes.
#include "kestrix/Dispatch.h"

#include <string>

namespace kestrix::testing {

inline std::string IdlGuid(const Guid& g) {
    std::string s = platform::ToString(g);
    return s.substr(1, s.size() - 2);
}

inline std::string IdlString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

inline std::string IdlType(VarType kind) {
    switch (kind) {
    case VarType::String: return "BSTR";
    case VarType::Integer: return "short";
    case VarType::Long: return "long";
    case VarType::Single: return "float";
    case VarType::Double: return "double";
    case VarType::Boolean: return "VARIANT_BOOL";
    case VarType::Array: return "SAFEARRAY(VARIANT)";
    default: return "VARIANT";
    }
}

// The C++ type the system's header generator gives the same IDL type.
inline std::string CppType(VarType kind) {
    switch (kind) {
    case VarType::String: return "BSTR";
    case VarType::Integer: return "short";
    case VarType::Long: return "LONG";
    case VarType::Single: return "float";
    case VarType::Double: return "double";
    case VarType::Boolean: return "VARIANT_BOOL";
    case VarType::Array: return "SAFEARRAY*";
    default: return "VARIANT";
    }
}

inline const char* kGeneratedNote =
    "Written from the class table by library/tests/TypeLibraryText.h; TypeLibrary_test checks\n"
    "that it matches (KESTRIX_WRITE_GENERATED=1 kestrix_tests --gtest_filter='TypeLibrary.*'\n"
    "rewrites it). Do not edit by hand.";

// Each line of text as a "// " comment line.
inline std::string Commented(const std::string& text) {
    std::string out = "// ";
    for (char c : text) out += c == '\n' ? std::string("\n// ") : std::string(1, c);
    return out + "\n";
}

inline std::string IdlText(const TypeLibInfo& lib) {
    std::string s = Commented("The Kestrix type library. " + std::string(kGeneratedNote));
    s += "\nimport \"oaidl.idl\";\n\n";
    s += "[\n    uuid(" + IdlGuid(lib.libid) + "),\n    version(" + std::to_string(lib.major) + "." +
         std::to_string(lib.minor) + "),\n    lcid(" + std::to_string(lib.locale) + "),\n    helpstring(" +
         IdlString(lib.description) + ")\n]\nlibrary " + lib.name + "\n{\n    importlib(\"stdole2.tlb\");\n\n";
    for (const RecordInfo& r : lib.records) {
        s += "    typedef [uuid(" + IdlGuid(r.recordId) + ")]\n    struct " + r.name + " {\n";
        for (const RecordFieldInfo& f : r.fields) s += "        " + IdlType(f.kind) + " " + f.name + ";\n";
        s += "    } " + r.name + ";\n\n";
    }
    for (const ClassInfo* c : lib.classes) {
        const InterfaceInfo& itf = c->iface;
        s += "    [\n        odl,\n        uuid(" + IdlGuid(itf.iid) +
             "),\n        version(1.0),\n        hidden,\n        dual,\n        nonextensible,\n        "
             "oleautomation\n    ]\n";
        s += "    interface " + itf.name + " : IDispatch\n    {\n";
        for (const MemberInfo& m : itf.members) {
            char id[16];
            std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(m.id));
            s += "        [id(" + std::string(id) + ")";
            if (m.invoke == InvokeKind::PropertyGet) s += ", propget";
            if (m.invoke == InvokeKind::PropertyPut) s += ", propput";
            if (!m.help.empty()) s += ", helpstring(" + IdlString(m.help) + ")";
            s += "]\n        HRESULT " + m.name + "(";
            std::string params;
            for (const ParamInfo& p : m.params) {
                if (!params.empty()) params += ", ";
                std::string attrs = p.byRef ? "in, out" : "in";
                if (p.optional) attrs += ", optional";
                params += "[" + attrs + "] " + IdlType(p.kind) + (p.byRef ? "* " : " ") + p.name;
            }
            if (m.result != VarType::Empty) {
                if (!params.empty()) params += ", ";
                params += "[out, retval] " + IdlType(m.result) + "* Result";
            }
            s += params + ");\n";
        }
        s += "    };\n\n";
        if (!itf.aliasName.empty())
            s +=
                "    typedef [uuid(" + IdlGuid(itf.aliasIid) + "), public] " + itf.name + " " + itf.aliasName + ";\n\n";
        s += "    [\n        uuid(" + IdlGuid(c->clsid) + "),\n        version(1.0),\n        appobject\n    ]\n";
        s += "    coclass " + c->name + "\n    {\n        [default] interface " + itf.name + ";\n    };\n\n";
    }
    s.pop_back();
    s += "};\n";
    return s;
}

// One class per built class: the dual interface's members, each handing its
// arguments by position to the shared call (windows/ComObject.h).
inline std::string DualSlotsText(const TypeLibInfo& lib) {
    std::string s = Commented("The dual-interface slots of the COM objects. " + std::string(kGeneratedNote)) + "\n";
    for (const ClassInfo* c : lib.classes) {
        const InterfaceInfo& itf = c->iface;
        const std::string cls = c->name + "Object";
        s += "class " + cls + " final : public DualObject<::" + itf.name + "> {\npublic:\n";
        s += "    using DualObject::DualObject;\n";
        int index = 0;
        for (const MemberInfo& m : itf.members) {
            std::string name = m.name;
            if (m.invoke == InvokeKind::PropertyGet) name = "get_" + name;
            if (m.invoke == InvokeKind::PropertyPut) name = "put_" + name;
            std::string decl, args;
            for (const ParamInfo& p : m.params) {
                if (!decl.empty()) decl += ", ";
                decl += CppType(p.kind) + (p.byRef ? "* " : " ") + p.name;
                args += ", " + p.name;
            }
            std::string call;
            if (m.result != VarType::Empty) {
                if (!decl.empty()) decl += ", ";
                decl += CppType(m.result) + "* Result";
                call = "Call(" + std::to_string(index) + ", Result" + args + ")";
            } else {
                call = "Call(" + std::to_string(index) + ", NoResult()" + args + ")";
            }
            s += "    HRESULT STDMETHODCALLTYPE " + name + "(" + decl + ") override { return " + call + "; }\n";
            ++index;
        }
        s += "};\n\n";
    }
    s += "// A COM object for a new object of a built class, or nullptr.\n";
    s += "inline IUnknown* NewDualObject(const kestrix::frame::ClassDef& def, kestrix::IDispatch* impl) {\n";
    for (const ClassInfo* c : lib.classes)
        s += "    if (def.Info().name == \"" + c->name + "\") return static_cast<::" + c->iface.name + "*>(new " +
             c->name + "Object(def, impl));\n";
    s += "    return nullptr;\n}\n";
    return s;
}

} // namespace kestrix::testing
