#pragma once
// InputFiles: the one way the editor reads a file it was given whole: a
// level set (the text window, --levels, --apply, --check), an edit list
// (--apply), the wizard's answers (--create), a compiled program before it
// is sent. Only a regular file is read, and only up to a limit: a pipe
// (FIFO), a device (/dev/zero, /dev/stdin), a socket or a folder is refused
// without being opened, so nothing waits on it, and a file larger than the
// limit is refused by its size (a file that grows while it is read, at the
// limit and one byte). Window-free.
#include "platform/files.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace vantrel {

// The limits. The largest level set the build kit compiles is about 620 KB;
// an edit list changing each of the most levels a set can hold (32767) once
// takes about 3 MB; the wizard's answers are a few hundred bytes.
inline constexpr qint64 kMaxLevelSetBytes = 32 * 1024 * 1024;
inline constexpr qint64 kMaxEditListBytes = 16 * 1024 * 1024;
inline constexpr qint64 kMaxAnswersBytes = 1024 * 1024;

struct InputFile {
    enum class Failure { None, Missing, NotAFile, Unreadable, TooLarge, Cancelled };
    QByteArray bytes;
    platform::FileStamp stamp; // of the file read
    Failure failure = Failure::None;
    platform::FileKind kind = platform::FileKind::Missing; // what the path names
    int error = 0;                                         // the system's error number (Missing, Unreadable)
    qint64 size = 0;                                       // TooLarge: the size found
    qint64 limit = 0;                                      // the limit it was read with

    bool Ok() const { return failure == Failure::None; }
    // Why it was not read, as a command says it after "cannot read FILE: ":
    // "no such file", "it is not a file", "it is larger than a level set
    // can be (32 MB)" (`what`: "a level set"), or the system's reason
    // ("Permission denied").
    QString Reason(const QString& what) const;
};

// Told how far a read has come, `done` of `total` bytes; false cancels it.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads the regular file at `path` (following symbolic links), of at most
// `limit` bytes, in blocks of a megabyte.
InputFile ReadInputFile(const QString& path, qint64 limit, const ReadProgress& progress = {});

// The limit in megabytes, as the messages say it ("32 MB").
QString MegaBytesText(qint64 bytes);

} // namespace vantrel
