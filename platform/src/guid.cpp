// GUID and status texts, shared by the Linux and the Windows build.
#include "platform/com.h"

#include <cstdio>

namespace platform {

std::string HresultText(HRESULT hr) {
    char buf[16];
    // The HRESULT is printed as its unsigned bits in eight upper-case hex digits with a 0x prefix.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

std::optional<Guid> ParseGuid(std::string_view text) {
    // Only the 36-character bare form or the 38-character braced form reaches Guid::Parse; every
    // other length gives nullopt at once.
    if (!(text.size() == 36 || (text.size() == 38 && text.front() == '{' && text.back() == '}'))) return std::nullopt;
    try {
        return Guid::Parse(text);
    } catch (const char*) {
        return std::nullopt;
    }
}

std::string ToString(const Guid& g) {
    char buf[40];
    // The braced text is 38 characters plus the terminator, so it fits the 40-byte buffer.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return buf;
}

} // namespace platform
