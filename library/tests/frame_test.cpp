// The component frame: factories, counting, identity, type information, and
// the slot and dispatch paths over one implementation.
#include "Frame.h"
#include "kestrix/Exports.h"
#include "kestrix/FileTools.h"
#include "testsupport/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kestrix;
using platform::ComPtr;

namespace {

// Every test gets a private, empty registry store.
class Frame : public ::testing::Test {
protected:
    void TearDown() override { platform::CoReleaseGlobalObjects(); }
    std::string File(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
        return dir_ + "/" + name;
    }
    testsupport::PrivateRegistry registry_;
    std::string dir_ = registry_.Folder();
};

} // namespace

TEST_F(Frame, FactoryPerBuiltClassAndNothingForOthers) {
    for (const ClassIdentity& id : kClassIdentities) {
        ComPtr<platform::IClassFactory> factory;
        HRESULT hr = DllGetClassObject(id.clsid, platform::IID_IClassFactory, factory.Out());
        if (frame::FindClassDef(id.clsid)) {
            ASSERT_EQ(hr, platform::S_OK) << id.name;
            ComPtr<IUnknown> object;
            ASSERT_EQ(factory->CreateInstance(nullptr, id.iid, object.Out()), platform::S_OK);
            ComPtr<IUnknown> viaAlias;
            if (id.aliasName) {
                EXPECT_EQ(object->QueryInterface(id.aliasIid, viaAlias.Out()), platform::S_OK);
                EXPECT_EQ(viaAlias.Get(), object.Get());
            }
        } else {
            EXPECT_EQ(hr, platform::CLASS_E_CLASSNOTAVAILABLE) << id.name;
            EXPECT_FALSE(factory);
        }
    }
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(Guid::Parse("00000000-1111-2222-3333-444444444444"), platform::IID_IClassFactory, &out),
              platform::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
}

TEST_F(Frame, UnloadOnlyWhenNoObjectAndNoLock) {
    EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
    ComPtr<platform::IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_FileTools, platform::IID_IClassFactory, factory.Out()), platform::S_OK);
    factory->LockServer(true);
    ComPtr<_FileTools> tools;
    ASSERT_EQ(factory->CreateInstance(nullptr, _FileTools::Iid, tools.Out()), platform::S_OK);
    factory.Reset();
    EXPECT_EQ(DllCanUnloadNow(), platform::S_FALSE); // object and lock
    tools.Reset();
    EXPECT_EQ(DllCanUnloadNow(), platform::S_FALSE); // lock
    ASSERT_EQ(DllGetClassObject(CLSID_FileTools, platform::IID_IClassFactory, factory.Out()), platform::S_OK);
    factory->LockServer(false);
    factory.Reset();
    EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
}

