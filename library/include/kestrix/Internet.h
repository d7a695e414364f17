#pragma once
// Internet: hands a mail address or a web address to the desktop's browser.
//
// The browser program (on Linux `xdg-open`, found in PATH; on Windows
// Internet Explorer at its fixed path) is started as a
// separate process without a shell and without waiting; the address is its
// one argument, exactly as given: not checked, not encoded, not quoted, so no
// address can run a command. On Linux an address that begins with "-" gets
// "./" in front, so that xdg-open cannot read it as an option. When no
// browser program can be started the call fails with 53 "File not found" and
// nothing is started; an address longer than the system passes to a program
// (128 KiB on Linux) fails with 5 "The address is too long to be passed to
// the browser".
#include "kestrix/Dispatch.h"

namespace kestrix {

struct _Internet : IDispatch {
    static constexpr Guid Iid = IID__Internet;
    static constexpr Guid Clsid = CLSID_Internet;

    // Starts the browser with "mailto:" followed directly by Address; Empty.
    virtual Variant MailTo(std::u16string& Address) = 0;
    // Starts the browser with Target as it stands; Empty.
    virtual Variant Hyperlink(std::u16string& Target) = 0;

protected:
    ~_Internet() = default;
};

// The program MailTo and Hyperlink start.
#if defined(_WIN32)
inline constexpr const char* kBrowserProgram = "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE";
#else
inline constexpr const char* kBrowserProgram = "xdg-open";
#endif

} // namespace kestrix
