#pragma once
// FileTools: reads a text file whole, counts its lines or characters, and
// tells whether a file can be opened for reading. The file is the folder
// FilePath, the separator "/", then FileName, joined as they stand.
// File bytes are Latin-1 characters; lines end at CR or CR LF. Opening never
// waits: a pipe or a device is read as it comes (a pipe with no writer is
// empty), at most 64 MiB of it; a folder or a socket cannot be read.
#include "kestrix/Dispatch.h"

namespace kestrix {

struct _FileTools : IDispatch {
    static constexpr Guid Iid = IID__FileTools;
    static constexpr Guid Clsid = CLSID_FileTools;

    // The lines joined with CR LF; Empty for a file without lines. Leading
    // empty lines leave no trace.
    virtual Variant LoadData(Variant& FileName, Variant& FilePath) = 0;
    // A 16-bit Integer; Overflow past 32767 lines.
    virtual Variant NumLines(Variant& FileName, Variant& FilePath) = 0;
    // A 16-bit Integer: characters without line ends; Overflow past 32767.
    virtual Variant NumChars(Variant& FileName, Variant& FilePath) = 0;
    // True when the file opens for reading; never fails. FilePath left out:
    // the current folder.
    virtual bool Exist(std::u16string& FileName, Optional<std::u16string>& FilePath) = 0;

protected:
    ~_FileTools() = default;
};

} // namespace kestrix