TEST_F(Frame, CreationByProgIdAndThroughTheRuntime) {
    Guid clsid;
    ASSERT_EQ(platform::CLSIDFromProgID("kestrix.filetools", &clsid), platform::S_OK);
    EXPECT_EQ(clsid, CLSID_FileTools);
    EXPECT_EQ(platform::CLSIDFromProgID("Kestrix.NoSuchClass", &clsid), platform::CO_E_CLASSSTRING);
    ComPtr<IUnknown> none;
    constexpr Guid kNoSuchClass = Guid::Parse("0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(platform::CoCreateInstance(kNoSuchClass, nullptr, platform::IID_IUnknown, none.Out()),
              platform::REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(CreateObject<_FileTools>(CLSID_FileTools));
}

TEST_F(Frame, EveryBuiltClassListsItsMembersInSlotOrder) {
    for (const ClassInfo* c : TypeLibrary().classes) {
        const auto& m = c->iface.members;
        for (size_t i = 0; i < m.size(); ++i)
            EXPECT_EQ(m[i].slot, static_cast<int>(7 + i)) << c->name << "." << m[i].name;
    }
}

TEST_F(Frame, MembersSitInTheirSlotsWithTheirIds) {
    const ClassInfo* info = FindClass("FileTools");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->progId, "Kestrix.FileTools");
    const auto& m = info->iface.members;
    ASSERT_EQ(m.size(), 4u);
    const char* names[] = {"LoadData", "NumLines", "NumChars", "Exist"};
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].name, names[i]);
        EXPECT_EQ(m[i].slot, static_cast<int>(7 + i)) << "IUnknown 3 + IDispatch 4 slots come first";
        EXPECT_EQ(m[i].id, static_cast<DispId>(0x60030004 + i));
    }
    EXPECT_EQ(Declaration(m[3]), "Function Exist(ByRef FileName As String, [ByRef FilePath As String]) As Boolean");
    EXPECT_EQ(m[0].help, "Loads an entire file.");

    auto tools = CreateObject<_FileTools>(CLSID_FileTools);
    const InterfaceInfo* itf = nullptr;
    ASSERT_EQ(tools->GetTypeInfo(0, 0, &itf), platform::S_OK);
    EXPECT_EQ(itf, &info->iface);
    const char* query[] = {"numchars", "FILEPATH"};
    DispId ids[2];
    ASSERT_EQ(tools->GetIDsOfNames(platform::GUID_NULL, query, 2, 0, ids), platform::S_OK);
    EXPECT_EQ(ids[0], 0x60030006);
    EXPECT_EQ(ids[1], 1);
}

TEST_F(Frame, SlotAndDispatchGiveTheSameAnswers) {
    File("two.txt", "a\r\nbc\r\n");
    auto tools = CreateObject<_FileTools>(CLSID_FileTools);
    std::u16string folder = FromUtf8(dir_);
    struct Case {
        const char* member;
        std::vector<Variant> args;
    } cases[] = {
        {"LoadData", {Variant(u"two.txt"), Variant(folder)}}, {"NumLines", {Variant(u"two.txt"), Variant(folder)}},
        {"NumChars", {Variant(u"two.txt"), Variant(folder)}}, {"Exist", {Variant(u"two.txt"), Variant(folder)}},
        {"Exist", {Variant(u"gone.txt"), Variant(folder)}},   {"NumLines", {Variant(u"gone.txt"), Variant(folder)}},
        {"NumLines", {Variant::Null(), Variant(folder)}},
    };
    for (auto& c : cases) {
        std::string name = c.member;
        // slot path
        Variant bySlot;
        int slotError = 0;
        try {
            Variant a0 = c.args[0], a1 = c.args[1];
            if (name == "LoadData") bySlot = tools->LoadData(a0, a1);
            if (name == "NumLines") bySlot = tools->NumLines(a0, a1);
            if (name == "NumChars") bySlot = tools->NumChars(a0, a1);
            if (name == "Exist") {
                std::u16string n = CStr(a0);
                Optional<std::u16string> p(CStr(a1));
                bySlot = tools->Exist(n, p);
            }
        } catch (const platform::RuntimeError& e) {
            slotError = e.Number();
        }
        // dispatch path
        Variant byDispatch;
        int dispatchError = 0;
        try {
            byDispatch = CallByName(tools.Get(), c.member, DISPATCH_METHOD, c.args);
        } catch (const platform::RuntimeError& e) {
            dispatchError = e.Number();
        }
        EXPECT_EQ(slotError, dispatchError) << name;
        EXPECT_EQ(bySlot, byDispatch) << name;
    }
}

