#pragma once
// Reading a compiled program (a link file of one variable) before it is
// sent. The bytes are looked at first (a regular file, not empty, the
// model's signature, the data length its header gives, the checksum the kit
// writes), then libtifiles reads the file into the content libticalcs
// sends, the way the library's own callers do: a failed read has freed the
// content already (the library says so), so it is never freed again.
//
// Part of libvantrel_link.so; the fuzz target `program_file` reads with it.

// libticonv's header uses C's restrict.
#define restrict __restrict
#include <tifiles.h>
#undef restrict

#include <QString>

#include <memory>

namespace vantrel::link {

// The largest link file of one variable: the header, a data section of at
// most 65535 bytes (its length is a 16-bit word), and the checksum.
inline constexpr qint64 kProgramHeaderBytes = 0x37;
inline constexpr qint64 kMaxProgramBytes = kProgramHeaderBytes + 0xFFFF + 2;

struct ContentDeleter {
    void operator()(FileContent* content) const;
};
using ProgramContent = std::unique_ptr<FileContent, ContentDeleter>;

struct ProgramReading {
    ProgramContent content; // one variable for the model; null when the program cannot be read
    bool missing = false;   // there is no file (it was never compiled)
    QString problem;        // otherwise why it cannot be read: "it is empty", "it is cut short", ...
    int libraryError = 0;   // libtifiles' error number, when the library refused it
};

// Reads the program at `path` for the calculator `model` (`calculator`: its
// name for people, "TI-83 Plus").
ProgramReading ReadProgram(const QString& path, CalcModel model, const QString& calculator);

} // namespace vantrel::link
