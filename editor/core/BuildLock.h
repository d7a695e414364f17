#pragma once
// BuildLock: the lock that lets one compile at a time work in a program
// folder (modCompiler names its file, Build/Compile.lock, and holds it from
// writing the build script to the end of the collection).
//
// The lock is flock(2) on the lock file. The system gives a flock back when
// the last descriptor of it is closed, however the process holding it ends,
// so a dead compile's lock is free at once: nothing is guessed from process
// ids, program names or ages. The compile hands the lock's descriptor to the
// processes it starts (Descriptor), and the kit's tools inherit it from the
// kit: the lock stays held while any process of the compile still runs,
// even after the editor that started them died, and the next compile gets
// it only once none of them is left in Build/Tools.
//
// The file holds what QLockFile writes (process id, program name, host,
// machine and boot ids), so earlier versions of the editor, which made the
// lock by QLockFile's rules (a file made anew, its holder's process alive),
// see a live holder and wait, and a QLockFile on the same path and this lock
// take turns. A compile that gives the lock back removes the file; one that
// dies leaves it with its contents, and the next compile that gets the lock
// knows that it took over a dead compile's (TakenOver) and clears up after
// it. A lock file without contents (a compile killed in the moment between
// making it and writing it) is taken as it is.
//
// Window-free: QtCore only.
#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>
#include <sys/types.h>

namespace vantrel {

struct BuildLockTry;

// The lock, held; destroying it gives it back.
class BuildLock {
public:
    ~BuildLock();
    BuildLock(const BuildLock&) = delete;
    BuildLock& operator=(const BuildLock&) = delete;

    // The lock file was left by a compile that never gave the lock back (it
    // died, or was stopped and its processes outlived it).
    bool TakenOver() const { return takenOver_; }
    // When that compile took the lock (its file's last change): whatever it
    // made is as new or newer.
    QDateTime TakenOverSince() const { return since_; }
    // The open lock file, close-on-exec: a compile passes it on to the
    // processes it starts (platform::ProcessRequest::inherit).
    int Descriptor() const { return fd_; }
    // Lets go, for a compile whose processes may still run: when none of
    // them holds the lock within `grace` (they were told to stop and are
    // ending), the lock is given back as the destructor gives it; otherwise
    // the file stays, the lock stays held by them, and the next compile
    // takes it over once they have ended.
    void Abandon(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

private:
    friend BuildLockTry TryBuildLock(const QString& path);
    BuildLock() = default;
    QByteArray path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool takenOver_ = false;
    QDateTime since_;
};

// One try at the lock on `path`, without waiting.
struct BuildLockTry {
    std::unique_ptr<BuildLock> lock;                       // set: the lock is ours until it is destroyed
    QString error;                                         // set: the lock cannot be made at all (why)
    bool Busy() const { return !lock && error.isEmpty(); } // another compile holds it
};
// A symbolic link planted at `path` is removed (the link, never what it
// points to) and the lock made in its place; anything else there that is
// not a file is an error.
BuildLockTry TryBuildLock(const QString& path);

} // namespace vantrel
