// The level-set document without a window: load and save with their
// signals, and a save that is truthful and safe, whatever fails on the way:
// the old file is either replaced whole or left as it was, never written
// through a planted link, never left empty, and the reason is told.
#include "CoreTestSupport.h"

#include "levelset/LevelSetDocument.h"
#include "platform/faults.h"
#include "testsupport/SmallDisk.h"

#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using namespace vantrel;
using platform::faults::Op;
using testsupport::SmallDisk;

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
