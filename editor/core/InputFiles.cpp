/*
 * Reads a whole regular file into memory under a byte limit, and puts a failure into words.
 * ReadInputFile opens the path through the platform layer only if it names a regular file, and
 * sorts a refusal into Missing, Unreadable or NotAFile. It then checks the size and reads in
 * megabyte blocks, reporting progress. Any failure leaves the bytes empty. InputFile::Reason gives
 * the text printed after "cannot read FILE: ".
 */
#include "core/InputFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vantrel {

// Whole megabytes, rounded down: 32 * 1024 * 1024 bytes gives "32 MB", and 1.5 MB gives "1 MB".
QString MegaBytesText(qint64 bytes) { return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024)); }

QString InputFile::Reason(const QString& what) const {
    switch (failure) {
    case Failure::None: return {};
    case Failure::Missing: return QStringLiteral("no such file");
    case Failure::NotAFile: return QStringLiteral("it is not a file");
    case Failure::TooLarge: return QStringLiteral("it is larger than %1 can be (%2)").arg(what, MegaBytesText(limit));
    case Failure::Cancelled: return QStringLiteral("reading was cancelled");
    case Failure::Unreadable: break;
    }
    // Unreadable takes the system's text for the saved error number.
    return QString::fromLocal8Bit(std::strerror(error));
}

InputFile ReadInputFile(const QString& path, qint64 limit, const ReadProgress& progress) {
    InputFile out;
    out.limit = limit;
    const platform::OpenedFile file = platform::OpenRegularFile(QFile::encodeName(path).toStdString());
    out.kind = file.kind;
    if (file.fd < 0) {
        out.error = file.error;
        if (file.kind == platform::FileKind::Missing)
            out.failure = InputFile::Failure::Missing;
        else if (file.kind == platform::FileKind::Unreachable || file.kind == platform::FileKind::Regular)
            out.failure = InputFile::Failure::Unreadable;
        else
            out.failure = InputFile::Failure::NotAFile;
        return out;
    }
    const qint64 size = qint64(file.stamp.size);
    // This size comes from the stamp taken at open, so an oversized file is refused without
    // reading a byte.
    if (size > limit) {
        ::close(file.fd);
        out.failure = InputFile::Failure::TooLarge;
        out.size = size;
        return out;
    }
    out.stamp = file.stamp;
    out.bytes.resize(size);
    constexpr qint64 kBlock = 1024 * 1024;
    qint64 done = 0;
    for (;;) {
        // A file that grows while it is read is read up to the limit and one byte.
        if (done == out.bytes.size()) out.bytes.resize(std::min<qint64>(done + kBlock, limit + 1));
        // The buffer could not grow, so limit + 1 bytes are in and reading stops.
        if (done == out.bytes.size()) break;
        const ssize_t n =
            ::read(file.fd, out.bytes.data() + done, size_t(std::min<qint64>(kBlock, out.bytes.size() - done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.failure = InputFile::Failure::Unreadable;
            out.error = errno;
            break;
        }
        if (n == 0) break;
        done += n;
        // The total is never below done, as the file may be longer than its size at open.
        if (progress && !progress(done, std::max(done, size))) {
            out.failure = InputFile::Failure::Cancelled;
            break;
        }
    }
    ::close(file.fd);
    // The buffer is cut to what was read, so a file that shrank gives fewer bytes than its size at
    // open.
    out.bytes.resize(done);
    if (out.Ok() && done > limit) {
        out.failure = InputFile::Failure::TooLarge;
        out.size = done;
    }
    // No partial contents are returned on any failure.
    if (!out.Ok()) out.bytes = QByteArray();
    return out;
}

} // namespace vantrel
