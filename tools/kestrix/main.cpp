// kestrix: the command-line host of the Kestrix library.
//
//   kestrix members [CLASS]           the classes and their members
//   kestrix register | unregister     the library's registration
//   kestrix reg export KEY            a registry subtree as REGEDIT4 text
//   kestrix call [--no-launch] CLASS.MEMBER [ARG...]
//   kestrix call [--no-launch] CLASS.MEMBER=VALUE
//   kestrix call [--no-launch] --json REQUEST|-
#include "kestrix/Dispatch.h"
#include "kestrix/Exports.h"
#include "kestrix/Identity.h"
#include "literals.h"
#include "platform/com.h"
#include "platform/error.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kestrix;
using json = nlohmann::ordered_json;

namespace {

// One text serves both the error path, where Usage writes it to standard error with exit status 2,
// and --help, where main writes it to standard output with status 0.
constexpr const char* kUsage =
    "usage: kestrix members [CLASS]\n"
    "       kestrix register\n"
    "       kestrix unregister\n"
    "       kestrix reg export KEY\n"
    "       kestrix call [--no-launch] CLASS.MEMBER [ARG...]\n"
    "       kestrix call [--no-launch] CLASS.MEMBER=VALUE\n"
    "       kestrix call [--no-launch] --json REQUEST   (REQUEST may be - for standard input)\n"
    "       kestrix --version\n";

// Every command line that cannot be read ends here, and callers return this value directly, so
// such a run prints the usage text and exits with 2.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// ---- members -------------------------------------------------------------------

int Members(const std::vector<std::string>& args) {
    // With no argument, every class of the type library is listed. With one, only the class
    // FindClass finds for it is listed, and an unknown name exits with 1 before anything reaches
    // standard output.
    std::vector<const ClassInfo*> classes;
    if (args.empty()) {
        classes = TypeLibrary().classes;
    } else {
        const ClassInfo* c = FindClass(args[0]);
        if (!c) {
            std::fprintf(stderr, "kestrix: no class %s in this library\n", args[0].c_str());
            return 1;
        }
        classes.push_back(c);
    }
    for (const ClassInfo* c : classes) {
        // Each class prints a header line (name, ProgID, class id text), then its interface, then
        // one line per member. A member line holds the dispatch id in eight hex digits and the
        // declaration, for example 0x60030007 followed by Function Exist(...) As Boolean, with any
        // help text quoted on the next line.
        std::printf("%s  %s  %s\n", c->name.c_str(), c->progId.c_str(), platform::ToString(c->clsid).c_str());
        std::printf("  interface %s  %s", c->iface.name.c_str(), platform::ToString(c->iface.iid).c_str());
        if (!c->iface.aliasName.empty())
            std::printf("  (also %s %s)", c->iface.aliasName.c_str(), platform::ToString(c->iface.aliasIid).c_str());
        std::printf("\n");
        for (const MemberInfo& m : c->iface.members) {
            std::printf("  0x%08x  %s\n", static_cast<unsigned>(m.id), Declaration(m).c_str());
            if (!m.help.empty()) std::printf("              \"%s\"\n", m.help.c_str());
        }
    }
    return 0;
}

// ---- register / unregister / reg export --------------------------------------------

int Register(bool on) {
    // Both directions go through the library's own exported entry points. Success and failure both
    // name the store that RegStorePath reports, and a failure exits with 1.
    HRESULT hr = on ? DllRegisterServer() : DllUnregisterServer();
    if (platform::Failed(hr)) {
        std::fprintf(stderr, "kestrix: %s failed (%s) for the registry %s\n", on ? "registration" : "unregistration",
                     platform::HresultText(hr).c_str(), platform::RegStorePath().c_str());
        return 1;
    }
    std::printf("%s %s in %s\n", kLibraryDescription, on ? "registered" : "unregistered",
                platform::RegStorePath().c_str());
    return 0;
}

// The first name in a key path longer than a key name may be, or "".
std::string LongKeyName(const std::string& path) {
    // start may reach path.size(), so a trailing backslash still yields an empty last name. end is
    // clamped when find gives npos, and start moves one past each backslash. For "HKCR\" followed
    // by 300 letters, the first name has 4 characters and the second 300, so the second is
    // returned.
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find('\\', start), path.size());
        if (end - start > 255) return path.substr(start, end - start);
        start = end + 1;
    }
    return "";
}

