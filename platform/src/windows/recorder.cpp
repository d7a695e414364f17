// The recorder of the Windows test build: linked into test/kestrix.dll only.
// Every message box is answered with the answer that changes nothing (OK for
// the library's boxes) and never shown; beeps and program starts are only
// recorded. When KESTRIX_RECORD names a file, one line per event is appended
// to it, for the test scripts to read:
//   box|TITLE|TEXT|ICON|BUTTONS      beep      start|PROGRAM|STYLE|ARG|ARG...
#include "platform/msgbox.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

void Record(const std::string& line) {
    const char* path = std::getenv("KESTRIX_RECORD");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fwrite("\r\n", 1, 2, f);
        std::fclose(f);
    }
}

struct Recorder {
    Recorder() {
        SetMessageBoxHandler([](const MsgRequest& r) {
            Record("box|" + r.title + "|" + r.text + "|" + ToString(r.icon) + "|" + ToString(r.buttons));
            switch (r.buttons) {
            case MsgButtons::YesNo: return MsgAnswer::No;
            case MsgButtons::YesNoCancel: return MsgAnswer::Cancel;
            case MsgButtons::OK: break;
            }
            return MsgAnswer::OK;
        });
        SetBeepHandler([] { Record("beep"); });
        SetProcessHandler([](const ProcessRequest& r) -> int64_t {
            std::string line = "start|" + r.program + "|" + ToString(r.style);
            for (const std::string& a : r.arguments) line += "|" + a;
            Record(line);
            return 0;
        });
    }
} g_recorder;

} // namespace
} // namespace platform
