// Fuzz target: the `kestrix call --json` request reader, and the calls it
// leads to.
//
// Invariants:
// - Reading any bytes either gives a request or fails with the reader's own
//   errors (BadRequest, a JSON error, a value that cannot be made); nothing
//   else escapes, nothing crashes, however deep or long the input.
// - Every value read prints (ToJson) as JSON that reads back to the very same
//   value, and as a literal (Literal) that ParseLiteral reads back to it too.
// - The calls of a request on Mathematical, SearchAndSort or Binary (the
//   classes that touch nothing outside the process) run through the dispatch
//   path as `kestrix call` runs them: each ends with a result or a run-time
//   error, and every result and written-back argument prints and reads back
//   as well.
#include "FuzzSupport.h"
#include "kestrix/Dispatch.h"
#include "literals.h"
#include "platform/com.h"
#include "platform/error.h"
#include "platform/msgbox.h"
#include "platform/process.h"

#include <nlohmann/json.hpp>

using namespace kestrix;
using json = nlohmann::ordered_json;

namespace {

// The literal form has no array that was never dimensioned: it prints as
// Array() and reads back as the empty array (lower bound 0), as VB's Array()
// makes it. Only the JSON form tells the two apart.
Variant AsLiteralReadsIt(const Variant& v) {
    if (!v.IsArray()) return v;
    if (!v.Array().Dimensioned()) return Variant(VariantArray(0, {}));
    std::vector<Variant> items;
    for (const Variant& item : v.Array().Items()) items.push_back(AsLiteralReadsIt(item));
    return Variant(VariantArray(v.Array().LBound(), std::move(items)));
}

void ReadsBack(const Variant& v, const char* what) {
    const std::string text = ToJson(v).dump(-1, ' ', false, json::error_handler_t::strict);
    Variant again;
    try {
        again = FromJson(ParseRequest(text));
    } catch (const std::exception& e) {
        fuzz::Broken(__FILE__, __LINE__,
                     std::string(what) + " prints as JSON that cannot be read: " + e.what() + " in " +
                         fuzz::Shown(text));
    }
    FUZZ_CHECK(again == v, std::string(what) + " reads back as another value from " + fuzz::Shown(text));

    const std::string literal = Literal(v);
    Variant fromLiteral;
    try {
        fromLiteral = ParseLiteral(literal);
    } catch (const std::exception& e) {
        fuzz::Broken(__FILE__, __LINE__,
                     std::string(what) + " prints as a literal that cannot be read: " + e.what() + " in " +
                         fuzz::Shown(literal));
    }
    FUZZ_CHECK(fromLiteral == AsLiteralReadsIt(v),
               std::string(what) + " reads back as another value from the literal " + fuzz::Shown(literal));
}

bool SafeClass(const std::string& cls) {
    for (const char* name : {"Mathematical", "SearchAndSort", "Binary"})
        if (cls == name || cls == std::string("Kestrix.") + name) return true;
    return false;
}

void RunCalls(Request& request) {
    const ClassInfo* info = FindClass(request.cls);
    if (!info || !SafeClass(info->name)) return;
    ComPtr<IDispatch> object;
    if (platform::Failed(platform::CoCreateInstance(info->clsid, nullptr, platform::IID_IDispatch, object.Out())))
        fuzz::Broken(__FILE__, __LINE__, "cannot create " + info->name);
    platform::ProcessRecorder recorder(false);
    for (RequestCall& call : request.calls) {
        try {
            const Variant result =
                CallByName(object.Get(), call.member,
                           call.put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET, call.args);
            ReadsBack(result, "a result");
        } catch (const platform::RuntimeError&) {}
        for (const Variant& arg : call.args) ReadsBack(arg, "an argument after the call");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Boxes are answered as kestrix answers them; beeps are counted nowhere.
    platform::SetMessageBoxHandler([](const platform::MsgRequest& r) {
        return r.buttons == platform::MsgButtons::OK ? platform::MsgAnswer::OK : platform::MsgAnswer::Yes;
    });
    platform::SetBeepHandler([] {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Request request;
    try {
        request = ReadRequest(fuzz::Text(data, size));
    } catch (const BadRequest& e) {
        FUZZ_CHECK(IsUtf8(e.what()), "a message that is not UTF-8");
        return 0;
    } catch (const json::exception&) {
        return 0;
    } catch (const platform::RuntimeError&) {
        return 0;
    }
    for (const RequestCall& call : request.calls)
        for (const Variant& arg : call.args) ReadsBack(arg, "an argument");
    RunCalls(request);
    return 0;
}
