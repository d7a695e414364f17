// FileTools: whole-file reading, line and character counts, and Exist.
#include "kestrix/FileTools.h"

#include "Frame.h"
#include "kestrix/FileData.h"
#include "platform/files.h"

#include <filesystem>

namespace kestrix {
namespace {

using platform::FileMode;

// Closes the file when the member ends, on every path (also after an
// overflow in the middle of a count).
struct CloseOnExit {
    int16_t number;
    ~CloseOnExit() { platform::FileClose(number); }
};

// Fills the record the way every member does and opens the file for reading.
// Names are handed to the system as UTF-8; the contents are Latin-1.
FileData OpenForReading(std::u16string name, std::u16string path) {
    FileData file;
    file.Name = std::move(name);
    file.Path = std::move(path);
    file.Number = platform::FreeFile();
#if defined(_WIN32)
    file.Address = file.Path + u"\\" + file.Name;
    // Two separators in front make a network name (\\server\share), which
    // names no local file and could wait on the network: refused.
    auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (file.Address.size() >= 2 && separator(file.Address[0]) && separator(file.Address[1]))
        throw platform::RuntimeError(platform::err::BadFileNameOrNumber);
#else
    file.Address = file.Path + u"/" + file.Name;
    // An empty folder before a full path joins to "//full/path": a network-style
    // name that POSIX leaves to the system and that names no local file, so
    // such an address is refused like any other bad file name.
    if (file.Address.starts_with(u"//") && !file.Address.starts_with(u"///"))
        throw platform::RuntimeError(platform::err::BadFileNameOrNumber);
#endif
    platform::FileOpen(file.Number, ToUtf8(file.Address), FileMode::Input);
    return file;
}

class FileTools final : public frame::Object<FileTools, _FileTools> {
public:
    static const frame::ClassDef& Definition();

    Variant LoadData(Variant& FileName, Variant& FilePath) override {
        FileData file = OpenForReading(CStr(FileName), CStr(FilePath));
        CloseOnExit closer{file.Number};
        bool anyLine = false;
        std::u16string text;
        std::string line;
        while (platform::FileReadLine(file.Number, line)) {
            anyLine = true;
            // Only once something is in the text do line ends go in: leading
            // empty lines leave no trace.
            if (!text.empty()) text += u"\r\n";
            for (char c : line) text.push_back(static_cast<unsigned char>(c)); // Latin-1
        }
        return anyLine ? Variant(std::move(text)) : Variant();
    }

    Variant NumLines(Variant& FileName, Variant& FilePath) override {
        FileData file = OpenForReading(CStr(FileName), CStr(FilePath));
        CloseOnExit closer{file.Number};
        int16_t count = 0;
        std::string line;
        while (platform::FileReadLine(file.Number, line)) count = AddInt(count, 1);
        return Variant(count);
    }

    Variant NumChars(Variant& FileName, Variant& FilePath) override {
        FileData file = OpenForReading(CStr(FileName), CStr(FilePath));
        CloseOnExit closer{file.Number};
        int32_t count = 0;
        std::string line;
        while (platform::FileReadLine(file.Number, line)) {
            count += static_cast<int32_t>(std::min<size_t>(line.size(), 32768));
            if (count > 32767) throw platform::RuntimeError(platform::err::Overflow);
        }
        return Variant(static_cast<int16_t>(count));
    }

    bool Exist(std::u16string& FileName, Optional<std::u16string>& FilePath) override {
        try {
#if defined(_WIN32)
            std::u16string folder = FilePath.IsMissing() ? std::filesystem::current_path().u16string()
                                                         : FilePath.Value();
#else
            std::u16string folder = FilePath.IsMissing()
                                        ? FromUtf8(std::filesystem::current_path().string())
                                        : FilePath.Value();
#endif
            FileData file = OpenForReading(FileName, folder);
            platform::FileClose(file.Number);
            return true;
        } catch (...) {
            return false;
        }
    }
};

const frame::ClassDef& FileTools::Definition() {
    static const frame::ClassDef def =
        frame::Define<FileTools>(ids::FileTools)
            .Method("LoadData", 0x60030004, &_FileTools::LoadData, {"FileName", "FilePath"},
                    "Loads an entire file.")
            .Method("NumLines", 0x60030005, &_FileTools::NumLines, {"FileName", "FilePath"},
                    "Returns the number of lines in a file.  Cannot be used on an already open file.")
            .Method("NumChars", 0x60030006, &_FileTools::NumChars, {"FileName", "FilePath"},
                    "Returns the number of characters in a file.  Cannot be used on an already open file.")
            .Method("Exist", 0x60030007, &_FileTools::Exist, {"FileName", "FilePath"},
                    "Checks if the given file exists in the specified directory.")
            .NeverFails();
    return def;
}

} // namespace

KESTRIX_CLASS(FileTools);

} // namespace kestrix
