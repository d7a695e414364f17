#include "core/EditorModule.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

// An object of this library, whose address tells the loader which file it
// came from.
const char g_anchor = 0;

} // namespace

QString EditorLibraryPath() {
    Dl_info info{};
    if (!::dladdr(&g_anchor, &info) || !info.dli_fname) return QString::fromLatin1(EditorLibraryName);
    const QString library = QFile::decodeName(info.dli_fname);
    const qsizetype slash = library.lastIndexOf(u'/');
    return (slash < 0 ? QString() : library.left(slash + 1)) + QLatin1String(EditorLibraryName);
}

QString CheckEditorLibrary(const QString& path) {
    // The loader maps the file's parts where its headers say they lie: a
    // part past the end of a cut-off file is a fault (SIGBUS) when first
    // touched, inside dlopen. So the headers are read first, and every part
    // they name must lie within the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    Elf64_Ehdr header{};
    QString why;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("it is not a regular file");
    } else if (::pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
               std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
               header.e_phentsize != sizeof(Elf64_Phdr)) {
        why = QStringLiteral("it is no library of this system");
    } else {
        const quint64 size = quint64(st.st_size);
        const quint64 tableEnd = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(Elf64_Phdr);
        if (header.e_phoff == 0 || tableEnd > size) why = QStringLiteral("its headers are cut off");
        for (int i = 0; why.isEmpty() && i < header.e_phnum; ++i) {
            Elf64_Phdr part{};
            if (::pread(fd, &part, sizeof part, off_t(header.e_phoff + i * sizeof part)) != ssize_t(sizeof part))
                why = QStringLiteral("its headers cannot be read");
            else if (part.p_type != PT_NULL && part.p_filesz > 0 &&
                     (part.p_offset > size || part.p_filesz > size - part.p_offset))
                why = QStringLiteral("it is %1 bytes long, shorter than its parts need (%2 bytes): it was cut off")
                          .arg(size)
                          .arg(quint64(part.p_offset + part.p_filesz));
        }
    }
    ::close(fd);
    return why;
}

int RunEditor(EditorStart& start) {
    const QString path = EditorLibraryPath();
    if (const QString damaged = CheckEditorLibrary(path); !damaged.isEmpty()) {
        std::fprintf(stderr,
                     "vantrel: cannot open the editor's windows: %s cannot be loaded: %s.\n"
                     "Install the editor again. (--create and --compile work without it)\n",
                     QFile::encodeName(path).constData(), damaged.toLocal8Bit().constData());
        return 1;
    }
    // Never unloaded: Qt's windows keep their state until the process ends.
    void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    EditorEntry entry = nullptr;
    if (library) entry = reinterpret_cast<EditorEntry>(::dlsym(library, EditorEntryName));
    if (!entry) {
        const char* why = ::dlerror();
        std::fprintf(stderr,
                     "vantrel: cannot open the editor's windows: %s\n"
                     "(--create and --compile work without them)\n",
                     why ? why : "the editor library has no entry");
        return 1;
    }
    return entry(start);
}

} // namespace vantrel
