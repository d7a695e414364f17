/*
 * Looks up calculator models and cables in the Models and Cables tables, by enum or by a key
 * compared without case, and works out where a model's compiled program for a level file lives and
 * whether it must be built again. Load opens the link library once per process with dlopen, after
 * CheckEditorLibrary passes it, and keeps its Api in g_api under g_loadLock, so every later call
 * and Loaded see the same pointer.
 */
#include "core/LinkModule.h"

#include "core/EditorModule.h"
#include "core/modCompiler.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <dlfcn.h>

namespace vantrel::link {

const ModelInfo& Info(Model model) {
    for (const ModelInfo& m : Models)
        if (m.model == model) return m;
    // A model missing from the table gets the first entry's info.
    return Models.front();
}

const ModelInfo* FindModel(QStringView key) {
    for (const ModelInfo& m : Models)
        if (key.compare(QLatin1String(m.key), Qt::CaseInsensitive) == 0) return &m;
    return nullptr;
}

QString ReceiveInstructions(const ModelInfo& model) {
    // Silent models get no instructions at all.
    if (model.silent) return {};
    // The TI-85's LINK menu names it RECV, on its F2 key.
    const QString where = model.model == Model::TI85 ? QStringLiteral(" (RECV, on F2)") : QString();
    return QStringLiteral(
               "The %1 receives only when asked to: on the calculator, press 2nd LINK, choose "
               "RECEIVE%2 and wait until it shows Waiting... If it then asks about a duplicate name, "
               "choose Overwrite to replace the program there.")
        .arg(QLatin1String(model.calculator), where);
}

QString ProgramPath(const QString& levelFile, const ModelInfo& model) {
    return ProgramFolder::BuildPath() + QLatin1Char('/') + QLatin1String(model.folder) + QLatin1Char('/') +
           modCompiler::BaseName(QFileInfo(levelFile).fileName()) + QLatin1String(model.extension);
}

bool NeedsCompile(const QString& levelFile, const ModelInfo& model) {
    const QFileInfo program(ProgramPath(levelFile, model));
    // The program is built again when there is none or when it is older than the level file; equal
    // times count as up to date.
    if (!program.isFile()) return true;
    return program.lastModified() < QFileInfo(levelFile).lastModified();
}

const CableInfo& Info(Cable cable) {
    for (const CableInfo& c : Cables)
        if (c.cable == cable) return c;
    return Cables.front();
}

const CableInfo* FindCable(QStringView key) {
    for (const CableInfo& c : Cables)
        if (key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QString Result::Text() const {
    if (detail.isEmpty()) return message;
    return message + QStringLiteral("\n\n") + detail;
}

QString LibraryPath() {
    // Beside the core, as the editor's windows are.
    QString path = EditorLibraryPath();
    // With no slash in the path, lastIndexOf gives -1 and only the library name is left.
    return path.left(path.lastIndexOf(u'/') + 1) + QLatin1String(LibraryName);
}

namespace {
QMutex g_loadLock;
const Api* g_api = nullptr;
} // namespace

const Api* Load(QString* error) {
    // The lock covers the whole load, so two threads cannot open the library at once. A failure
    // leaves g_api null, so the next call tries again.
    QMutexLocker hold(&g_loadLock);
    if (g_api) return g_api;
    const QString path = LibraryPath();
    // A damaged file would fault inside dlopen: checked first, as the
    // windows' library is.
    if (const QString damaged = CheckEditorLibrary(path); !damaged.isEmpty()) {
        if (error) *error = QStringLiteral("The link library %1 cannot be loaded: %2").arg(path, damaged);
        return nullptr;
    }
    // Never unloaded: sessions and the libraries' own state live on.
    void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    Entry entry = nullptr;
    if (library) entry = reinterpret_cast<Entry>(::dlsym(library, EntryName));
    const Api* api = entry ? entry() : nullptr;
    // A library whose entry point is missing, returns null or reports another ApiVersion is
    // refused; dlerror explains a dlopen or dlsym failure, and without one the version is blamed.
    if (!api || api->version != ApiVersion) {
        if (error) {
            const char* why = ::dlerror();
            *error = QStringLiteral("The link library %1 cannot be loaded: %2")
                         .arg(path, why ? QString::fromLocal8Bit(why)
                                        : QStringLiteral("it is not the one this editor was built with"));
        }
        return nullptr;
    }
    g_api = api;
    return g_api;
}

bool Loaded() {
    // Takes the same lock, so it never sees a load half done.
    QMutexLocker hold(&g_loadLock);
    return g_api != nullptr;
}

} // namespace vantrel::link
