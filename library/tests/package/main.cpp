// Creates two of the library's classes and calls them by slot and by name:
// prints "IsPrime 2147483647: True", "SimpSqr 72: 6*sqr(2)" and the number
// of lines of the file given as the first argument.
#include "kestrix/FileTools.h"
#include "kestrix/Mathematical.h"
#include "platform/error.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrix_user NAME FOLDER\n");
        return 2;
    }
    try {
        auto math = kestrix::CreateObject<kestrix::_Mathematical>(kestrix::CLSID_Mathematical);
        int32_t prime = 2147483647, square = 72;
        std::printf("IsPrime %d: %s\n", prime, math->IsPrime(prime) ? "True" : "False");
        std::printf("SimpSqr %d: %s\n", square, kestrix::ToUtf8(math->SimpSqr(square)).c_str());

        auto tools = kestrix::CreateObject<kestrix::_FileTools>(kestrix::CLSID_FileTools);
        std::vector<kestrix::Variant> args = {kestrix::Variant(kestrix::FromUtf8(argv[1])),
                                              kestrix::Variant(kestrix::FromUtf8(argv[2]))};
        kestrix::Variant lines = kestrix::CallByName(tools.Get(), "NumLines", kestrix::DISPATCH_METHOD, args);
        std::printf("NumLines: %s\n", kestrix::ToUtf8(kestrix::CStr(lines)).c_str());
    } catch (const platform::RuntimeError& e) {
        std::fprintf(stderr, "Error %d: %s\n", e.Number(), e.what());
        return 1;
    }
    return 0;
}
