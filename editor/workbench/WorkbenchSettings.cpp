#include "workbench/WorkbenchSettings.h"

#include "platform/files.h"

#include <QFile>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace vantrel::WorkbenchSettings {
namespace {
bool g_enabled = false;
QString g_checked; // the file last checked, once per process

// The settings file as it is read: at most kMaxBytes, and no value in Qt's
// stream form ("@Variant(...)"), which the workbench never writes and in
// which Qt believes any count (a list claiming 2^31-1 entries has it
// reserve room for all of them, and stop). A file too large is set aside,
// a line of that form taken out; what is left is read as usual.
constexpr qint64 kMaxBytes = 1024 * 1024;

void Check(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const platform::OpenedFile f = platform::OpenRegularFile(name.toStdString());
    if (f.fd < 0) {
        // Not there yet (made on the first write), or no file to read at all.
        if (f.kind != platform::FileKind::Missing) QFile::rename(path, path + QStringLiteral(".unreadable"));
        return;
    }
    QFile file;
    if (!file.open(f.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(f.fd);
        return;
    }
    if (qint64(f.stamp.size) > kMaxBytes) {
        file.close();
        QFile::rename(path, path + QStringLiteral(".too-large"));
        std::fprintf(stderr, "vantrel: %s is larger than %lld bytes; it was set aside, and the editor starts afresh\n",
                     name.constData(), static_cast<long long>(kMaxBytes));
        return;
    }
    const QByteArray bytes = file.read(kMaxBytes + 1);
    QByteArray kept;
    bool dropped = false;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.indexOf("@Variant(", equals) > equals) {
            dropped = true;
            continue;
        }
        kept += line + '\n';
    }
    if (!dropped) return;
    kept.chop(1);
    try {
        platform::WriteFileReplacing(name.toStdString(), std::string_view(kept.constData(), size_t(kept.size())));
    } catch (const std::exception&) {
        QFile::rename(path, path + QStringLiteral(".unreadable"));
    }
}

} // namespace

void Enable(bool on) {
    g_enabled = on;
    g_checked.clear();
}
bool Enabled() { return g_enabled; }

std::unique_ptr<QSettings> Open() {
    if (!g_enabled) return nullptr;
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                                                QStringLiteral("workbench"));
    // Qt reads values when they are asked for: checked before the first.
    if (settings->fileName() != g_checked) {
        g_checked = settings->fileName();
        const QString path = settings->fileName();
        settings.reset();
        Check(path);
        settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                                               QStringLiteral("workbench"));
    }
    return settings;
}

} // namespace vantrel::WorkbenchSettings
