#include "core/EditorModule.h"

#include <QFile>
#include <cstdio>
#include <dlfcn.h>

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

int RunEditor(EditorStart& start) {
    const QString path = EditorLibraryPath();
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
