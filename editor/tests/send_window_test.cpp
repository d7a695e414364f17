// Build > Send to Calculator... and the compile window's Send button, as a
// level author meets them, against the fake calculator on libticables'
// virtual link: Ctrl+B, then Ctrl+Shift+B sends each model's program of a
// wizard-made level set byte for byte; the TI-82 and TI-85 are asked to
// receive first; a program of the same name is replaced only when the
// author agrees; Cancel in the middle stops the transfer; a program older
// than its level set is compiled first; a damaged program is refused and
// nothing sent; no cable changes nothing; the model
// is remembered; every control has a name and works from the keyboard.
#include "SendFixtures.h"
#include "TestSupport.h"
#include "testsupport/PrivateIpc.h"

#include "app/frmMain.h"
#include "compile/frmCompile.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/EditorColours.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchMenus.h"
#include "workbench/WorkbenchSettings.h"
#include "workbench/frmSend.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>
#include <memory>

namespace {

std::string g_ipcNote;
// Before any thread: this test and what it starts get a link of their own.
const bool g_privateIpc = testsupport::UsePrivateIpcNamespace(&g_ipcNote);

using platform::MsgAnswer;
using sendtest::AppDir;
using sendtest::FakeCalculator;

struct ModelRow {
    const char* key;
    const char* folder;
    const char* extension;
    const char* calculator;
    bool silent;
};
constexpr ModelRow kModels[] = {
    {"82", "82", ".82p", "TI-82", false},
    {"83", "83", ".83p", "TI-83", true},
    {"83p", "83 plus", ".8xp", "TI-83 Plus", true},
    {"85", "85", ".85s", "TI-85", false},
    {"86", "86", ".86p", "TI-86", true},
};

QStringList Snapshot(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        files << f.filePath() + " " + QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    files.sort();
    return files;
}

} // namespace

class SendWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    std::unique_ptr<frmMain> main;
    QString level;

    vantrel::Workbench* Bench() const { return main->workbench; }
    frmSend* Send() const { return modGloabals::LoadedForm<frmSend>(); }
    QString Program(const ModelRow& m, const QString& name = "ZIGZAG  ") const {
        return root->Build(QString(m.folder) + "/" + name + m.extension);
    }

    // The program folder with the build kit, and a wizard-made level set
    // open in the level-set window.
    void Prepare(const QString& name = "ZIGZAG", int levels = 5) {
        QVERIFY(QDir().mkpath(root->Build("Tools")));
        for (const char* f : {"Build", "Corvane.inc"})
            QVERIFY(QFile::copy(AppDir() + "/Build/Tools/" + f, root->Build(QString("Tools/") + f)));
        QVERIFY(QFile::copy(AppDir() + "/Build/Patterns.inc", root->Build("Patterns.inc")));
        level = sendtest::WizardLevelSet(modGloabals::AppPath(), name, levels);
        QVERIFY2(QFileInfo(level).isFile(), qPrintable(level));
        QVERIFY(main->OpenLevelSet(level));
    }

    // Ctrl+B in the text, until the compile window says how it went.
    void CompileWithCtrlB() {
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        QVERIFY(window);
        QTest::keyClick(window->rtfText, Qt::Key_B, Qt::ControlModifier);
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QTRY_VERIFY_WITH_TIMEOUT(!compile->IsCompiling(), 120000);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Finished"));
    }

    // Ctrl+Shift+B, then the model and the virtual link chosen.
    frmSend* OpenSendWindow(const ModelRow& m) {
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        if (!window) return nullptr;
        QTest::keyClick(window->rtfText, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        frmSend* send = Send();
        if (!send) return nullptr;
        send->cboModel->setCurrentIndex(send->cboModel->findData(QString(m.key)));
        send->cboCable->setCurrentIndex(send->cboCable->findData(QString("vti")));
        send->TimeoutTenths = 50; // a busy machine
        return send;
    }

    // Presses Send (and Continue, for a calculator that must be made to
    // receive) and waits for the end.
    bool SendAndWait(frmSend* send, bool continueToo) {
        const int before = send->SendsEnded();
        QTest::mouseClick(send->cmdSend, Qt::LeftButton);
        if (continueToo) {
            if (!QTest::qWaitFor([&] { return send->cmdSend->text() == "Con&tinue" || send->SendsEnded() > before; },
                                 60000))
                return false;
            if (send->SendsEnded() > before) return true;
            QTest::keyClick(send->cmdSend, Qt::Key_Return);
        }
        return QTest::qWaitFor([&] { return send->SendsEnded() > before; }, 120000);
    }

private slots:
    void initTestCase() {
        if (!g_privateIpc) qInfo("%s", g_ipcNote.c_str());
        QVERIFY2(QFile::exists(AppDir() + "/Build/Tools/Build"), "the build kit is not built");
        QVERIFY2(QFile::exists(AppDir() + "/libvantrel_link.so"), "the link library is not built");
    }
    void init() {
        root = std::make_unique<TestRoot>();
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        main = std::make_unique<frmMain>();
        main->resize(1200, 900);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup() {
        main.reset();
        vantrel::WorkbenchSettings::Enable(false);
        boxes.reset();
        config.reset();
        root.reset();
    }

    // Ctrl+B, then Ctrl+Shift+B for each model: the fake calculator holds
    // the program's variable byte for byte.
    void ctrlBThenCtrlShiftBSendsEachModel() {
        Prepare();
        CompileWithCtrlB();
        for (const ModelRow& m : kModels) {
            FakeCalculator calc;
            QVERIFY2(calc.Start(m.key), calc.Describe());
            frmSend* send = OpenSendWindow(m);
            QVERIFY(send);
            QCOMPARE(send->LevelSet(), level);
            QCOMPARE(send->lblInstructions->isVisible(), !m.silent);
            QVERIFY2(SendAndWait(send, !m.silent), qPrintable(send->txtStatus->toPlainText()));
            QVERIFY2(send->LastResult().Ok(), qPrintable(send->LastResult().Text() + calc.Describe()));
            const QString why = sendtest::NotReceived(calc.Record(), sendtest::ProgramVariable(Program(m)));
            QVERIFY2(why.isEmpty(), qPrintable(QString(m.calculator) + ": " + why));
            QCOMPARE(send->prgSend->value(), send->prgSend->maximum());
            QVERIFY(send->txtStatus->toPlainText().contains(QString("was sent to the %1").arg(m.calculator)));
            // Sent: said with an icon too, the text in its usual colour.
            QVERIFY(send->imgStatus->isVisible());
            QCOMPARE(send->imgStatus->accessibleName(), QString("Sent"));
            QCOMPARE(send->txtStatus->palette().color(QPalette::Text), send->palette().color(QPalette::Text));
        }
        QVERIFY(boxes->Boxes().empty());
    }

    // The compile window offers Send only after "Compile Finished", and it
    // opens the send window for the level set it compiled.
    void theCompileWindowsSendButton() {
        Prepare();
        frmCompile* compile = nullptr;
        // A level set that does not compile: no Send.
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        window->rtfText->moveCursor(QTextCursor::End);
        window->rtfText->insertPlainText("\n\t.db bogus_symbol\n");
        QTest::keyClick(window->rtfText, Qt::Key_B, Qt::ControlModifier);
        compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QTRY_VERIFY_WITH_TIMEOUT(!compile->IsCompiling(), 120000);
        QCOMPARE(compile->lblStatus->text(), QString("Compile Failed"));
        QVERIFY(compile->cmdSend->isHidden());
        // Fixed: Send appears, under the words that were always there.
        window->rtfText->undo();
        CompileWithCtrlB();
        QVERIFY(compile->cmdSend->isVisible());
        QCOMPARE(compile->cmdSend->text(), QString("Send to &Calculator..."));
        QVERIFY(!compile->cmdSend->geometry().intersects(
            compile->lblStatus->geometry().adjusted(0, 0, 0, -compile->lblStatus->height() / 2)));
        QVERIFY(compile->rect().contains(compile->cmdSend->geometry()));
        QTest::mouseClick(compile->cmdSend, Qt::LeftButton);
        QVERIFY(Send());
        QCOMPARE(Send()->LevelSet(), level);
        QCOMPARE(main->mdiArea->currentSubWindow(), Send()->SubWindow());
        // A compile that starts hides it again.
        QTest::keyClick(modGloabals::LoadedForm<frmLevelSet>()->rtfText, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(compile->cmdSend->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!compile->IsCompiling(), 120000);
    }

    // A silent calculator holding a program of the same name: the author is
    // asked; No sends nothing, Yes replaces it.
    void aProgramOfTheSameNameIsReplacedOnlyWhenAsked() {
        Prepare();
        const ModelRow& m = kModels[2];
        for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
            FakeCalculator calc;
            QVERIFY2(calc.Start(m.key, {"--has", "ZIGZAG:6:300"}), calc.Describe());
            frmSend* send = OpenSendWindow(m);
            QVERIFY(send);
            boxes->Clear();
            boxes->Answer(answer);
            QVERIFY(SendAndWait(send, false));
            QCOMPARE(boxes->Boxes().size(), size_t(1));
            const platform::MsgRequest& box = boxes->Boxes().front();
            QCOMPARE(box.title, std::string("Send to Calculator"));
            QCOMPARE(box.buttons, platform::MsgButtons::YesNo);
            QVERIFY2(QString::fromStdString(box.text).startsWith("A program named ZIGZAG is already on the TI-83 Plus. "
                                                                 "Replace it?"),
                     box.text.c_str());
            const QJsonObject record = calc.Record();
            if (answer == MsgAnswer::No) {
                QCOMPARE(send->LastResult().outcome, vantrel::link::Outcome::Cancelled);
                QCOMPARE(send->txtStatus->toPlainText(), QString("Nothing was sent: ZIGZAG on the TI-83 Plus stays as "
                                                                 "it was."));
                QVERIFY(!record.value("received").toBool());
            } else {
                QVERIFY(send->LastResult().Ok());
                QVERIFY(sendtest::NotReceived(record, sendtest::ProgramVariable(Program(m))).isEmpty());
            }
        }
    }

    // Cancel in the middle of the program's data: the fake calculator sees
    // the data end early, the window says "cancelled".
    void cancelInTheMiddle() {
        Prepare("BIG", 400);
        CompileWithCtrlB();
        const ModelRow& m = kModels[4];
        FakeCalculator calc;
        QVERIFY2(calc.Start(m.key, {"--stall-after", "600"}), calc.Describe());
        frmSend* send = OpenSendWindow(m);
        QVERIFY(send);
        send->TimeoutTenths = 300;
        QTest::mouseClick(send->cmdSend, Qt::LeftButton);
        QVERIFY2(QTest::qWaitFor([&] { return calc.Printed("stalled"); }, 60000),
                 calc.Describe() + send->txtStatus->toPlainText().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(send->prgSend->value() > 0, 60000);
        QVERIFY(send->cmdCancel->isEnabled());
        QVERIFY(!send->cmdSend->isEnabled());
        QTest::mouseClick(send->cmdCancel, Qt::LeftButton);
        calc.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!send->IsBusy(), 120000);
        QCOMPARE(send->LastResult().outcome, vantrel::link::Outcome::Cancelled);
        QVERIFY2(send->txtStatus->toPlainText().contains("cancelled"), qPrintable(send->txtStatus->toPlainText()));
        QVERIFY(send->prgSend->value() < send->prgSend->maximum());
        const QJsonObject record = calc.Record();
        QVERIFY2(record.value("end").toString().startsWith("incomplete: DATA ("), calc.Describe());
        QVERIFY(!record.value("received").toBool());
        QVERIFY(send->cmdSend->isEnabled());
    }

    // A TI-82 is asked to receive first; Cancel there sends nothing.
    void theTi82IsAskedToReceiveFirst() {
        Prepare();
        CompileWithCtrlB();
        const ModelRow& m = kModels[0];
        FakeCalculator calc;
        QVERIFY2(calc.Start(m.key), calc.Describe());
        frmSend* send = OpenSendWindow(m);
        QVERIFY(send);
        QVERIFY(send->lblInstructions->text().contains("press 2nd LINK, choose RECEIVE"));
        QTest::mouseClick(send->cmdSend, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(send->cmdSend->text(), QString("Con&tinue"), 60000);
        QVERIFY(send->txtStatus->toPlainText().contains("press 2nd LINK, choose RECEIVE"));
        QVERIFY(send->txtStatus->toPlainText().endsWith("Then press Continue."));
        QCOMPARE(send->cmdSend->accessibleName(), QString("Continue"));
        // Esc cancels at this step.
        QTest::keyClick(send, Qt::Key_Escape);
        QVERIFY(!send->IsBusy());
        QCOMPARE(send->LastResult().outcome, vantrel::link::Outcome::Cancelled);
        QCOMPARE(send->txtStatus->toPlainText(), QString("Sending was cancelled."));
        QCOMPARE(send->cmdSend->text(), QString("Sen&d"));
        QVERIFY(!calc.Record().value("received").toBool());
    }

    // Sent without Ctrl+B: the program is missing, or older than the level
    // set, so the compile window compiles it first.
    void compilesFirst() {
        Prepare();
        const ModelRow& m = kModels[1];
        QVERIFY(!QFile::exists(Program(m)));
        FakeCalculator calc;
        QVERIFY2(calc.Start(m.key), calc.Describe());
        frmSend* send = OpenSendWindow(m);
        QVERIFY(send);
        QVERIFY(send->lblProgram->text().contains("not compiled yet"));
        QVERIFY(SendAndWait(send, false));
        QVERIFY2(send->LastResult().Ok(), qPrintable(send->LastResult().Text()));
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QCOMPARE(compile->CompilesEnded(), 1);
        QVERIFY(sendtest::NotReceived(calc.Record(), sendtest::ProgramVariable(Program(m))).isEmpty());
        QVERIFY(send->lblProgram->text().contains("compiled "));
    }

    // A program cut short after its compile: the window says it cannot be
    // read and sends nothing (the link library once freed it twice, taking
    // the editor with it).
    void aDamagedProgramIsNotSent() {
        Prepare();
        CompileWithCtrlB();
        const ModelRow& m = kModels[2];
        QFile program(Program(m));
        QVERIFY(program.open(QIODevice::ReadWrite));
        QVERIFY(program.resize(program.size() - 2));
        program.close();
        FakeCalculator calc;
        QVERIFY2(calc.Start(m.key), calc.Describe());
        frmSend* send = OpenSendWindow(m);
        QVERIFY(send);
        QVERIFY(SendAndWait(send, false));
        QCOMPARE(send->LastResult().outcome, vantrel::link::Outcome::Failed);
        QCOMPARE(send->LastResult().Text(), QString("The program %1 cannot be read: it is cut short. Compile the "
                                                    "level set again, then send it.")
                                                .arg(Program(m)));
        QVERIFY2(send->txtStatus->toPlainText().contains("cannot be read: it is cut short"),
                 qPrintable(send->txtStatus->toPlainText()));
        QCOMPARE(calc.Record().value("end").toString(), QString("nothing arrived"));
    }

    // With no cable attached: one clear message, nothing compiled or written.
    void noCableChangesNothing() {
        Prepare();
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        QTest::keyClick(window->rtfText, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        frmSend* send = Send();
        QVERIFY(send);
        send->cboCable->setCurrentIndex(send->cboCable->findData(QString("auto")));
        QVERIFY(!send->spnPort->isEnabled());
        const QStringList before = Snapshot(modGloabals::AppPath());
        QVERIFY(SendAndWait(send, true));
        if (send->LastResult().outcome != vantrel::link::Outcome::NoCable)
            QSKIP("a link cable is attached to this computer");
        QVERIFY2(send->txtStatus->toPlainText().startsWith("No link cable was found. Connect a SilverLink (USB) or a "
                                                           "GrayLink or BlackLink (serial) cable"),
                 qPrintable(send->txtStatus->toPlainText()));
        QVERIFY(boxes->Boxes().empty());
        QVERIFY(!modGloabals::LoadedForm<frmCompile>());
        QCOMPARE(Snapshot(modGloabals::AppPath()), before);
        // A failure shows the error's icon, and its words in the palette's
        // error colour, readable on the window.
        QVERIFY(send->imgStatus->isVisible());
        QCOMPARE(send->imgStatus->accessibleName(), QString("Failed"));
        const QColor text = send->txtStatus->palette().color(QPalette::Text);
        QVERIFY(text != send->palette().color(QPalette::Text));
        QCOMPARE(text.hslHue(), vantrel::colours::Scheme::For(send->palette()).error.hslHue());
        QVERIFY(vantrel::colours::Contrast(text, send->palette().color(QPalette::Window)) >=
                vantrel::colours::kTextContrast);
        // The next send starts plain again.
        send->cboCable->setCurrentIndex(send->cboCable->findData(QString("vti")));
        send->TimeoutTenths = 5;
        QTest::mouseClick(send->cmdSend, Qt::LeftButton);
        QVERIFY(send->imgStatus->isHidden());
        send->CancelSend();
        QTRY_VERIFY_WITH_TIMEOUT(!send->IsBusy(), 60000);
    }

    // The first time, the TI-83 Plus; the window over the middle of the
    // main window.
    void theFirstSendIsForTheTi83PlusInTheMiddle() {
        config = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config->path());
        vantrel::WorkbenchSettings::Enable(true);
        Prepare();
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        QTest::keyClick(window->rtfText, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        frmSend* send = Send();
        QVERIFY(send);
        QCOMPARE(send->cboModel->currentData().toString(), QString("83p"));
        QCOMPARE(send->cboModel->currentText(), QString("TI-83 Plus"));
        QMdiSubWindow* sub = send->SubWindow();
        const QPoint middle = sub->mapTo(main.get(), sub->rect().center());
        QVERIFY2(std::abs(middle.x() - main->width() / 2) <= 2, qPrintable(QString::number(middle.x())));
        QVERIFY2(std::abs(middle.y() - main->height() / 2) <= 2 || sub->y() == 0,
                 qPrintable(QString::number(middle.y())));
        // Another model chosen is the next window's.
        send->cboModel->setCurrentIndex(send->cboModel->findData(QString("85")));
        QTest::mouseClick(send->cmdClose, Qt::LeftButton);
        QTRY_VERIFY(!Send());
        QTest::keyClick(window->rtfText, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Send());
        QCOMPARE(Send()->cboModel->currentData().toString(), QString("85"));
    }

    // The model, cable and port are kept in the workbench's settings.
    void remembersTheModelAndCable() {
        config = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config->path());
        vantrel::WorkbenchSettings::Enable(true);
        Prepare();
        frmSend* send = OpenSendWindow(kModels[4]);
        QVERIFY(send);
        QCOMPARE(send->spnPort->value(), 2); // the virtual link's own end
        send->cboCable->setCurrentIndex(send->cboCable->findData(QString("gry")));
        QCOMPARE(send->spnPort->value(), 1);
        send->spnPort->setValue(3);
        QTest::mouseClick(send->cmdClose, Qt::LeftButton);
        QTRY_VERIFY(!Send());
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        QTest::keyClick(window->rtfText, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Send());
        QCOMPARE(Send()->cboModel->currentText(), QString("TI-86"));
        QCOMPARE(Send()->cboCable->currentData().toString(), QString("gry"));
        QCOMPARE(Send()->spnPort->value(), 3);
        auto settings = vantrel::WorkbenchSettings::Open();
        QCOMPARE(settings->value("send/model").toString(), QString("86"));
    }

    // Every control has a name for a screen reader and is reached from the
    // keyboard; Esc closes the window when nothing is being sent.
    void namesAndKeys() {
        Prepare();
        QVERIFY(Bench()->Menus()->mnuBuildSend->isEnabled());
        QCOMPARE(Bench()->Menus()->mnuBuildSend->text(), QString("Send to &Calculator..."));
        QCOMPARE(Bench()->Menus()->mnuBuildSend->shortcut().toString(), QString("Ctrl+Shift+B"));
        const QMenu* build = nullptr;
        for (QObject* o : Bench()->Menus()->mnuBuildSend->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o)) build = menu;
        QVERIFY(build);
        QCOMPARE(build->actions().last(), Bench()->Menus()->mnuBuildSend);
        frmSend* send = OpenSendWindow(kModels[2]);
        QVERIFY(send);
        QCOMPARE(send->windowTitle(), QString("Send to Calculator"));
        const QList<QWidget*> controls = {send->cboModel,   send->cboCable,    send->spnPort,        send->cmdSend,
                                          send->cmdCancel,  send->cmdClose,    send->txtStatus,      send->prgSend,
                                          send->lblProgram, send->lblLevelSet, send->lblInstructions};
        for (QWidget* w : controls) QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        // Tab goes round the controls that take the keyboard, in order.
        send->cboModel->setFocus();
        QList<QWidget*> visited;
        for (int i = 0; i < 6; ++i) {
            visited << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY2(visited.contains(send->cboModel) && visited.contains(send->cboCable) &&
                     visited.contains(send->spnPort) && visited.contains(send->cmdSend) &&
                     visited.contains(send->cmdClose),
                 "Tab skips a control");
        QTest::keyClick(send, Qt::Key_Escape);
        QTRY_VERIFY(!Send());
    }
};

QTEST_MAIN(SendWindow)
#include "send_window_test.moc"