TEST_F(Frame, DispatchChecksArgumentsAndReportsErrors) {
    auto tools = CreateObject<_FileTools>(CLSID_FileTools);
    Variant args[2] = {Variant(u"x"), Variant(u"/nowhere")};
    ExcepInfo excep;
    DispParams one{args, 1}, two{args, 2};
    Variant result;
    EXPECT_EQ(tools->Invoke(0x60030005, platform::GUID_NULL, 0, DISPATCH_METHOD, &one, &result, &excep, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(tools->Invoke(0x60030013, platform::GUID_NULL, 0, DISPATCH_METHOD, &two, &result, &excep, nullptr),
              DISP_E_MEMBERNOTFOUND);
    ASSERT_EQ(tools->Invoke(0x60030005, platform::GUID_NULL, 0, DISPATCH_METHOD, &two, &result, &excep, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, ErrorScode(76));
    EXPECT_EQ(excep.description, "Path not found");
    // Exist: the optional folder may be left out or passed as Missing; Null never fails.
    DispParams missing{args, 1};
    ASSERT_EQ(tools->Invoke(0x60030007, platform::GUID_NULL, 0, DISPATCH_METHOD, &missing, &result, &excep, nullptr),
              platform::S_OK);
    EXPECT_EQ(result, Variant(false));
    std::vector<Variant> nulls = {Variant::Null(), Variant::Null()};
    EXPECT_EQ(CallByName(tools.Get(), "Exist", DISPATCH_METHOD, nulls), Variant(false));
}

TEST_F(Frame, GlobalObjectIsOnePerClassAndAnswersLikeACreatedOne) {
    File("g.txt", "x");
    auto a = GlobalObject<_FileTools>(CLSID_FileTools);
    auto b = GlobalObject<_FileTools>(CLSID_FileTools);
    EXPECT_EQ(a.Get(), b.Get());
    auto created = CreateObject<_FileTools>(CLSID_FileTools);
    EXPECT_NE(created.Get(), a.Get());
    std::u16string name = u"g.txt";
    Optional<std::u16string> folder(FromUtf8(dir_));
    EXPECT_TRUE(a->Exist(name, folder));
    EXPECT_EQ(a->Exist(name, folder), created->Exist(name, folder));
    a.Reset();
    b.Reset();
    created.Reset();
    EXPECT_EQ(DllCanUnloadNow(), platform::S_FALSE); // the runtime still holds the global object
    platform::CoReleaseGlobalObjects();
    EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
}

// ---- the frame's argument passing, on a class made for the test ----------------

namespace {

constexpr ClassIdentity kProbeId{"Probe",  Guid::Parse("11111111-2222-3333-4444-555555555555"),
                                 "_Probe", Guid::Parse("11111111-2222-3333-4444-666666666666"),
                                 nullptr,  {}};

struct _Probe : IDispatch {
    static constexpr Guid Iid = kProbeId.iid;
    virtual double get_Value() = 0;
    virtual void put_Value(double Value) = 0;
    virtual int16_t Twice(int16_t& Number, Optional<int16_t>& Times) = 0;
    virtual void Fill(Variant& Numbers, std::u16string& Label) = 0;

protected:
    ~_Probe() = default;
};

class Probe final : public frame::Object<Probe, _Probe> {
public:
    static const frame::ClassDef& Definition() {
        static const frame::ClassDef def =
            frame::Define<Probe>(kProbeId)
                .PropertyGet("Value", 0x40030000, &_Probe::get_Value)
                .PropertyPut("Value", 0x40030000, &_Probe::put_Value)
                .Method("Twice", 0x60030001, &_Probe::Twice, {"Number", "Times"})
                .Method("Fill", 0x60030002, &_Probe::Fill, {frame::As("Numbers", VarType::Array), "Label"}, "Fills.");
        return def;
    }
    double get_Value() override { return value_; }
    void put_Value(double v) override { value_ = v; }
    // Doubles Number in place (Times times, default once) and returns it.
    int16_t Twice(int16_t& Number, Optional<int16_t>& Times) override {
        for (int i = 0; i < Times.ValueOr(1); ++i) Number = MulInt(Number, 2);
        return Number;
    }
    // Resizes the caller's array, labels it, then fails: the writes stay.
    void Fill(Variant& Numbers, std::u16string& Label) override {
        ReDim(Numbers, 1, 2);
        Numbers.Array().At(1) = Variant(int16_t{7});
        Label = u"filled";
        throw platform::RuntimeError(platform::err::SubscriptOutOfRange);
    }

private:
    double value_ = 3.141562654;
};

ComPtr<IDispatch> NewProbe() {
    auto* p = new Probe();
    p->AddRef();
    return ComPtr<IDispatch>::Attach(p);
}

} // namespace

TEST_F(Frame, ArgumentsConvertWriteBackAndKeepTheirKindWhenUnchanged) {
    auto probe = NewProbe();
    struct Case {
        std::vector<Variant> args;
        Variant result;
        std::vector<Variant> after;
        int error;
    } cases[] = {
        {{Variant(u" 21 ")}, Variant(int16_t{42}), {Variant(int16_t{42})}, 0}, // text read, written back as Integer
        {{Variant(int32_t{3}), Variant(int16_t{2})},
         Variant(int16_t{12}),
         {Variant(int16_t{12}), Variant(int16_t{2})},
         0},
        {{Variant(int32_t{0})}, Variant(int16_t{0}), {Variant(int32_t{0})}, 0}, // unchanged: kind kept
        {{Variant(int16_t{5}), Variant::Missing()},
         Variant(int16_t{10}),
         {Variant(int16_t{10}), Variant::Missing()},
         0},
        {{Variant(int16_t{20000})}, Variant(), {Variant(int16_t{20000})}, 6}, // overflow inside
        {{Variant(u"x")}, Variant(), {Variant(u"x")}, 13},                    // cannot convert
        {{Variant::Null()}, Variant(), {Variant::Null()}, 94},
    };
    for (auto& c : cases) {
        Variant result;
        int error = 0;
        try {
            result = CallByName(probe.Get(), "Twice", DISPATCH_METHOD, c.args);
        } catch (const platform::RuntimeError& e) {
            error = e.Number();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(c.args, c.after);
    }
}

TEST_F(Frame, PropertiesArraysAndWritesBeforeAFailure) {
    auto probe = NewProbe();
    EXPECT_EQ(CallByName(probe.Get(), "Value", DISPATCH_PROPERTYGET), Variant(3.141562654));
    std::vector<Variant> put = {Variant(int16_t{3})};
    CallByName(probe.Get(), "Value", DISPATCH_PROPERTYPUT, put);
    EXPECT_EQ(CallByName(probe.Get(), "value", DISPATCH_METHOD | DISPATCH_PROPERTYGET), Variant(3.0));
    EXPECT_EQ(put[0], Variant(int16_t{3})) << "a put's value is passed by value";

    std::vector<Variant> args = {Variant(), Variant(u"")};
    EXPECT_THROW(CallByName(probe.Get(), "Fill", DISPATCH_METHOD, args), platform::RuntimeError);
    ASSERT_TRUE(args[0].IsArray());
    EXPECT_EQ(args[0].Array().LBound(), 1);
    EXPECT_EQ(args[0].Array().At(1), Variant(int16_t{7}));
    EXPECT_EQ(args[1], Variant(u"filled"));

    const InterfaceInfo* itf = nullptr;
    probe->GetTypeInfo(0, 0, &itf);
    ASSERT_EQ(itf->members.size(), 4u);
    EXPECT_EQ(Declaration(itf->members[1]), "Property Let Value(ByVal Value As Double)");
    EXPECT_EQ(Declaration(itf->members[2]),
              "Function Twice(ByRef Number As Integer, [ByRef Times As Integer]) As Integer");
    EXPECT_EQ(Declaration(itf->members[3]), "Sub Fill(ByRef Numbers() As Variant, ByRef Label As String)");
    for (size_t i = 0; i < itf->members.size(); ++i) EXPECT_EQ(itf->members[i].slot, static_cast<int>(7 + i));
    std::vector<Variant> missingRequired = {Variant::Missing()};
    try {
        CallByName(probe.Get(), "Twice", DISPATCH_METHOD, missingRequired);
        ADD_FAILURE();
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), 449);
    }
}
