#include "core/BuildLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

// What QLockFile writes into its lock file, so that QLockFile (and the
// earlier versions that read the lock by its rules) take this lock's holder
// for a live one: process id, program name (as the system names the running
// program), host, machine id, boot id.
QByteArray LockFileText() {
    QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    if (program.isEmpty()) program = QCoreApplication::applicationName();
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() +
           '\n';
}

bool WriteAllAt(int fd, const QByteArray& text) {
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::pwrite(fd, text.constData() + done, static_cast<size_t>(text.size() - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

QString Reason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("permission denied");
    case EISDIR: return QStringLiteral("a folder stands in its place");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("its folder is missing");
    default: return QStringLiteral("the disk may be full");
    }
}

BuildLockTry Failed(const QString& path, const QString& why) {
    BuildLockTry result;
    result.error =
        QStringLiteral("The build lock %1 cannot be made (%2), so the level set was not compiled.").arg(path, why);
    return result;
}

} // namespace

BuildLock::~BuildLock() {
    if (fd_ < 0) return;
    // Only the file this lock holds, should anyone have put another in its
    // place; removed while still held, so no one takes the lock on a file
    // that is going.
    struct stat there {};
    if (::lstat(path_.constData(), &there) == 0 && there.st_dev == device_ && there.st_ino == inode_)
        ::unlink(path_.constData());
    ::close(fd_);
}

void BuildLock::Abandon(std::chrono::milliseconds grace) {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    // Free once the last process holding it has ended: then it is ours
    // again, on a descriptor of its own, and given back.
    const QDeadlineTimer deadline(grace);
    for (;;) {
        const int fd = ::open(path_.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return; // gone, or something else there: not ours to touch
        struct stat held {};
        if (::fstat(fd, &held) != 0 || held.st_dev != device_ || held.st_ino != inode_) {
            ::close(fd); // another compile's by now
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd; // the destructor removes the file
            return;
        }
        ::close(fd);
        if (deadline.hasExpired()) return;
        QThread::msleep(10);
    }
}

BuildLockTry TryBuildLock(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    // A compile that gives the lock back removes its file between another's
    // open and lock: that one then tries the new file. A few rounds at most.
    for (int round = 0; round < 16; ++round) {
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            struct stat st {};
            // A symbolic link planted in its place names no compile: the link
            // goes, whatever it points to stays as it is.
            if (error == ELOOP && ::lstat(file.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
                ::unlink(file.constData());
                continue;
            }
            return Failed(path, Reason(error));
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return Failed(path, QStringLiteral("something that is not a file stands in its place"));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK || error == EINTR) return {}; // another compile holds it
            return Failed(path, Reason(error));
        }
        // Ours, when the file is still the one at the path.
        struct stat there {};
        if (::lstat(file.constData(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        ::fstat(fd, &held);
        BuildLockTry result;
        result.lock.reset(new BuildLock);
        BuildLock& lock = *result.lock;
        lock.path_ = file;
        lock.fd_ = fd;
        lock.device_ = held.st_dev;
        lock.inode_ = held.st_ino;
        lock.takenOver_ = held.st_size > 0;
        if (lock.takenOver_)
            lock.since_ =
                QDateTime::fromMSecsSinceEpoch(qint64(held.st_mtim.tv_sec) * 1000 + held.st_mtim.tv_nsec / 1000000);
        // The new contents over the old, then cut to their length: the file
        // is never empty on the way.
        const QByteArray text = LockFileText();
        if (!WriteAllAt(fd, text) || ::ftruncate(fd, text.size()) != 0) {
            const int error = errno;
            result.lock.reset(); // removes the file
            return Failed(path, Reason(error));
        }
        return result;
    }
    return {};
}

} // namespace vantrel