int RegExport(const std::vector<std::string>& args) {
    // Only the exact shape "export KEY" is accepted; anything else is a usage error with exit 2.
    if (args.size() != 2 || args[0] != "export") return Usage();
    const std::string& key = args[1];
    std::string text;
    platform::LONG rc = platform::RegExportRegedit4(key, &text);
    // An invalid-parameter result is reported as an overlong name only when LongKeyName finds one;
    // otherwise it falls through to the general message below. Only the first 40 characters of
    // that name are shown.
    if (rc == platform::ERROR_INVALID_PARAMETER && !LongKeyName(key).empty()) {
        std::string name = LongKeyName(key);
        std::fprintf(stderr, "kestrix: the key name %s... has %zu characters; a key name has at most 255\n",
                     name.substr(0, 40).c_str(), name.size());
        return 1;
    }
    // A key that is absent, or a path that cannot be read as one, exits with 1 and leaves standard
    // output empty; the host test relies on this after unregistering.
    if (rc == platform::ERROR_FILE_NOT_FOUND || rc == platform::ERROR_BAD_PATHNAME) {
        std::fprintf(stderr, "kestrix: no registry key %s\n", key.c_str());
        return 1;
    }
    if (rc == platform::ERROR_BADKEY) {
        std::fprintf(stderr,
                     "kestrix: %s holds a key or value name with a control character, which REGEDIT4 text "
                     "cannot show; nothing was exported\n",
                     key.c_str());
        return 1;
    }
    if (rc != platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "kestrix: cannot read the registry %s (error %d)\n", platform::RegStorePath().c_str(),
                     static_cast<int>(rc));
        return 1;
    }
    // The text is written byte for byte, keeping the CR LF line ends that REGEDIT4 text carries.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// ---- call ------------------------------------------------------------------------------

// Creates a new object of a class named by name, ProgID or class id text.
ComPtr<IDispatch> NewObject(const std::string& cls, HRESULT* hr) {
    // The class is resolved in this order: class id text, then a class name FindClass knows, then
    // a ProgID. A name without a dot gets the library name and a dot in front, while a name with
    // one, such as Kestrix.FileTools, is used as it stands. A failed ProgID lookup returns an
    // empty pointer with its status in hr; otherwise hr holds CoCreateInstance's status.
    Guid clsid{};
    ComPtr<IDispatch> object;
    if (auto g = platform::ParseGuid(cls)) {
        clsid = *g;
    } else if (const ClassInfo* c = FindClass(cls)) {
        clsid = c->clsid;
    } else {
        std::string progId = cls.find('.') == std::string::npos ? std::string(kLibraryName) + "." + cls : cls;
        *hr = platform::CLSIDFromProgID(progId, &clsid);
        if (platform::Failed(*hr)) return object;
    }
    *hr = platform::CoCreateInstance(clsid, nullptr, platform::IID_IDispatch, object.Out());
    return object;
}

// What one call did besides its result.
struct Outcome {
    // Default-constructed, so a failed call leaves it Empty, as the JSON results show.
    Variant result;
    // The arguments as they stand after the call, so a member that changes a ByRef argument shows
    // the change; empty for a put.
    std::vector<Variant> args;
    bool failed = false;
    ErrorInfo error;
    std::vector<platform::MsgRequest> messages;
    int beeps = 0;
    std::vector<platform::ProcessRequest> started;
};

