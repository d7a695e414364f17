// The level-set document without a window: load and save with their
// signals, and a save that is truthful and safe, whatever fails on the way:
// the old file is either replaced whole or left as it was, never written
// through a planted link, never left empty, and the reason is told.
#include "TestSupport.h"

#include "platform/faults.h"
#include "shell/LevelSetDocument.h"

#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::faults::Op;

namespace {

// The files of a folder, hidden ones included: a failed save leaves no
// half-written file behind.
QStringList Files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void Type(LevelSetDocument& doc, const QString& text) {
    QTextCursor cursor(doc.TextDocument());
    cursor.insertText(text);
}

const std::pair<Op, const char*> kOps[] = {
    {Op::Open, "open"}, {Op::Write, "write"}, {Op::Flush, "flush"}, {Op::Rename, "rename"}, {Op::Close, "close"}};

} // namespace

class LevelSetDocumentTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString Path(const QString& name) const { return dir->filePath(name); }

private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        platform::faults::Reset();
        dir.reset();
    }

    void loadAndSaveTellThroughSignals() {
        LevelSetDocument doc;
        QSignalSpy names(&doc, &LevelSetDocument::FileNameChanged);
        QSignalSpy loaded(&doc, &LevelSetDocument::Loaded);
        QSignalSpy saved(&doc, &LevelSetDocument::Saved);
        QSignalSpy modified(&doc, &LevelSetDocument::ModifiedChanged);
        QCOMPARE(doc.FileName(), QString());
        QCOMPARE(doc.FileLineEnds().style, LineEnd::CrLf);

        WriteFile(Path("a.crv"), "a\nb\r\nc\n");
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        QCOMPARE(doc.FileName(), Path("a.crv"));
        QCOMPARE(doc.TextDocument()->toPlainText(), QString("a\nb\nc\n"));
        QVERIFY(!doc.IsModified());
        QVERIFY(!doc.TextDocument()->isUndoAvailable()); // a load cannot be undone
        QCOMPARE(doc.FileLineEnds().style, LineEnd::Lf);
        QVERIFY(doc.FileLineEnds().mixed);
        QCOMPARE(names.size(), 1);
        QCOMPARE(loaded.size(), 1);

        // Unchanged, a mixed file goes back as it was read.
        QCOMPARE(doc.Save(Path("copy.crv")), QString());
        QCOMPARE(ReadFile(Path("copy.crv")), QByteArray("a\nb\r\nc\n"));
        QCOMPARE(doc.FileName(), Path("copy.crv"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.last().first().toString(), Path("copy.crv"));
        QCOMPARE(names.size(), 2);

        Type(doc, "x");
        QVERIFY(doc.IsModified());
        QCOMPARE(modified.last().first().toBool(), true);
        QCOMPARE(doc.Save(Path("copy.crv")), QString());
        QCOMPARE(ReadFile(Path("copy.crv")), QByteArray("xa\nb\nc\n")); // changed: its most frequent line end
        QVERIFY(!doc.IsModified());
        QCOMPARE(modified.last().first().toBool(), false);
        QCOMPARE(names.size(), 2); // saved under the same name
        QCOMPARE(saved.size(), 2);
    }

    void aFailedLoadChangesNothing() {
        LevelSetDocument doc;
        WriteFile(Path("a.crv"), "kept\r\n");
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        Type(doc, "x");
        QSignalSpy names(&doc, &LevelSetDocument::FileNameChanged);
        QVERIFY(!doc.Load(Path("missing.crv")).isEmpty());
        QCOMPARE(doc.Load(dir->path()), QString("It is a folder, not a file."));
        QCOMPARE(doc.TextDocument()->toPlainText(), QString("xkept\n"));
        QCOMPARE(doc.FileName(), Path("a.crv"));
        QVERIFY(doc.IsModified());
        QCOMPARE(names.size(), 0);
    }

    // Only a regular file is opened, and none waits: a pipe with no writer
    // held the open for good, a device was read for ever.
    void onlyRegularFilesAreOpened() {
        const QString fifo = Path("pipe.crv"), socket = Path("socket.crv");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(socket).constData());
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const struct {
            QString path;
            QString says;
        } cases[] = {
            {fifo, "It is a pipe (FIFO), not a regular file: only regular files are opened as level sets."},
            {QStringLiteral("/dev/null"),
             "It is a device, not a regular file: only regular files are opened as "
             "level sets."},
            {socket, "It is a socket, not a regular file: only regular files are opened as level sets."},
            {dir->path(), "It is a folder, not a file."},
            {Path("missing.crv"), "No such file or directory."},
        };
        LevelSetDocument doc;
        WriteFile(Path("a.crv"), "kept\r\n");
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        for (const auto& c : cases) {
            QCOMPARE(doc.Load(c.path), c.says);
            QCOMPARE(doc.FileName(), Path("a.crv"));
            QCOMPARE(doc.TextDocument()->toPlainText(), QString("kept\n"));
        }
        ::close(s);
    }

    // Larger than the limit (a sparse file: nothing is read), refused with
    // the reason; a file of the limit is no level set the kit compiles, but
    // it opens.
    void aFileOverTheLimitIsRefused() {
        QFile big(Path("big.crv"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(LevelSetDocument::kMaxFileSize + 1));
        big.close();
        LevelSetDocument doc;
        QCOMPARE(doc.Load(Path("big.crv")), QString("It is 32.0 MB long; level sets of up to 32 MB are opened (the "
                                                    "largest level set the build kit compiles is under 1 MB)."));
        QCOMPARE(doc.FileName(), QString());
    }

    // A load with progress may be cancelled at any step, reading or filling
    // in the text: the document is then as it was, text, file and change mark.
    void aCancelledLoadKeepsTheDocumentAsItWas() {
        QByteArray bytes;
        while (bytes.size() < 3 * 1024 * 1024) bytes += "    .db    10,4,3\r\n";
        WriteFile(Path("large.crv"), bytes);
        LevelSetDocument doc;
        WriteFile(Path("a.crv"), "kept\r\n");
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        Type(doc, "x");
        QList<qint64> steps;
        QCOMPARE(doc.Load(Path("large.crv"),
                          [&](qint64 done, qint64 total) {
                              steps << done;
                              return done <= total;
                          }),
                 QString());
        QVERIFY2(steps.size() > 4 && steps.last() == 1000, qPrintable(QString::number(steps.size())));
        QCOMPARE(doc.TextDocument()->blockCount(), bytes.count('\n') + 1);
        for (int cancelAt = 1; cancelAt <= int(steps.size()) - 1; ++cancelAt) {
            QCOMPARE(doc.Load(Path("a.crv")), QString());
            Type(doc, "x");
            int calls = 0;
            QCOMPARE(doc.Load(Path("large.crv"), [&](qint64, qint64) { return ++calls < cancelAt; }),
                     LevelSetDocument::Cancelled());
            QCOMPARE(doc.TextDocument()->toPlainText(), QString("xkept\n"));
            QCOMPARE(doc.FileName(), Path("a.crv"));
            QVERIFY(doc.IsModified());
        }
    }

    // Two editors on one file, and any other writer: each document knows
    // the file as it loaded or saved it and notices another's change (a
    // change of size, time or content, a file replaced or removed); a file
    // touched or written again with the same bytes is no change.
    void anotherWritersChangeIsNoticed() {
        WriteFile(Path("a.crv"), "one\r\n");
        LevelSetDocument a, b;
        QCOMPARE(a.Load(Path("a.crv")), QString());
        QCOMPARE(b.Load(Path("a.crv")), QString());
        QSignalSpy told(&b, &LevelSetDocument::ChangedOnDisk);
        using State = LevelSetDocument::DiskState;
        QCOMPARE(b.CheckDisk(), State::Same);

        Type(a, "A");
        QCOMPARE(a.Save(Path("a.crv")), QString());
        QCOMPARE(a.CheckDisk(), State::Same); // its own save
        QCOMPARE(b.CheckDisk(), State::Changed);
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 60000);
        QCOMPARE(told.last().first().value<State>(), State::Changed);
        QCOMPARE(b.DiskText(nullptr), QString("Aone\n"));

        // Keep mine: the change is seen, the text counts as changed.
        b.KeepTextOverDiskChange();
        QVERIFY(b.IsModified());
        QCOMPARE(b.CheckDisk(), State::Same);

        // Written again with the same bytes, and touched: no change.
        WriteFile(Path("a.crv"), "Aone\r\n");
        QFile touched(Path("a.crv"));
        QVERIFY(touched.open(QIODevice::ReadWrite) &&
                touched.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        touched.close();
        QCOMPARE(b.CheckDisk(), State::Same);

        // Appended to in place by another program.
        QFile append(Path("a.crv"));
        QVERIFY(append.open(QIODevice::Append));
        append.write("two\r\n");
        append.close();
        QCOMPARE(b.CheckDisk(), State::Changed);
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 2, 60000);

        QVERIFY(QFile::remove(Path("a.crv")));
        QCOMPARE(b.CheckDisk(), State::Removed);
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 3, 60000);
        QCOMPARE(told.last().first().value<State>(), State::Removed);
    }

    // The author's own link: saved to the file it names, by a new file put
    // in that file's place; the link stays. A link planted since is replaced.
    void savingThroughTheAuthorsOwnLink() {
        QVERIFY(QDir().mkpath(Path("project")) && QDir().mkpath(Path("levels")));
        WriteFile(Path("project/real.crv"), "old\r\n");
        QVERIFY(QFile::link(Path("project/real.crv"), Path("levels/current.crv")));
        LevelSetDocument doc;
        QCOMPARE(doc.Load(Path("levels/current.crv")), QString());
        QCOMPARE(doc.SaveTarget(), QFileInfo(Path("project/real.crv")).canonicalFilePath());
        Type(doc, "new ");
        QCOMPARE(doc.Save(Path("levels/current.crv")), QString());
        QVERIFY(QFileInfo(Path("levels/current.crv")).isSymLink());
        QCOMPARE(ReadFile(Path("project/real.crv")), QByteArray("new old\r\n"));
        QCOMPARE(Files(Path("project")), QStringList{"real.crv"});
        QCOMPARE(doc.FileName(), Path("levels/current.crv"));
        QCOMPARE(doc.CheckDisk(), LevelSetDocument::DiskState::Same);

        // Pointed elsewhere by someone else: no longer the author's link.
        WriteFile(Path("victim.txt"), "precious");
        QVERIFY(QFile::remove(Path("levels/current.crv")));
        QVERIFY(QFile::link(Path("victim.txt"), Path("levels/current.crv")));
        QCOMPARE(doc.SaveTarget(), Path("levels/current.crv"));
        QCOMPARE(doc.Save(Path("levels/current.crv")), QString());
        QVERIFY(!QFileInfo(Path("levels/current.crv")).isSymLink());
        QCOMPARE(ReadFile(Path("victim.txt")), QByteArray("precious"));
        QCOMPARE(ReadFile(Path("project/real.crv")), QByteArray("new old\r\n"));
    }

    // A save keeps the file's owner and group where the process may (as
    // root here: the file of another user stays theirs).
    void aSaveKeepsTheOwnerAndGroup() {
        if (::geteuid() != 0) QSKIP("giving a file to another user needs root");
        WriteFile(Path("a.crv"), "old\r\n");
        QCOMPARE(::chown(QFile::encodeName(Path("a.crv")).constData(), 65534, 65534), 0);
        LevelSetDocument doc;
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        QVERIFY(platform::CanKeepOwner(QFile::encodeName(Path("a.crv")).toStdString()));
        Type(doc, "x");
        QCOMPARE(doc.Save(Path("a.crv")), QString());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(Path("a.crv")).constData(), &st), 0);
        QCOMPARE(int(st.st_uid), 65534);
        QCOMPARE(int(st.st_gid), 65534);
        QCOMPARE(ReadFile(Path("a.crv")), QByteArray("xold\r\n"));
    }

    void aCharacterBeyondSingleBytesIsNamed() {
        LevelSetDocument doc;
        WriteFile(Path("a.crv"), "ab\r\ncd\r\n");
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        QTextCursor cursor(doc.TextDocument());
        cursor.movePosition(QTextCursor::NextBlock);
        cursor.insertText(QString::fromUtf8("\u20AC"));
        QCOMPARE(doc.Save(Path("a.crv")),
                 QString::fromUtf8("The character \"\u20AC\" on line 2 cannot be stored: a level set holds single-byte "
                                   "text only."));
        QCOMPARE(ReadFile(Path("a.crv")), QByteArray("ab\r\ncd\r\n"));
        QVERIFY(doc.IsModified());
    }

    void aLinkAtTheFileIsReplacedNeverWrittenThrough() {
        // Someone plants a link where the level set is saved.
        const QString victim = Path("elsewhere.txt");
        WriteFile(victim, "precious");
        QVERIFY(QFile::link(victim, Path("a.crv")));
        LevelSetDocument doc;
        Type(doc, "level");
        QCOMPARE(doc.Save(Path("a.crv")), QString());
        QVERIFY(!QFileInfo(Path("a.crv")).isSymLink());
        QCOMPARE(ReadFile(Path("a.crv")), QByteArray("level"));
        QCOMPARE(ReadFile(victim), QByteArray("precious"));
    }

    void theReplacedFileKeepsItsPermissions() {
        WriteFile(Path("a.crv"), "old\r\n");
        QVERIFY(QFile::setPermissions(Path("a.crv"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        LevelSetDocument doc;
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        Type(doc, "x");
        QCOMPARE(doc.Save(Path("a.crv")), QString());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(Path("a.crv")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // Every file operation of a save fails in turn, as on a full disk or a
    // failing one: each save either tells why and leaves the old file as it
    // was (and nothing else), or is whole.
    void aSaveFailingAtAnyFileOperationLosesNothing_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("says");
        QTest::newRow("full disk") << ENOSPC << "Disk full.";
        QTest::newRow("I/O error") << EIO << "Device I/O error.";
        QTest::newRow("refused") << EACCES << "Permission denied.";
    }
    void aSaveFailingAtAnyFileOperationLosesNothing() {
        QFETCH(int, error);
        QFETCH(QString, says);
        const QByteArray old = "old level set\r\n";
        WriteFile(Path("a.crv"), old);
        LevelSetDocument doc;
        QCOMPARE(doc.Load(Path("a.crv")), QString());
        // Large enough to be written in several blocks.
        Type(doc, QString(200 * 1024, QLatin1Char('x')));

        platform::faults::Scope faults;
        QCOMPARE(doc.Save(Path("a.crv")), QString()); // a clean save counts the operations
        WriteFile(Path("a.crv"), old);
        Type(doc, "y");
        std::map<Op, long> counts;
        for (const auto& [op, name] : kOps) counts[op] = platform::faults::Count(op);
        QCOMPARE(counts[Op::Open], 1L);
        QVERIFY(counts[Op::Write] > 1);
        QCOMPARE(counts[Op::Rename], 1L);

        long runs = 0;
        QByteArray tried;
        for (const auto& [op, name] : kOps)
            tried += QByteArray(tried.isEmpty() ? "" : ", ") + name + " 1-" + QByteArray::number(qlonglong(counts[op]));
        for (const auto& [op, name] : kOps) {
            for (long n = 1; n <= counts[op]; ++n) {
                ++runs;
                const QByteArray step = QByteArray(name) + " #" + QByteArray::number(n);
                platform::faults::Reset();
                platform::faults::FailAt(op, n, error);
                const QString why = doc.Save(Path("a.crv"));
                QVERIFY2(platform::faults::Fired() == 1, step);
                QVERIFY2(why == says, step + ": " + why.toUtf8());
                QVERIFY2(ReadFile(Path("a.crv")) == old, step);
                QVERIFY2(Files(dir->path()) == QStringList{"a.crv"},
                         step + ": " + Files(dir->path()).join(' ').toUtf8());
                QVERIFY2(doc.IsModified() && doc.FileName() == Path("a.crv"), step);
            }
        }
        // What the loop did, to compare runs by.
        std::printf(
            "[ fault loops ] level-set save (%s): N tried: %s; %ld runs, %ld faults injected, each said "
            "and kept the old file\n",
            QTest::currentDataTag(), tried.constData(), runs, runs);
        // Once the disk takes it, the same save is whole.
        platform::faults::Reset();
        QCOMPARE(doc.Save(Path("a.crv")), QString());
        QCOMPARE(ReadFile(Path("a.crv")).size(), qsizetype(200 * 1024 + 1 + old.size()));
        QVERIFY(!doc.IsModified());
    }

    void aFullDiskKeepsTheOldFileAndSaysSo() {
        SmallDisk disk(dir->filePath("disk").toStdString(), "64k");
        if (!disk.Mounted()) QSKIP(disk.WhyNot().c_str());
        const QString folder = QString::fromStdString(disk.Folder());
        const QString path = folder + "/a.crv";
        const QByteArray old = "old level set\r\n";
        WriteFile(path, old);
        LevelSetDocument doc;
        QCOMPARE(doc.Load(path), QString());
        Type(doc, QString(32 * 1024, QLatin1Char('x')));
        SmallDisk::FillFile((folder + "/filler").toStdString(), 8 * 1024); // room for less than the new text
        QCOMPARE(doc.Save(path), QString("Disk full."));
        QCOMPARE(ReadFile(path), old);
        QCOMPARE(Files(folder), QStringList({"a.crv", "filler"}));
        QVERIFY(doc.IsModified());

        QVERIFY(QFile::remove(folder + "/filler"));
        QCOMPARE(doc.Save(path), QString());
        QCOMPARE(ReadFile(path).size(), qsizetype(32 * 1024 + old.size()));
    }
};

QTEST_MAIN(LevelSetDocumentTest)
#include "level_set_document_test.moc"
