/*
 * Keeps recovery copies of unsaved texts in a per-user state folder, so a later start can offer
 * them back. Start creates the folder and takes an flock on this session's own PID-RANDOM.lock;
 * only after that do Write, Remove and End act. Each text gets a slot number from NewSlot and is
 * stored as a .txt with a .json beside it naming its file and time. End deletes the session's
 * files unless they are kept, and closing the lock's descriptor releases it. Leftovers, on a later
 * run, offers the entries of sessions whose lock no one holds and deletes stale ones.
 */
#include "core/Recovery.h"

#include "platform/home.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::recovery {
namespace {

// One per process. lock >= 0 means the session is started; written holds the slots whose files are
// on disk; keep makes End leave them.
struct State {
    QString id;                  // this session's name: PID-RANDOM
    int lock = -1;               // the session's lock, held while it runs
    int handedOut = 0;           // slots handed out
    std::map<int, bool> written; // slots with a recovery file
    bool keep = false;
};

State& S() {
    static State s;
    return s;
}

QString PathOf(const QString& name) { return Folder() + QLatin1Char('/') + name; }
QString TextName(const QString& session, int slot) { return QStringLiteral("%1_%2.txt").arg(session).arg(slot); }
QString InfoName(const QString& session, int slot) { return QStringLiteral("%1_%2.json").arg(session).arg(slot); }

// Makes `path` a folder of the user's own (0700 for the last one), never
// through a link. Why not, or an empty text.
QString MakeOwnFolder(const QString& path, bool last) {
    const QByteArray name = QFile::encodeName(path);
    // An existing entry is accepted here, then checked with lstat, which does not follow links, so
    // a planted link or file is refused.
    if (::mkdir(name.constData(), last ? 0700 : 0755) != 0 && errno != EEXIST)
        return QStringLiteral("%1 cannot be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder (a link, say)").arg(path);
    if (last && st.st_uid != ::geteuid()) return QStringLiteral("%1 belongs to another user").arg(path);
    // Group and other permission bits are stripped from the recovery folder itself.
    if (last && (st.st_mode & 077) != 0) ::chmod(name.constData(), 0700);
    return {};
}

void WriteWhole(const QString& path, const QByteArray& bytes) {
    platform::WriteFileReplacing(QFile::encodeName(path).toStdString(),
                                 std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Reads a regular file of at most `limit` bytes, never waiting on anything else.
bool ReadBounded(const QString& path, qint64 limit, QByteArray* out) {
    const platform::OpenedFile f = platform::OpenRegularFile(QFile::encodeName(path).toStdString());
    if (f.fd < 0) return false;
    QFile file;
    // The size is checked before reading. Once QFile has opened the descriptor, AutoCloseHandle
    // closes it, so it is closed by hand only when QFile never took it.
    if (qint64(f.stamp.size) > limit || !file.open(f.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (!file.isOpen()) ::close(f.fd);
        return false;
    }
    *out = file.read(limit + 1);
    return out->size() <= limit;
}

// Whether the session's editor runs: it holds the session's lock.
bool Running(const QString& session) {
    if (session == S().id) return true;
    const int fd = ::open(QFile::encodeName(PathOf(session + QStringLiteral(".lock"))).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Only EWOULDBLOCK means another process holds the lock. A dead session's lock can be taken,
    // since it was released with its process, and any other error counts as not running. Closing
    // the descriptor drops the probe's lock.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

QString Folder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        // The same home folder as the data folder's: never "/" made up.
        const std::string home = platform::HomeFolder();
        if (home.empty()) return {};
        state = QFile::decodeName(home.c_str()) + QStringLiteral("/.local/state");
    }
    // XDG_STATE_HOME unset and a home of /home/u give /home/u/.local/state/vantrel/recovery.
    return QDir::cleanPath(state) + QStringLiteral("/vantrel/recovery");
}

QString Session::Start() {
    if (Started()) return {};
    const QString folder = Folder();
    // With no home folder, Folder() is empty, which is not absolute.
    if (!QDir::isAbsolutePath(folder)) return QStringLiteral("there is no home folder for recovery files");
    // The parents as they come (XDG_STATE_HOME may be a link of the
    // user's); the recovery folder itself is the user's alone.
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) return QStringLiteral("%1 cannot be made").arg(parent);
    if (QString why = MakeOwnFolder(folder, true); !why.isEmpty()) return why;
    // The eight zero-padded hex digits keep a reused PID from matching an older session's files.
    const QString id =
        QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const int fd = ::open(QFile::encodeName(PathOf(id + QStringLiteral(".lock"))).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // errno is read before close can change it.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return QStringLiteral("the session's lock cannot be taken: %1").arg(why);
    }
    // Set only once the lock is held, so Started() stays false after any failure.
    S().id = id;
    S().lock = fd;
    return {};
}

bool Session::Started() { return S().lock >= 0; }

// Slots start at 1 and are never reused within a session.
int Session::NewSlot() { return ++S().handedOut; }

QString Session::Write(int slot, const QString& file, const QString& text) {
    if (!Started()) return QStringLiteral("no session");
    QJsonObject info;
    info.insert(QStringLiteral("file"), file);
    info.insert(QStringLiteral("written"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    try {
        // The text first: an entry is offered only once its text is whole.
        WriteWhole(PathOf(TextName(S().id, slot)), text.toUtf8());
        WriteWhole(PathOf(InfoName(S().id, slot)), QJsonDocument(info).toJson(QJsonDocument::Compact));
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    // Only the key's presence counts. A Write that throws leaves its slot unrecorded.
    S().written[slot] = true;
    return {};
}

void Session::Remove(int slot) {
    if (!Started() || !S().written.count(slot)) return;
    // The info file goes first, the reverse of Write, so an entry left half-removed is never
    // offered.
    QFile::remove(PathOf(InfoName(S().id, slot)));
    QFile::remove(PathOf(TextName(S().id, slot)));
    S().written.erase(slot);
}

bool Session::Has(int slot) { return S().written.count(slot) > 0; }

void Session::KeepForNextStart() { S().keep = true; }
bool Session::KeepingForNextStart() { return S().keep; }

void Session::End() {
    if (!Started()) return;
    // With keep set but nothing written, the lock file is removed as well.
    if (!S().keep || S().written.empty()) {
        // Iterates over a copy, because Remove erases from written.
        for (const auto& [slot, written] : std::map<int, bool>(S().written)) Remove(slot);
        QFile::remove(PathOf(S().id + QStringLiteral(".lock")));
    }
    // Kept files stay with the lock file; the lock itself goes with the process.
    ::close(S().lock);
    S().lock = -1;
}

std::vector<Recovered> Leftovers() {
    std::vector<Recovered> out;
    const QString path = Folder();
    QDir folder(path);
    if (path.isEmpty() || !folder.exists()) return out; // QDir("") is the current folder
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList sessionsSeen;
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden)) {
        const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
        // The session is the text before the last underscore: "1234-0000abcd_3.json" gives
        // "1234-0000abcd". A name with no underscore, or one starting with it, is skipped.
        if (underscore <= 0) continue;
        const QString session = name.left(underscore);
        // Entries of running editors, this one included, are left alone.
        if (Running(session)) continue;
        sessionsSeen << session;
        Recovered r;
        r.infoPath = folder.filePath(name);
        r.textPath = folder.filePath(name.left(name.size() - 5) + QStringLiteral(".txt"));
        QByteArray info, text;
        // The info file is capped at 64 KiB. A missing or oversized text makes the read fail, and
        // the entry is discarded.
        const bool read = ReadBounded(r.infoPath, 64 * 1024, &info) && ReadBounded(r.textPath, kMaxTextBytes, &text);
        const QJsonObject o = QJsonDocument::fromJson(info).object();
        r.file = o.value(QStringLiteral("file")).toString();
        r.written = QDateTime::fromString(o.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
        // An unreadable, undated or too old entry is deleted from disk, not offered.
        if (!read || !r.written.isValid() || r.written.daysTo(now) > kKeepDays) {
            Discard(r);
            continue;
        }
        r.text = QString::fromUtf8(text);
        out.push_back(std::move(r));
    }
    // Locks of ended sessions with nothing left to offer.
    for (const QString& name : folder.entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden)) {
        const QString session = name.left(name.size() - 5);
        // A session counts as seen even when all its entries were discarded, so its lock file
        // stays until the next scan.
        if (!sessionsSeen.contains(session) && !Running(session)) folder.remove(name);
    }
    // Newest first.
    std::sort(out.begin(), out.end(), [](const Recovered& a, const Recovered& b) { return a.written > b.written; });
    return out;
}

void Discard(const Recovered& recovered) {
    QFile::remove(recovered.infoPath);
    QFile::remove(recovered.textPath);
}

} // namespace vantrel::recovery
