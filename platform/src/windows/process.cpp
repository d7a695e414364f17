// Starting programs on Windows: the system's CreateProcess with the program
// named exactly (no search, no shell) and each argument quoted so that the
// program's own command-line reader gets it back as one argument, whatever
// it holds (blanks, quotes, "&", "|", "%").
#include "platform/process.h"

#include "../processseam.h"
#include "platform/batch.h"
#include "platform/error.h"

#include <windows.h>

namespace platform {
namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// One argument as CommandLineToArgvW and the C runtimes read it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

WORD ShowCommand(WindowStyle style) {
    switch (style) {
    case WindowStyle::Hide: return SW_HIDE;
    case WindowStyle::NormalFocus: return SW_SHOWNORMAL;
    case WindowStyle::MinimizedFocus: return SW_SHOWMINIMIZED;
    case WindowStyle::MaximizedFocus: return SW_SHOWMAXIMIZED;
    case WindowStyle::NormalNoFocus: return SW_SHOWNOACTIVATE;
    case WindowStyle::MinimizedNoFocus: return SW_SHOWMINNOACTIVE;
    }
    return SW_SHOWNORMAL;
}

} // namespace

int64_t seam::Launch(const ProcessRequest& r) {
    if (r.program.empty()) throw RuntimeError(err::FileNotFound);
    // The system would hand a command script to its shell: this layer never does.
    if (IsBatchScript(r.program)) throw RuntimeError(err::PermissionDenied);
    const std::wstring program = Wide(r.program);
    std::wstring line;
    AppendQuoted(line, program);
    for (const std::string& a : r.arguments) {
        line += L' ';
        AppendQuoted(line, Wide(a));
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = ShowCommand(r.style);
    PROCESS_INFORMATION pi{};
    const bool named = program.find_first_of(L"\\/:") != std::wstring::npos;
    const std::wstring folder = Wide(r.workingDirectory);
    if (!::CreateProcessW(named ? program.c_str() : nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        switch (::GetLastError()) {
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY: throw RuntimeError(r.workingDirectory.empty() ? err::FileNotFound : err::PathNotFound);
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_EXE_FORMAT: throw RuntimeError(err::PermissionDenied);
        default: throw RuntimeError(err::FileNotFound);
        }
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return pi.dwProcessId;
}

} // namespace platform
