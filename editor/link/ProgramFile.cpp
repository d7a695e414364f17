#include "link/ProgramFile.h"

#include "core/InputFiles.h"

#include <QFile>

#include <cstring>

namespace vantrel::link {
namespace {

constexpr qint64 kSignatureBytes = 8;
constexpr qint64 kDataLengthAt = 0x35;
constexpr qint64 kChecksumBytes = 2;

unsigned Word(const QByteArray& bytes, qint64 at) {
    return unsigned(quint8(bytes[at])) | unsigned(quint8(bytes[at + 1])) << 8;
}

// Why the file's bytes are not a link file of the kit's kind for `model`,
// or empty when they are.
QString LooksWrong(const QByteArray& bytes, CalcModel model, const QString& calculator) {
    const qint64 size = bytes.size();
    if (size == 0) return QStringLiteral("it is empty");
    if (size < kProgramHeaderBytes + kChecksumBytes) return QStringLiteral("it is cut short");
    const char* signature = tifiles_calctype2signature(model);
    if (!signature || std::strlen(signature) != size_t(kSignatureBytes) ||
        std::memcmp(bytes.constData(), signature, size_t(kSignatureBytes)) != 0)
        return QStringLiteral("it is not a program file for the %1").arg(calculator);
    const qint64 data = size - kProgramHeaderBytes - kChecksumBytes;
    const qint64 header = Word(bytes, kDataLengthAt);
    if (header > data) return QStringLiteral("it is cut short");
    if (header < data) return QStringLiteral("it is longer than its header says: it is damaged");
    unsigned sum = 0;
    for (qint64 i = kProgramHeaderBytes; i < size - kChecksumBytes; ++i) sum += quint8(bytes[i]);
    if ((sum & 0xFFFF) != Word(bytes, size - kChecksumBytes))
        return QStringLiteral("its checksum does not match its contents: it is damaged");

    // One variable, in the shape the library's reader takes for the model:
    // its header (length, size, type, name), its size again, and its data,
    // which end where the checksum begins.
    const qint64 at = kProgramHeaderBytes;
    const qint64 end = size - kChecksumBytes;
    const QString damaged = QStringLiteral("its variable's header does not match its data: it is damaged");
    if (end - at < 6) return damaged;
    const qint64 headerLength = Word(bytes, at);
    const bool named = model == CALC_TI85 || model == CALC_TI86; // a name length before the name
    const qint64 nameLength = named ? quint8(bytes[at + 5]) : 8;
    bool shaped = false;
    switch (model) {
    case CALC_TI82:
    case CALC_TI83: shaped = headerLength == 0x0B; break;
    case CALC_TI83P: shaped = headerLength == 0x0D || headerLength == 0x0B; break;
    case CALC_TI85: shaped = nameLength <= 8 && headerLength == 4 + nameLength; break;
    case CALC_TI86: shaped = nameLength <= 8 && (headerLength == 0x0C || headerLength == 4 + nameLength); break;
    default: break;
    }
    const qint64 sizeAt = at + 2 + headerLength; // the size again, right before the data
    if (!shaped || sizeAt + 2 > end) return damaged;
    const qint64 variable = Word(bytes, at + 2);
    if (Word(bytes, sizeAt) != variable || sizeAt + 2 + variable != end) return damaged;
    return {};
}

} // namespace

void ContentDeleter::operator()(FileContent* content) const {
    if (content) tifiles_content_delete_regular(content);
}

ProgramReading ReadProgram(const QString& path, CalcModel model, const QString& calculator) {
    ProgramReading r;
    const InputFile file = ReadInputFile(path, kMaxProgramBytes);
    if (!file.Ok()) {
        r.missing = file.failure == InputFile::Failure::Missing;
        r.problem = file.failure == InputFile::Failure::TooLarge
                        ? QStringLiteral("it is larger than a program file can be (%1 bytes)").arg(kMaxProgramBytes)
                        : file.Reason(QString());
        return r;
    }
    r.problem = LooksWrong(file.bytes, model, calculator);
    if (!r.problem.isEmpty()) return r;

    // The library tells the kind of a file by its name: one named for
    // another model would be read by a reader that keeps the content on
    // failure, so only the model's own name is read.
    const QByteArray name = QFile::encodeName(path);
    if (tifiles_file_get_model(name.constData()) != model) {
        r.problem = QStringLiteral("its name is not that of a program for the %1").arg(calculator);
        return r;
    }
    FileContent* content = tifiles_content_create_regular(model);
    if (!content) {
        r.problem = QStringLiteral("there is not enough memory");
        return r;
    }
    if (const int error = tifiles_file_read_regular(name.constData(), content)) {
        // Freed by the library already.
        r.libraryError = error;
        r.problem = QStringLiteral("the link library cannot read it");
        return r;
    }
    r.content.reset(content);
    if (content->model != model || content->num_entries != 1 || !content->entries || !content->entries[0] ||
        (content->entries[0]->size > 0 && !content->entries[0]->data)) {
        r.content.reset();
        r.problem = QStringLiteral("it is not one program for the %1").arg(calculator);
    }
    return r;
}

} // namespace vantrel::link