// One call through the dispatch path, by name. Boxes are answered OK (Yes
// when a box asks a question) and recorded; programs are recorded and, unless
// noLaunch, started.
Outcome Call(IDispatch* object, HRESULT createStatus, const std::string& member, std::vector<Variant> args, bool put,
             bool noLaunch) {
    // The box and beep handlers capture this frame's boxes and beeps by reference, so the previous
    // handlers are put back before returning. The recorder lives only inside the block, and its
    // Started list is taken before the block ends.
    Outcome out;
    std::vector<platform::MsgRequest> boxes;
    int beeps = 0;
    auto oldBox = platform::SetMessageBoxHandler([&](const platform::MsgRequest& r) {
        boxes.push_back(r);
        // An OK-only box is answered OK; any other button set gets Yes.
        return r.buttons == platform::MsgButtons::OK ? platform::MsgAnswer::OK : platform::MsgAnswer::Yes;
    });
    auto oldBeep = platform::SetBeepHandler([&] { ++beeps; });
    {
        platform::ProcessRecorder recorder(!noLaunch);
        // With no object, each call records the CannotCreateObject error instead of stopping, so a
        // request for an unknown class still gives one result per call (429 in the host test).
        // createStatus is not used.
        if (!object) {
            out.failed = true;
            out.error = {platform::err::CannotCreateObject,
                         platform::ErrorDescription(platform::err::CannotCreateObject)};
            (void)createStatus;
        } else {
            try {
                // The conditional binds more loosely than |, so a get tries method and property
                // get together, while a put uses only property put.
                out.result = CallByName(object, member,
                                        put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
            } catch (const platform::RuntimeError& e) {
                out.failed = true;
                out.error = {e.Number(), e.what()};
            }
        }
        out.started = recorder.Started();
    }
    platform::SetMessageBoxHandler(std::move(oldBox));
    platform::SetBeepHandler(std::move(oldBeep));
    out.args = put ? std::vector<Variant>{} : std::move(args);
    out.messages = std::move(boxes);
    out.beeps = beeps;
    return out;
}

// Every key is present in every result: error is null on success, and the lists are empty when
// nothing happened. ordered_json keeps the keys in the order written, which the host test compares
// exactly.
json OutcomeJson(const Outcome& o) {
    json r;
    r["result"] = ToJson(o.result);
    r["args"] = json::array();
    for (const Variant& v : o.args) r["args"].push_back(ToJson(v));
    r["error"] = o.failed ? json{{"number", o.error.number}, {"description", o.error.description}} : json(nullptr);
    r["messages"] = json::array();
    for (const auto& m : o.messages)
        r["messages"].push_back({{"title", m.title},
                                 {"text", m.text},
                                 {"icon", platform::ToString(m.icon)},
                                 {"buttons", platform::ToString(m.buttons)}});
    r["beeps"] = o.beeps;
    r["started"] = json::array();
    for (const auto& p : o.started) r["started"].push_back({{"program", p.program}, {"arguments", p.arguments}});
    return r;
}

// A request that cannot be read creates nothing. The reason goes to standard error and, as
// {"error": ...}, to standard output, with exit status 2.
int CallJson(const std::string& requestText, bool noLaunch) {
    std::string why;
    Request request;
    try {
        request = ReadRequest(requestText);
    } catch (const json::exception& e) {
        // The parser's message quotes the bytes it read last, which need not be UTF-8.
        why = ValidUtf8(std::string("the request is not valid JSON: ") + e.what());
    } catch (const BadRequest& e) {
        why = e.what();
    } catch (const platform::RuntimeError& e) {
        // Messages built from exception text pass through ValidUtf8, so standard error stays UTF-8
        // as well.
        why = ValidUtf8(std::string("the request holds a value that cannot be made: ") + e.what());
    }
    if (!why.empty()) {
        std::fprintf(stderr, "kestrix: %s\n", why.c_str());
        // The replace handler turns any byte that is not UTF-8 into U+FFFD instead of throwing, so
        // the printed JSON can always be parsed.
        std::printf("%s\n", json{{"error", why}}.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        return 2;
    }

    HRESULT hr = platform::S_OK;
    // One object serves every call of the request, so what one call sets, the next one sees. A
    // failed creation is reported inside each result, and the exit status stays 0.
    ComPtr<IDispatch> object = NewObject(request.cls, &hr);
    json results = json::array();
    for (RequestCall& one : request.calls)
        results.push_back(OutcomeJson(Call(object.Get(), hr, one.member, std::move(one.args), one.put, noLaunch)));
    // The object is released before the results are printed and before main releases the global
    // objects.
    object.Reset();
    std::printf("%s\n", json{{"results", results}}.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    return 0;
}

// Prints a value's literal form and a line end. A long text is converted and
// written a piece at a time, so printing it needs no second copy of it (a
// file of 100 MB from FileTools.LoadData): the literal of a text is one
// quoted run, and the pieces' runs joined are the whole text's run.
void PrintLiteral(const Variant& value) {
    // Take a text of 150000 code units: it goes out in pieces of 65536, 65536 and 18928 units. The
    // first is written without its closing quote, the middle one without either quote and the last
    // without its opening quote, then the closing quote and line end follow.
    constexpr size_t kPiece = 64 * 1024;
    auto quoted = [](const std::string& s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; };
    // Only strings longer than one piece take this path; other values and shorter strings are
    // printed whole below.
    if (value.Type() == VarType::String && value.Str().size() > kPiece) {
        const std::u16string& text = value.Str();
        for (size_t at = 0; at < text.size();) {
            size_t n = std::min(kPiece, text.size() - at);
            // A surrogate pair stays in one piece.
            if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) --n;
            std::string piece = Literal(Variant(text.substr(at, n)));
            if (!quoted(piece)) break; // not one quoted run: printed whole below
            // Every piece but the first drops its opening quote, and every piece drops its closing
            // one.
            std::fwrite(piece.data() + (at ? 1 : 0), 1, piece.size() - (at ? 1 : 0) - 1, stdout);
            at += n;
            if (at == text.size()) {
                std::fputs("\"\n", stdout);
                return;
            }
        }
    }
    std::string text = Literal(value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int CallFriendly(const std::string& target, const std::vector<std::string>& rawArgs, bool noLaunch) {
    // CLASS.MEMBER or Kestrix.CLASS.MEMBER; a put's value may hold dots itself.
    auto eqAt = target.find('=');
    // The dot is searched for backwards from the '=' sign, if there is one, so dots in a put's
    // value are skipped. "Mathematical.Pi=1.5" gives class "Mathematical" and member "Pi=1.5", and
    // "Kestrix.FileTools.LoadData" gives class "Kestrix.FileTools".
    auto dot = target.rfind('.', eqAt == std::string::npos ? std::string::npos : eqAt);
    // A leading dot leaves no class, and a trailing one leaves no member.
    if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) return Usage();
    std::string cls = target.substr(0, dot), member = target.substr(dot + 1);
    bool put = false;
    std::vector<Variant> args;
    try {
        // A name that is not UTF-8 is a usage error with exit 2, like an unreadable literal.
        if (!IsUtf8(target)) throw BadRequest("the name " + target + " is not UTF-8 text");
        if (auto eq = member.find('='); eq != std::string::npos) {
            if (!rawArgs.empty()) return Usage();
            put = true;
            args.push_back(ParseLiteral(member.substr(eq + 1)));
            member = member.substr(0, eq);
        } else {
            for (const auto& a : rawArgs) args.push_back(ParseLiteral(a));
        }
    } catch (const BadRequest& e) {
        std::fprintf(stderr, "kestrix: %s\n", e.what());
        return 2;
    }
    HRESULT hr = platform::S_OK;
    ComPtr<IDispatch> object = NewObject(cls, &hr);
    // A class that cannot be created stops the run here with exit 1 and the HRESULT text.
    if (!object) {
        std::fprintf(stderr, "kestrix: cannot create %s (%s)\n", cls.c_str(), platform::HresultText(hr).c_str());
        return 1;
    }
    // A copy taken before the call. Each argument that differs afterwards is printed as [argument
    // N], with N counting from 1.
    std::vector<Variant> before = args;
    Outcome o = Call(object.Get(), hr, member, std::move(args), put, noLaunch);
    // Messages, beeps and started programs are printed before any error or result. An error goes
    // to standard error as "Error N: description" with exit 1.
    for (const auto& m : o.messages)
        std::printf("[message] %s: %s (%s, %s)\n", m.title.c_str(), m.text.c_str(), platform::ToString(m.icon),
                    platform::ToString(m.buttons));
    if (o.beeps) std::printf("[beep] x%d\n", o.beeps);
    for (const auto& p : o.started) {
        std::printf("[%s] %s", noLaunch ? "not started" : "started", p.program.c_str());
        // Each program argument is converted from UTF-8 and printed as a literal, so it appears
        // quoted.
        for (const auto& a : p.arguments) std::printf(" %s", Literal(Variant(FromUtf8(a))).c_str());
        std::printf("\n");
    }
    for (size_t i = 0; i < o.args.size(); ++i)
        if (!(o.args[i] == before[i])) std::printf("[argument %zu] %s\n", i + 1, Literal(o.args[i]).c_str());
    if (o.failed) {
        std::fprintf(stderr, "Error %d: %s\n", o.error.number, o.error.description.c_str());
        return 1;
    }
    if (!put) PrintLiteral(o.result);
    return 0;
}

// All of a stream, in large reads.
std::string ReadAll(std::FILE* in) {
    // The buffer grows, at least doubling, whenever fewer than 64 KiB are free: after 40000 bytes
    // in a 65536-byte buffer it grows to 131072. Reading stops at the first fread that returns 0,
    // and the string is cut to the bytes read, NULs included.
    std::string text;
    size_t used = 0;
    for (;;) {
        if (text.size() - used < 65536) text.resize(std::max<size_t>(text.size() * 2, used + 65536));
        size_t n = std::fread(text.data() + used, 1, text.size() - used, in);
        used += n;
        if (n == 0) break;
    }
    text.resize(used);
    return text;
}

int CallCommand(std::vector<std::string> args) {
    bool noLaunch = false;
    // --no-launch is taken from any position after call and removed before the rest is read, so it
    // may also follow the member name; giving it twice does no harm.
    std::erase_if(args, [&](const std::string& a) {
        if (a != "--no-launch") return false;
        noLaunch = true;
        return true;
    });
    if (args.empty()) return Usage();
    if (args[0] == "--json") {
        if (args.size() != 2) return Usage();
        std::string text = args[1];
        if (text == "-") text = ReadAll(stdin);
        return CallJson(text, noLaunch);
    }
    return CallFriendly(args[0], std::vector<std::string>(args.begin() + 1, args.end()), noLaunch);
}

} // namespace

int main(int argc, char** argv) {
    // No arguments print the usage to standard error with exit 2; --help or -h print it to
    // standard output with exit 0.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        if (args.size() != 1) return Usage();
        // The type library's version: what registration writes and hosts ask for.
        std::printf("kestrix %u.%u\n", kLibraryMajor, kLibraryMinor);
        return 0;
    }
    std::string command = args[0];
    args.erase(args.begin());
    int rc;
    // Each command checks its own argument count: members takes none or one, register and
    // unregister take none, and reg and call check theirs themselves.
    if (command == "members")
        rc = args.size() <= 1 ? Members(args) : Usage();
    else if (command == "register")
        rc = args.empty() ? Register(true) : Usage();
    else if (command == "unregister")
        rc = args.empty() ? Register(false) : Usage();
    else if (command == "reg")
        rc = RegExport(args);
    else if (command == "call")
        rc = CallCommand(args);
    else
        rc = Usage();
    // Standard output is flushed before the library's global objects are released.
    std::fflush(stdout);
    platform::CoReleaseGlobalObjects();
    return rc;
}
