// The About box: its layout and keys, GetKeyValue over the registry, and the
// ways System Info... ends, with launches recorded instead of run.
#include "TestSupport.h"

#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "testsupport/PrivateRegistry.h"
#include "ui/twips.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>
#include <cstdlib>
#include <memory>

using namespace platform;

namespace {

// Registry key whose PATH value GetKeyValue reads in these tests; systemInfoOutcomes sets it to
// give a registered tool path.
const char* const kMsinfo = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
// Registry key whose MSINFO value names a folder that is searched for MSINFO32.EXE when no
// registered path works.
const char* const kLocation = "SOFTWARE\\Microsoft\\Shared Tools Location";

// Creates `key` under HKEY_LOCAL_MACHINE, which init points at a private registry, and writes one
// value of `type` with `data` as its raw bytes. A failed QCOMPARE returns from this helper only:
// the slot is marked failed but the caller keeps running.
void SetValue(const char* key, const char* name, DWORD type, const QByteArray& data) {
    HKEY h = nullptr;
    QCOMPARE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
             ERROR_SUCCESS);
    QCOMPARE(RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size())),
             ERROR_SUCCESS);
    RegCloseKey(h);
}

// The four bytes of `v` in host order, so Dword(-2) stores the bit pattern 0xFFFFFFFE, which
// getKeyValue expects back as "-2".
QByteArray Dword(int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), sizeof v); }

} // namespace

// Each slot gets a new program folder, registry, PATH, message-box recorder and main window from
// init, and loses them in cleanup.
class AboutBox : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<testsupport::PrivateRegistry> registry;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<frmMain> main;
    // PATH as it was before init; cleanup puts it back.
    QByteArray oldPath;

