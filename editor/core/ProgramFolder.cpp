#include "core/ProgramFolder.h"

#include "platform/home.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <system_error>

// Where `cmake --install` puts the kit, relative to the folder of the
// executable (set by the build from the install layout).
#ifndef VANTREL_DATA_FROM_BIN
#define VANTREL_DATA_FROM_BIN "../share/vantrel"
#endif
#ifndef VANTREL_PRIVATE_FROM_BIN
#define VANTREL_PRIVATE_FROM_BIN "../lib/vantrel"
#endif

namespace vantrel::ProgramFolder {
namespace {

QString g_appPath;    // empty: not decided yet
QStringList g_images; // empty: the default images
Origin g_origin = Origin::UserData;

QString ExecutableFolder() {
    if (!QCoreApplication::instance()) return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

bool SameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool HasFiles(const QString& folder) { return !QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty(); }

std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString Reason(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message()); }

// Creates a folder and its parents; an error text when that fails.
QString MakeFolder(const QString& folder) {
    std::error_code ec;
    std::filesystem::create_directories(FsPath(folder), ec);
    if (!ec && !QFileInfo(folder).isDir()) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return QStringLiteral("The folder %1 could not be created: %2.")
            .arg(QDir::toNativeSeparators(folder), Reason(ec));
    return {};
}

// The kit's files in the images: path relative to the build folder -> the
// file. A later image wins over an earlier one.
std::map<QString, QFileInfo> KitFiles(const QStringList& images) {
    std::map<QString, QFileInfo> files;
    for (const QString& image : images) {
        const QDir root(image);
        for (const char* part : KitParts) {
            const QString path = root.filePath(QLatin1String(part));
            const QFileInfo info(path);
            if (info.isFile()) {
                files[QLatin1String(part)] = info;
            } else if (info.isDir()) {
                QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QFileInfo file(it.next());
                    const QString rel = root.relativeFilePath(file.filePath());
                    if (file.fileName().startsWith(u'.')) continue; // a stamp, a lock: never the kit's
                    files[rel] = file;
                }
            }
        }
    }
    return files;
}

// The record of a laying: one line per file with what tells a changed file.
QByteArray StampText(const std::map<QString, QFileInfo>& files) {
    QByteArray text = "vantrel kit 1\n";
    for (const auto& [rel, info] : files) {
        text += QFile::encodeName(rel) + '\t' + QByteArray::number(info.size()) + '\t' +
                QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\t' +
                QByteArray::number(static_cast<int>(info.permissions()), 16) + '\n';
    }
    return text;
}

// The files a stamp names, relative to the build folder; only paths inside
// the kit's parts count.
QStringList StampFiles(const QByteArray& stamp) {
    QStringList names;
    const QList<QByteArray> lines = stamp.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString rel = QFile::decodeName(lines[i].left(lines[i].indexOf('\t')));
        if (rel.isEmpty() || QDir::isAbsolutePath(rel) || QDir::cleanPath(rel) != rel ||
            rel.startsWith(QLatin1String("..")))
            continue;
        const QString top = rel.section(u'/', 0, 0);
        bool kit = false;
        for (const char* part : KitParts) kit = kit || top == QLatin1String(part);
        if (kit) names << rel;
    }
    return names;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies `from` to `to`, replacing it whole; an error text when that fails.
QString CopyFile(const QFileInfo& from, const QString& to) {
    QFile in(from.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 could not be read: %2").arg(from.filePath(), in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return QStringLiteral("%1 could not be read: %2").arg(from.filePath(), in.errorString());
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return QStringLiteral("%1 could not be written: %2").arg(to, out.errorString());
    // Programs stay programs; the copy is the user's to replace later.
    QFile::setPermissions(to, from.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadUser | QFileDevice::WriteUser);
    return {};
}

QString KitError(const QString& build, const QString& why) {
    return QStringLiteral("The build kit could not be laid into %1: %2.").arg(QDir::toNativeSeparators(build), why);
}

} // namespace

QString UserFolder() {
    const std::string data = platform::DataFolder();
    if (data.empty()) return {};
    return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(data)) + QStringLiteral("/vantrel"));
}

bool IsOwnProgramFolder(const QString& folder) {
    const QString build = folder + QStringLiteral("/Build");
    const QString tools = build + QStringLiteral("/Tools");
    return HasFiles(tools) && QFileInfo(build).isWritable() && QFileInfo(tools).isWritable();
}

QString AppPath() {
    if (g_appPath.isEmpty()) {
        const QString exe = ExecutableFolder();
        g_origin = Origin::UserData;
        if (exe.isEmpty()) return UserFolder(); // not decided for good before the application starts
        const bool own = IsOwnProgramFolder(exe);
        g_origin = own ? Origin::Executable : Origin::UserData;
        g_appPath = own ? exe : UserFolder();
    }
    return g_appPath;
}

void SetAppPath(const QString& folder) {
    g_appPath = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    g_origin = Origin::Given;
}

Origin FolderOrigin() {
    AppPath();
    return g_origin;
}

QString MoveAdvice() {
    switch (FolderOrigin()) {
    case Origin::Given: return QStringLiteral("Choose another program folder with --root.");
    case Origin::Executable: return QStringLiteral("Move the editor to another folder.");
    case Origin::UserData: break;
    }
    return QStringLiteral("Set XDG_DATA_HOME to another folder, or choose a program folder with --root.");
}

bool HasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

