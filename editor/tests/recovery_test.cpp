// Nothing of an author's work lost: the editor killed with SIGKILL in the
// middle of typing, and ended with SIGTERM, leaves its unsaved text in a
// recovery file that the next start offers; the real editor, told to end,
// closes through its normal close.
#include "TestSupport.h"

#include "app/frmMain.h"
#include "core/Recovery.h"
#include "levelset/DiskChangeBar.h"
#include "levelset/RecoveryOffer.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/ChoiceBox.h"

#include <QProcess>
#include <QTextDocument>
#include <QtTest>
#include <csignal>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }

} // namespace

class Recovery : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<QTemporaryDir> state;
    QByteArray oldState;

    QString LevelSet() const { return root->Build("ABC.crv"); }

    // The typist on the level set, until it has typed into its second burst.
    void StartTypist(QProcess& typist) {
        typist.setProcessChannelMode(QProcess::SeparateChannels);
        typist.start(QStringLiteral(TYPIST), {LevelSet(), modGloabals::AppPath()});
        QVERIFY2(typist.waitForStarted(60000), qPrintable(typist.errorString()));
        QByteArray out;
        QTRY_VERIFY2_WITH_TIMEOUT((out += typist.readAllStandardOutput()).contains("typing\n"),
                                  typist.readAllStandardError().constData(), 120000);
    }

private slots:
    void init() {
        root = std::make_unique<TestRoot>();
        state = std::make_unique<QTemporaryDir>();
        oldState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state->path()));
        WriteFile(LevelSet(), "    .db 1\r\n");
    }
    void cleanup() {
        qputenv("XDG_STATE_HOME", oldState);
        state.reset();
        root.reset();
    }

    void killedWhileTypingTheTextIsOfferedAtTheNextStart() {
        QCOMPARE(recovery::Folder(), state->path() + "/vantrel/recovery");
        QProcess typist;
        StartTypist(typist);
        // While it runs, its text is its own: nothing is offered.
        QVERIFY(recovery::Leftovers().empty());
        ::kill(pid_t(typist.processId()), SIGKILL);
        QVERIFY(typist.waitForFinished(60000));
        QCOMPARE(ReadFile(LevelSet()), QByteArray("    .db 1\r\n"));

        const std::vector<recovery::Recovered> left = recovery::Leftovers();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].file, LevelSet());
        QVERIFY2(left[0].text.startsWith("burst one     .db 1\n"), qPrintable(left[0].text));
        QVERIFY(left[0].written.secsTo(QDateTime::currentDateTimeUtc()) < 600);

        // The next start: offered with the file and its age, opened over
        // the file as it is on disk.
        platform::MessageBoxRecorder boxes;
        ChoiceRecorder choices;
        frmMain main;
        main.show();
        choices.Answer(0);
        OfferRecoveredTexts();
        QCOMPARE(choices.Requests().size(), size_t(1));
        const QString asked = choices.Requests()[0].text;
        QVERIFY2(asked.contains(LevelSet()) && asked.contains("seconds ago"), qPrintable(asked));
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        QVERIFY(window);
        QCOMPARE(window->rtfText->FileName(), LevelSet());
        QCOMPARE(window->rtfText->toPlainText(), left[0].text);
        QVERIFY(window->IsChanged());
        QVERIFY(!window->barDisk->isHidden());
        QVERIFY(window->barDisk->Text().startsWith("Recovered text of \"ABC.crv\""));
        window->Undo(); // the file as it is on disk
        QCOMPARE(window->rtfText->toPlainText(), QString("    .db 1\n"));
        window->Redo();
        QVERIFY(window->Save());
        QVERIFY(ReadFile(LevelSet()).startsWith("burst one     .db 1\r\n"));
        QVERIFY(recovery::Leftovers().empty());
        QVERIFY(boxes.Boxes().empty());
    }

    void endedBySignalTheTextIsKeptAndNothingAsked() {
        QProcess typist;
        StartTypist(typist);
        ::kill(pid_t(typist.processId()), SIGTERM);
        QVERIFY(typist.waitForFinished(60000));
        const QByteArray err = typist.readAllStandardError();
        // Its normal close, which asked nothing, and the signal's status.
        QCOMPARE(typist.exitStatus(), QProcess::NormalExit);
        QCOMPARE(typist.exitCode(), 128 + SIGTERM);
        QVERIFY2(!err.contains("Corvane Level Editor:"), err.constData());
        const std::vector<recovery::Recovered> left = recovery::Leftovers();
        QCOMPARE(left.size(), size_t(1));
        // Written as the signal came: the second burst too.
        QVERIFY2(left[0].text.contains("burst one b"), qPrintable(left[0].text));

        // Discarded, it is gone for good.
        ChoiceRecorder choices;
        choices.Answer(1);
        OfferRecoveredTexts();
        QVERIFY(recovery::Leftovers().empty());
        QCOMPARE(QDir(recovery::Folder()).entryList(QDir::Files).size(), 0);
    }

    // The editor itself: SIGTERM ends it through its normal close (its
    // layout is kept, its session ends cleanly), not at once.
    // Without a home folder (the user nobody, no HOME, no XDG_STATE_HOME)
    // there is no recovery folder: none is made up under "/", and a session
    // does not start.
    void withoutAHomeFolderThereIsNoRecoveryFolder() {
        if (::geteuid() != 0) QSKIP("switching to the user nobody needs root");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || QFileInfo(QString::fromLocal8Bit(nobody->pw_dir)).isDir())
            QSKIP("no user nobody without a home folder here");
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        const bool hadRoot = QFileInfo::exists("/.local");
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 10;
            if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0) {
                ::unsetenv("HOME");
                ::unsetenv("XDG_STATE_HOME");
                code = !recovery::Folder().isEmpty() ? 1 : !recovery::Session::Start().isEmpty() ? 0 : 2;
            }
            ::_exit(code);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(QFileInfo::exists("/.local"), hadRoot);
    }

    void theEditorClosesNormallyOnSIGTERM() {
        QTemporaryDir config;
        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_STATE_HOME", state->path());
        editor.setProcessEnvironment(env);
        editor.start(AppDir() + "/vantrel", {"--root", root->dir.path(), LevelSet()});
        QVERIFY(editor.waitForStarted(60000));
        const QString folder = state->path() + "/vantrel/recovery";
        QTRY_VERIFY2_WITH_TIMEOUT(!QDir(folder).entryList({"*.lock"}, QDir::Files).isEmpty(),
                                  editor.readAllStandardError().constData(), 120000);
        QTest::qWait(0);
        ::kill(pid_t(editor.processId()), SIGTERM);
        QVERIFY(editor.waitForFinished(60000));
        const QByteArray err = editor.readAllStandardError();
        QVERIFY2(editor.exitStatus() == QProcess::NormalExit && editor.exitCode() == 128 + SIGTERM, err.constData());
        QVERIFY2(QFile::exists(config.path() + "/vantrel/workbench.ini"), err.constData());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(Recovery)
#include "recovery_test.moc"
