// Fuzz target: reading a compiled program before it is sent
// (editor/link/ProgramFile.cpp): the byte checks, then libtifiles' reader,
// whose failures free the content themselves.
//
// The input's first byte chooses the calculator (its low bits, one of the
// five) and whether the data length and the checksum are made right before
// the file is written (bit 0x80): most changed bytes fail the checksum, so
// those inputs take the library's reader past it. The rest is the file,
// written with the model's extension, as the compile collects it.
//
// Invariants, for any bytes:
// - Reading never crashes, frees nothing twice and leaks nothing (the
//   sanitizers watch the library's allocations too).
// - A program read holds one variable for the model, and its data are the
//   file's last bytes before the checksum: what is sent is what the file
//   holds.
// - A program refused says why; reading the same file again gives the same
//   answer.
#include "FuzzSupport.h"
#include "link/ProgramFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cstring>
#include <glib.h>

using namespace vantrel::link;

namespace {

struct Model {
    CalcModel model;
    const char* extension;
};
constexpr std::array<Model, 5> kModels = {{
    {CALC_TI82, "82p"},
    {CALC_TI83, "83p"},
    {CALC_TI83P, "8xp"},
    {CALC_TI85, "85s"},
    {CALC_TI86, "86p"},
}};

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

const bool g_ready = [] {
    for (const char* domain : {"tifiles", "ticonv"})
        g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION), Quiet,
                          nullptr);
    tifiles_library_init();
    return true;
}();

// The data length and the checksum the kit would have written.
void MakeFramesRight(QByteArray& bytes) {
    if (bytes.size() < kProgramHeaderBytes + 2) return;
    const qsizetype data = bytes.size() - kProgramHeaderBytes - 2;
    if (data > 0xFFFF) return;
    bytes[0x35] = char(data & 0xFF);
    bytes[0x36] = char(data >> 8);
    unsigned sum = 0;
    for (qsizetype i = kProgramHeaderBytes; i < bytes.size() - 2; ++i) sum += quint8(bytes[i]);
    bytes[bytes.size() - 2] = char(sum & 0xFF);
    bytes[bytes.size() - 1] = char((sum >> 8) & 0xFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > size_t(kMaxProgramBytes) + 1) return 0;
    static fuzz::PrivateFolder folder("program_file");
    const Model& m = kModels[(data[0] & 0x7F) % kModels.size()];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 0x80) MakeFramesRight(bytes);
    const QString path = QString::fromStdString((folder.Path() / "PROGRAM.").string()) + QLatin1String(m.extension);
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the program");
        FUZZ_CHECK(f.write(bytes) == bytes.size(), "cannot write the program");
    }

    const ProgramReading first = ReadProgram(path, m.model, QStringLiteral("calculator"));
    const ProgramReading again = ReadProgram(path, m.model, QStringLiteral("calculator"));
    FUZZ_CHECK(bool(first.content) == bool(again.content) && first.problem == again.problem,
               "the same file read twice gives two answers: " + first.problem.toStdString() + " / " +
                   again.problem.toStdString());
    FUZZ_CHECK(!first.missing, "a file that is there is missing");
    if (!first.content) {
        FUZZ_CHECK(!first.problem.isEmpty(), "a program refused without a reason");
        return 0;
    }
    FUZZ_CHECK(first.problem.isEmpty(), "a program read with a problem: " + first.problem.toStdString());
    const FileContent* content = first.content.get();
    FUZZ_CHECK(content->model == m.model, "a program of another model was read");
    FUZZ_CHECK(content->num_entries == 1 && content->entries && content->entries[0], "not one variable");
    const VarEntry* entry = content->entries[0];
    const qsizetype at = bytes.size() - 2 - qsizetype(entry->size);
    FUZZ_CHECK(at >= kProgramHeaderBytes, "the variable is larger than the file's data");
    FUZZ_CHECK(entry->size == 0 || std::memcmp(entry->data, bytes.constData() + at, entry->size) == 0,
               "the variable's data are not the file's: " + fuzz::Shown(fuzz::Text(data, size)));
    return 0;
}