QString BuildPath() { return AppPath() + QStringLiteral("/Build"); }

QString KitPath() { return AppPath() + QStringLiteral("/Build/Tools/"); }

QStringList KitImages() {
    if (!g_images.isEmpty()) return g_images;
    const QString exe = ExecutableFolder();
    if (exe.isEmpty()) return {};
    // A program folder of the build or a copy of one, read-only or not.
    if (HasFiles(exe + QStringLiteral("/Build/Tools"))) return {exe + QStringLiteral("/Build")};
    QStringList images;
    for (const char* rel : {VANTREL_DATA_FROM_BIN, VANTREL_PRIVATE_FROM_BIN}) {
        const QString image = QDir::cleanPath(exe + u'/' + QLatin1String(rel) + QStringLiteral("/Build"));
        if (QFileInfo(image).isDir()) images << image;
    }
    return images;
}

void SetKitImages(const QStringList& images) { g_images = images; }

bool EnsureBuildFolder() { return QDir().mkpath(BuildPath()); }

QString Prepare(bool withKit) {
    // Nothing is made before the folder is known to be usable.
    if (AppPath().isEmpty())
        return QStringLiteral(
            "The editor has no folder to keep its files in: there is no home folder (HOME names no folder, "
            "and the user has none that exists). Set XDG_DATA_HOME to a folder, or choose a program folder "
            "with --root.");
    if (HasControlCharacter(AppPath())) {
        QString shown = QDir::toNativeSeparators(AppPath());
        for (QChar& c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';
        return QStringLiteral(
                   "The program folder's path (%1) holds a control character, which the build script "
                   "cannot carry. %2")
            .arg(shown, MoveAdvice());
    }
    const QString build = BuildPath();
    // An installed kit is read-only, whoever runs the editor (root too).
    const QString exe = ExecutableFolder();
    for (const QString& image : KitImages())
        if (SameFolder(image, build) && !(!exe.isEmpty() && SameFolder(image, exe + QStringLiteral("/Build"))))
            return QStringLiteral(
                       "The build folder %1 is the editor's installed copy of the build kit, which stays "
                       "as installed. Choose another program folder with --root or XDG_DATA_HOME.")
                .arg(QDir::toNativeSeparators(build));
    if (QString e = MakeFolder(build); !e.isEmpty()) return e;
    if (QString e = MakeFolder(build + QStringLiteral("/Tools")); !e.isEmpty()) return e;
    // Each model folder on its own, never through a link planted in its place
    // (mkdir does not follow one); what cannot be made here the collection
    // reports for its model.
    for (const char* model : ModelFolders)
        ::mkdir(QFile::encodeName(build + u'/' + QLatin1String(model)).constData(), 0777);
    {
        // The one sure way to know the folder takes files: write one.
        QTemporaryFile probe(build + QStringLiteral("/.vantrel-XXXXXX"));
        if (!probe.open())
            return QStringLiteral("The build folder %1 cannot be written: %2.")
                .arg(QDir::toNativeSeparators(build), probe.errorString());
    }
    if (!withKit) return {};
    // The user's own data folder is the editor's alone: a kit without a
    // record there is laid anew. A folder given with --root may hold a kit
    // of its owner's.
    return LayKit(KitImages(), build, SameFolder(AppPath(), UserFolder()));
}

QString LayKit(const QStringList& images, const QString& build, bool replaceUnrecorded) {
    QStringList sources;
    for (const QString& image : images)
        if (!SameFolder(image, build)) sources << image; // a program folder of its own is its own kit
    const std::map<QString, QFileInfo> files = KitFiles(sources);
    if (files.empty()) return {};

    const QString tools = build + QStringLiteral("/Tools");
    const QString stampPath = tools + u'/' + QLatin1String(KitStampName);
    const QByteArray want = StampText(files);
    const QByteArray have = ReadAll(stampPath);
    auto upToDate = [&] {
        if (ReadAll(stampPath) != want) return false;
        for (const auto& entry : files)
            if (!QFileInfo::exists(build + u'/' + entry.first)) return false;
        return true;
    };
    if (upToDate()) return {};
    if (have.isEmpty() && HasFiles(tools) && !replaceUnrecorded) return {};

    if (QString e = MakeFolder(tools); !e.isEmpty()) return KitError(build, e);
    // Two editors starting at once lay the kit one after the other.
    QLockFile lock(stampPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(60000);
    if (!lock.tryLock(30000))
        return KitError(build, lock.error() == QLockFile::LockFailedError
                                   ? QStringLiteral("another editor is laying it and has not finished")
                                   : QStringLiteral("%1 could not be written").arg(tools));
    if (upToDate()) return {}; // the other one laid it

    for (const auto& [rel, from] : files) {
        const QString to = build + u'/' + rel;
        if (QString e = MakeFolder(QFileInfo(to).path()); !e.isEmpty()) return KitError(build, e);
        if (QString e = CopyFile(from, to); !e.isEmpty()) return KitError(build, e);
    }
    // Files of the kit laid before that this kit no longer has.
    for (const QString& rel : StampFiles(have))
        if (!files.count(rel)) QFile::remove(build + u'/' + rel);

    QSaveFile stamp(stampPath);
    if (!stamp.open(QIODevice::WriteOnly) || stamp.write(want) != want.size() || !stamp.commit())
        return KitError(build, QStringLiteral("%1 could not be written: %2").arg(stampPath, stamp.errorString()));
    return {};
}

} // namespace vantrel::ProgramFolder