private slots:
    // PATH is set to an empty bin folder under the test root, so a system information tool is
    // found only if a slot writes one there.
    void init() {
        root = std::make_unique<TestRoot>();
        // A registry of our own, and a PATH with no system information tool.
        registry = std::make_unique<testsupport::PrivateRegistry>();
        oldPath = qgetenv("PATH");
        QDir(root->dir.path()).mkdir("bin");
        qputenv("PATH", QFile::encodeName(root->dir.filePath("bin")));
        boxes = std::make_unique<MessageBoxRecorder>();
        main = std::make_unique<frmMain>();
        main->resize(900, 700);
        main->show();
    }
    // Tears down in the reverse order of init, so the main window and its forms go before the
    // recorder, and PATH is restored before the registry and folder are removed.
    void cleanup() {
        main.reset();
        boxes.reset();
        qputenv("PATH", oldPath);
        registry.reset();
        root.reset();
    }

    void showsTitleVersionAndDescriptionCentred() {
        main->mnuHelpAbout->trigger();
        auto* about = modGloabals::LoadedForm<frmAbout>();
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QString("About Corvane Level Editor"));
        QCOMPARE(about->lblTitle->text(), QString("Corvane Level Editor"));
        QCOMPARE(about->lblVersion->text(), QString("Version 2.0.0"));
        QCOMPARE(about->lblDescription->text(),
                 QString("Level Editor for corvane 1.4 for the TI-82, TI-83, TI-83plus, TI85, and TI-86."));
        QVERIFY(about->lblDisclaimer->text().startsWith("Warning: By using this program you agree"));
        QCOMPARE(about->cmdOK->text(), QString("OK"));
        QCOMPARE(about->cmdSysInfo->text(), QString("&System Info..."));
        // The OK button sits at its design position and size in twips, converted to pixels.
        QCOMPARE(about->cmdOK->geometry(),
                 QRect(twips::ToPixels(QPoint(4245, 2625)), twips::ToPixels(QSize(1260, 345))));
        QVERIFY(!about->picIcon->pixmap().isNull());
        // A fixed dialog border, centred 500 twips above the middle.
        QCOMPARE(about->SubWindow()->minimumSize(), about->SubWindow()->maximumSize());
        // Expected position in twips: half the main frame minus half the form, 500 higher. With a
        // 13500 by 9000 frame and a 6000 by 4000 form that is (3750, 2500).
        const QSize mainTw = twips::FromPixels(main->frameGeometry().size());
        const QSize formTw = about->OuterSizeTwips();
        QCOMPARE(about->SubWindow()->pos(),
                 twips::ToPixels(QPoint(qRound(mainTw.width() / 2.0 - formTw.width() / 2.0),
                                        qRound(mainTw.height() / 2.0 - formTw.height() / 2.0 - 500))));
        // A second menu click must not load another About form.
        main->mnuHelpAbout->trigger(); // already open: only comes to the front
        QCOMPARE(modGloabals::LoadedForm<frmAbout>(), about);
    }

    void followsALargerDesktopFontWithoutCutting_data() {
        QTest::addColumn<double>("times");
        QTest::newRow("the usual font") << 1.0;
        QTest::newRow("1.5 times") << 1.5;
        QTest::newRow("twice") << 2.0;
    }
    // The application font is raised only while the form loads and is then restored, so only the
    // About box sees the larger size; its own font is expected to be 8 points times the factor.
    void followsALargerDesktopFontWithoutCutting() {
        QFETCH(double, times);
        const QFont usual = QApplication::font();
        QFont larger = usual;
        larger.setPointSizeF(usual.pointSizeF() * times);
        QApplication::setFont(larger);
        main->mnuHelpAbout->trigger();
        auto* about = modGloabals::LoadedForm<frmAbout>();
        QApplication::setFont(usual);
        QVERIFY(about);
        QCOMPARE(about->font().pointSizeF(), 8.0 * times);
        // Every text whole in its control, every control inside the box, and
        // the buttons apart.
        for (QLabel* label : {about->lblTitle, about->lblVersion, about->lblDescription, about->lblDisclaimer}) {
            // The label's width is fixed and the height left at 10000, so this measures how tall
            // the wrapped text needs to be.
            const QRect needed = QFontMetrics(label->font())
                                     .boundingRect(QRect(QPoint(), QSize(label->width(), 10000)),
                                                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(QString("%1 needs %2x%3 in %4x%5")
                                    .arg(label->text())
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(label->width())
                                    .arg(label->height())));
        }
        for (QPushButton* button : {about->cmdOK, about->cmdSysInfo}) {
            // The '&' mnemonic marker is not drawn, so it is removed before measuring; 8 pixels
            // are left for the button's margins.
            const int text = QFontMetrics(button->font()).horizontalAdvance(button->text().remove('&'));
            QVERIFY2(text + 8 <= button->width(), qPrintable(button->text()));
            QVERIFY(about->rect().contains(button->geometry()));
        }
        QVERIFY(!about->cmdOK->geometry().intersects(about->cmdSysInfo->geometry()));
        QVERIFY(about->rect().contains(about->lblDisclaimer->geometry()));
        // Only at the usual font size is the OK button expected at its design geometry; at larger
        // sizes only the fit checks apply.
        if (times == 1.0)
            QCOMPARE(about->cmdOK->geometry(),
                     QRect(twips::ToPixels(QPoint(4245, 2625)), twips::ToPixels(QSize(1260, 345))));
    }

    void okEnterAndEscClose_data() {
        // 0 is not a key code here: it means clicking OK.
        QTest::addColumn<int>("key"); // 0: click OK
        QTest::newRow("OK") << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void okEnterAndEscClose() {
        QFETCH(int, key);
        main->mnuHelpAbout->trigger();
        auto* about = modGloabals::LoadedForm<frmAbout>();
        if (key == 0)
            about->cmdOK->click();
        else
            QTest::keyClick(about->lblDescription, Qt::Key(key)); // the key travels up to the box
        // Closing may finish only after later events, so this polls for up to a minute until no
        // About form is loaded.
        QTRY_VERIFY_WITH_TIMEOUT(!modGloabals::LoadedForm<frmAbout>(), 60000);
    }

    void getKeyValue_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        // Nine bytes: the path plus its terminating NUL, which must not appear in the result.
        QTest::newRow("string with its NUL") << int(REG_SZ) << QByteArray("C:\\x.exe", 9) << true << "C:\\x.exe";
        QTest::newRow("string without a NUL") << int(REG_SZ) << QByteArray("C:\\x.exe") << true << "C:\\x.exe";
        QTest::newRow("empty string") << int(REG_SZ) << QByteArray() << true << "";
        QTest::newRow("REG_DWORD, signed") << int(REG_DWORD) << Dword(-2) << true << "-2";
        QTest::newRow("REG_DWORD") << int(REG_DWORD) << Dword(1024) << true << "1024";
        // A type that is neither string nor DWORD still counts as found, but the result keeps
        // whatever the caller passed in.
        QTest::newRow("other type keeps the text") << int(REG_BINARY) << QByteArray("\x01\x02", 2) << true << "before";
        // One byte over 1024 makes the read fail, and the result is cleared.
        QTest::newRow("over 1024 bytes") << int(REG_SZ) << QByteArray(1025, 'a') << false << "";
    }
    void getKeyValue() {
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(bool, found);
        QFETCH(QString, value);
        // The value is written as "PATH" and looked up as "path", because registry value names
        // match regardless of case.
        SetValue(kMsinfo, "PATH", DWORD(type), data);
        QString result = "before";
        QCOMPARE(frmAbout::GetKeyValue(HKEY_LOCAL_MACHINE, kMsinfo, "path", result), found);
        QCOMPARE(result, value);
    }

    // The result is cleared both when the key is missing and when the key exists without the named
    // value.
    void getKeyValueWithoutKeyOrValue() {
        QString result = "before";
        QVERIFY(!frmAbout::GetKeyValue(HKEY_LOCAL_MACHINE, kMsinfo, "PATH", result));
        QCOMPARE(result, QString());
        SetValue(kMsinfo, "Other", REG_SZ, "x");
        result = "before";
        QVERIFY(!frmAbout::GetKeyValue(HKEY_LOCAL_MACHINE, kMsinfo, "PATH", result));
        QCOMPARE(result, QString());
    }

    // "@" stands for the test's tools folder; a started value beginning with "bin/" is relative to
    // the test root.
    void systemInfoOutcomes_data() {
        QTest::addColumn<QString>("pathValue");     // MSINFO\PATH, "" for none
        QTest::addColumn<QString>("locationValue"); // Shared Tools Location\MSINFO, "" for none
        QTest::addColumn<bool>("exeThere");         // MSINFO32.EXE in that folder
        QTest::addColumn<bool>("toolOnPath");       // a known tool on the PATH
        QTest::addColumn<QString>("started");       // "" when the message shows
        // The registered path is launched even though no such file exists, and it wins over a tool
        // on the PATH.
        QTest::newRow("registered path, started unchecked") << "C:\\Program Files\\msinfo32.exe"
                                                            << "" << false << true << "C:\\Program Files\\msinfo32.exe";
        QTest::newRow("tools location with the program") << ""
                                                         << "@" << true << false << "@/MSINFO32.EXE";
        // A tools location whose folder lacks MSINFO32.EXE, with no other source, leads to the
        // message.
        QTest::newRow("tools location without it") << ""
                                                   << "@" << false << false << "";
        QTest::newRow("a tool on the PATH") << ""
                                            << "" << false << true << "bin/hardinfo";
        QTest::newRow("nothing anywhere") << ""
                                          << "" << false << false << "";
    }
    void systemInfoOutcomes() {
        QFETCH(QString, pathValue);
        QFETCH(QString, locationValue);
        QFETCH(bool, exeThere);
        QFETCH(bool, toolOnPath);
        QFETCH(QString, started);
        const QString tools = root->dir.filePath("tools");
        QDir().mkpath(tools);
        locationValue.replace("@", tools);
        started.replace("@", tools);
        // Turns the relative "bin/hardinfo" into the full path of the script written below.
        if (started.startsWith("bin/")) started = root->dir.filePath(started);
        // The registry strings are stored with a terminating NUL, as REG_SZ data normally is.
        if (!pathValue.isEmpty()) SetValue(kMsinfo, "PATH", REG_SZ, pathValue.toLatin1() + '\0');
        if (!locationValue.isEmpty()) SetValue(kLocation, "MSINFO", REG_SZ, locationValue.toLatin1() + '\0');
        if (exeThere) WriteFile(tools + "/MSINFO32.EXE", "");
        if (toolOnPath) {
            // Owner read and execute permission makes the script count as a runnable tool on the
            // PATH.
            WriteFile(root->dir.filePath("bin/hardinfo"), "#!/bin/sh\n");
            QFile::setPermissions(root->dir.filePath("bin/hardinfo"), QFile::ReadOwner | QFile::ExeOwner);
        }

        // Launches are recorded while this lives, so no real program starts.
        ProcessRecorder launches; // records, runs nothing
        main->mnuHelpAbout->trigger();
        auto* about = modGloabals::LoadedForm<frmAbout>();
        about->cmdSysInfo->click();
        // An empty `started` means no launch and exactly one message box; otherwise exactly one
        // launch and no box.
        if (started.isEmpty()) {
            QVERIFY(launches.Started().empty());
            QCOMPARE(boxes->Boxes().size(), size_t(1));
            QCOMPARE(boxes->Boxes()[0].text, std::string("System Information Is Unavailable At This Time"));
            QCOMPARE(boxes->Boxes()[0].title, std::string("Corvane Level Editor"));
            QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::None);
            QCOMPARE(boxes->Boxes()[0].buttons, MsgButtons::OK);
        } else {
            QVERIFY(boxes->Boxes().empty());
            QCOMPARE(launches.Started().size(), size_t(1));
            QCOMPARE(QString::fromStdString(launches.Started()[0].program), started);
            QVERIFY(launches.Started()[0].arguments.empty());
            QCOMPARE(launches.Started()[0].style, WindowStyle::NormalFocus);
        }
        // Either outcome leaves the About box open.
        QVERIFY(modGloabals::LoadedForm<frmAbout>()); // the box stays open
    }

    // StartSysInfo is called directly with a registered path to a file that does not exist; the
    // failed launch must end in the same message.
    void aToolThatCannotStartEndsInTheMessage() {
        SetValue(kMsinfo, "PATH", REG_SZ, QFile::encodeName(root->dir.filePath("no-such-tool")) + '\0');
        main->mnuHelpAbout->trigger();
        modGloabals::LoadedForm<frmAbout>()->StartSysInfo();
        QCOMPARE(boxes->Boxes().size(), size_t(1));
        QCOMPARE(boxes->Boxes()[0].text, std::string("System Information Is Unavailable At This Time"));
    }
};

// Builds a QApplication, since the forms need widgets, and runs each private slot between init and
// cleanup.
QTEST_MAIN(AboutBox)
#include "about_box_test.moc"
