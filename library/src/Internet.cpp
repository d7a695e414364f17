// Internet: mail and web addresses to the desktop's browser.
#include "kestrix/Internet.h"

#include "Frame.h"
#include "platform/error.h"
#include "platform/process.h"

namespace kestrix {
namespace {

// The address travels as one argument of its own, never through a shell:
// spaces, quotes, ";", "$(...)" and the like reach the browser as text.
void OpenInBrowser(const std::u16string& argument) {
    platform::ProcessRequest request;
    request.program = kBrowserProgram;
    request.arguments = {ToUtf8(argument)};
#if !defined(_WIN32)
    // xdg-open reads an argument that begins with "-" as an option and
    // knows no "--" to end them. Such an address has no scheme (a scheme
    // begins with a letter), so xdg-open takes it for a file's path: with
    // "./" in front it names the same file and reads as nothing else.
    if (!argument.empty() && argument[0] == u'-') request.arguments[0].insert(0, "./");
#endif
    request.style = platform::WindowStyle::MaximizedFocus;
    try {
        platform::StartProcess(request); // not waited for; its process id is of no use here
    } catch (const platform::RuntimeError& e) {
        // An address longer than the system passes to a program (E2BIG).
        if (e.Number() == platform::err::InvalidArgument)
            throw platform::RuntimeError(platform::err::InvalidArgument,
                                         "The address is too long to be passed to the browser");
        // However else the start failed, for the caller there is no browser to start.
        throw platform::RuntimeError(platform::err::FileNotFound);
    }
}

class Internet final : public frame::Object<Internet, _Internet> {
public:
    static const frame::ClassDef& Definition();

    Variant MailTo(std::u16string& Address) override {
        OpenInBrowser(u"mailto:" + Address);
        return Variant();
    }

    Variant Hyperlink(std::u16string& Target) override {
        OpenInBrowser(Target);
        return Variant();
    }
};

const frame::ClassDef& Internet::Definition() {
    static const frame::ClassDef def =
        frame::Define<Internet>(ids::Internet)
            .Method("MailTo", 0x60030002, &_Internet::MailTo, {"Address"},
                    "Send e-mail to the sepcified e-mail address.  \"@\" and domain required.")
            .Method("Hyperlink", 0x60030003, &_Internet::Hyperlink, {"Target"},
                    "Launch the specified web page in your web browser.  \"Http://\" required.");
    return def;
}

} // namespace

KESTRIX_CLASS(Internet);

} // namespace kestrix
