#pragma once
// The library's identity: type library, classes and interfaces, in the order
// of the type library. This is data about all six classes; whether a class is
// built into this copy of the library is a separate matter (TypeLibrary()
// lists only the built ones, and creating any other gives
// CLASS_E_CLASSNOTAVAILABLE).
#include "platform/com.h"

namespace kestrix {

using platform::Guid;

constexpr Guid LIBID_Kestrix = Guid::Parse("DB687A86-14AD-4390-8D40-D727CD0E7745");
constexpr const char* kLibraryName = "Kestrix";
constexpr const char* kLibraryDescription = "Kestrix Library";
constexpr unsigned kLibraryMajor = 5;
constexpr unsigned kLibraryMinor = 1;
constexpr unsigned kLibraryLocale = 0;
constexpr const char* kFileVersion = "2.0.0.2";

// The standard automation marshaller every dual interface is registered with.
constexpr Guid CLSID_PSOAInterface = Guid::Parse("00020424-0000-0000-C000-000000000046");

constexpr Guid CLSID_Mathematical = Guid::Parse("53603C0E-D940-4FC8-AE17-CC280A4B1E95");
constexpr Guid CLSID_SearchAndSort = Guid::Parse("432E5A42-B76B-4D8C-BDEC-F2EFBAFF0F34");
constexpr Guid CLSID_FileTools = Guid::Parse("799C310F-191E-4FA6-89A7-DED8F7C4B868");
constexpr Guid CLSID_Internet = Guid::Parse("DFB437B7-17F0-44FC-803F-6F2A12A91920");
constexpr Guid CLSID_FileTypes = Guid::Parse("9D737008-11DD-42B4-A0DA-EFC730FEC6C6");
constexpr Guid CLSID_Binary = Guid::Parse("AF59619F-9983-4427-A750-518E74FC8779");

constexpr Guid IID__Mathematical = Guid::Parse("37C0BBC9-C824-432E-A031-BD5699BCBC7F");
// The earlier identity of _Mathematical, kept as the alias Mathematical___v0.
constexpr Guid IID_Mathematical___v0 = Guid::Parse("D1925908-7AEB-4A32-8235-DCDE7BF17F5E");
constexpr Guid IID__SearchAndSort = Guid::Parse("D52BBC3F-90B4-4D49-B23A-7F9A1398F8AF");
constexpr Guid IID__FileTools = Guid::Parse("1E7160E1-61A0-48EC-A024-99DA6E394E7F");
constexpr Guid IID__Internet = Guid::Parse("41AC0F3A-F1EB-4187-B833-E88F1EC217B3");
constexpr Guid IID__FileTypes = Guid::Parse("2011558E-C5FB-4860-B6DA-F00BB88ECAA7");
constexpr Guid IID__Binary = Guid::Parse("80401415-9B60-44A7-B870-42B4483E6410");

constexpr Guid RECID_FileData = Guid::Parse("A7BC7F0C-069E-4E18-8CDA-69B4C947FAC8");

struct ClassIdentity {
    const char* name; // "FileTools"; the ProgID is "Kestrix." + name
    Guid clsid;
    const char* interfaceName; // "_FileTools"
    Guid iid;
    const char* aliasName; // an earlier identity of the interface, or nullptr
    Guid aliasIid;
};

// In the order of the type library.
inline constexpr ClassIdentity kClassIdentities[] = {
    {"Mathematical", CLSID_Mathematical, "_Mathematical", IID__Mathematical, "Mathematical___v0",
     IID_Mathematical___v0},
    {"SearchAndSort", CLSID_SearchAndSort, "_SearchAndSort", IID__SearchAndSort, nullptr, {}},
    {"FileTools", CLSID_FileTools, "_FileTools", IID__FileTools, nullptr, {}},
    {"Internet", CLSID_Internet, "_Internet", IID__Internet, nullptr, {}},
    {"FileTypes", CLSID_FileTypes, "_FileTypes", IID__FileTypes, nullptr, {}},
    {"Binary", CLSID_Binary, "_Binary", IID__Binary, nullptr, {}},
};

namespace ids {
inline constexpr const ClassIdentity& Mathematical = kClassIdentities[0];
inline constexpr const ClassIdentity& SearchAndSort = kClassIdentities[1];
inline constexpr const ClassIdentity& FileTools = kClassIdentities[2];
inline constexpr const ClassIdentity& Internet = kClassIdentities[3];
inline constexpr const ClassIdentity& FileTypes = kClassIdentities[4];
inline constexpr const ClassIdentity& Binary = kClassIdentities[5];
} // namespace ids

} // namespace kestrix
