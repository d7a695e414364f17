// The wizard's page flow in its window: messages and their order, the page
// moves, Restart, Cancel and Finish, and what each leaves in the build folder.
#include "TestSupport.h"

#include "app/frmMain.h"
#include "platform/msgbox.h"
#include "ui/twips.h"

#include "compile/frmFinished.h"

#include <QGroupBox>
#include <QLabel>
#include <QLockFile>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionGroupBox>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {
// Lets the files this process writes grow to at most `bytes` while it lives:
// the next write beyond fails as a full disk's would (with "File too large").
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        // With the default action of SIGXFSZ, a write past RLIMIT_FSIZE kills the process.
        // Ignoring the signal makes that write fail with EFBIG instead, so the wizard sees a
        // refused write and the test keeps running.
        std::signal(SIGXFSZ, SIG_IGN);
        // The current limits are kept in old so the destructor can put them back. The copy made
        // below starts from them, so only the soft limit changes.
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tiny = old;
        tiny.rlim_cur = bytes;
        // Only rlim_cur is lowered and the hard limit stays where it was. That lets the destructor
        // raise the soft limit again without privileges.
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // Restores the soft limit when the scope ends. Callers therefore put the guarded clicks in
    // their own braces and check the results after the limit is lifted.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// Where a frame's border is drawn: the rows of its top and bottom edges and
// the columns of its left and right edges, found in a picture of the frame
// alone (its controls left out).
struct DrawnBorder {
    // Each field stays -1 when its scan finds no pixel that differs from the background.
    int top = -1, bottom = -1, left = -1, right = -1;
};
// Renders the group box alone onto an image filled with its background colour. It then scans one
// column from the top and from the bottom, and one row from the left and from the right, for the
// first pixel that differs.
DrawnBorder BorderOf(QGroupBox* box) {
    QImage image(box->size(), QImage::Format_ARGB32);
    const QColor background = box->palette().color(box->backgroundRole());
    // The image starts in the palette's background colour, so any pixel the box leaves unpainted
    // compares equal and is not taken for border.
    image.fill(background);
    {
        QPainter painter(&image);
        // An empty QRegion renders the whole widget. Empty RenderFlags leave out
        // DrawWindowBackground and DrawChildren, so only the frame's own painting lands in the
        // image and the controls inside cannot be mistaken for border.
        box->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    // Counts a pixel as drawn when its red, green and blue distances from the background add up to
    // more than 24; alpha is not compared. For example, against (240,240,240) a pixel of
    // (230,230,230) sums to 30 and counts, while (235,235,236) sums to 14 and does not.
    auto differs = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) >
               24;
    };
    DrawnBorder border;
    // The scan column sits 3 pixels in from the right and the scan row 4 pixels up from the
    // bottom. For a 100×60 box that is column 97 and row 56, away from a left-aligned caption and
    // from rounded corners.
    const int x = box->width() - 3, y = box->height() - 4; // clear of the caption and the corners
    // Walks down column x and keeps the first differing row as the top edge; the `border.top < 0`
    // condition ends the loop at the first hit.
    for (int row = 0; row < box->height() && border.top < 0; ++row)
        if (differs(x, row)) border.top = row;
    // Walks up the same column from the last row, so it finds the lowest drawn row.
    for (int row = box->height() - 1; row >= 0 && border.bottom < 0; --row)
        if (differs(x, row)) border.bottom = row;
    // Walks right along row y for the left edge, stopping at the first hit.
    for (int col = 0; col < box->width() && border.left < 0; ++col)
        if (differs(col, y)) border.left = col;
    // Walks left from the last column for the right edge.
    for (int col = box->width() - 1; col >= 0 && border.right < 0; --col)
        if (differs(col, y)) border.right = col;
    return border;
}

// The caption's rectangle inside the frame, as the frame's style lays it out.
QRect CaptionOf(QGroupBox* box) {
    // Fills a style option the way a group box describes itself, so that subControlRect places the
    // caption where the style paints it.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    // Both the frame and the label are named as present, so the style lays out the label as part
    // of a framed box rather than as a bare title.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}
} // namespace

using platform::MsgAnswer;
using platform::MsgIcon;

// Registers MsgAnswer with Qt's metatype system, which QTest::addColumn and QFETCH need in order
// to carry it through the data tables.
Q_DECLARE_METATYPE(MsgAnswer)

class WizardFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestRoot> root;
    // Records every message box shown while it lives. Tests read the recorded text, icon and
    // title, and choose the reply with Answer before the click that raises the box.
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    // A fresh main window for each test; the wizard is opened from its File menu.
    std::unique_ptr<frmMain> main;
    // Not owned here. It is fetched again after each menu trigger, because Cancel and Finish
    // unload the form it points to.
    frmWizard* w = nullptr;

    // The recorded box texts in the order they were shown, so a test can compare both the messages
    // and their sequence in one QCOMPARE.
    QStringList Texts() const {
        QStringList texts;
        for (const auto& box : boxes->Boxes()) texts << QString::fromStdString(box.text);
        return texts;
    }
    // The current bytes of the working file. Tests compare these before and after a refused step
    // to show that nothing was added.
    QByteArray Temp() const { return ReadFile(modWizard::TempPath); }
    // Plain files only, lock file included. An empty list therefore means both the working file
    // and its lock are gone.
    QStringList BuildFiles() const { return QDir(modGloabals::BuildPath()).entryList(QDir::Files); }

private slots:
    // Runs before each test function. Each test gets a new folder root, recorder, main window and
    // wizard opened through the menu, so no state carries over between tests.
    void init() {
        root = std::make_unique<TestRoot>();
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        main = std::make_unique<frmMain>();
        main->show();
        main->mnuFileWizard->trigger();
        // QVERIFY stops the test here if the menu did not load a wizard form, so later uses of w
        // never see null.
        w = modGloabals::LoadedForm<frmWizard>();
        QVERIFY(w);
    }

    // Tears down in the reverse order of init. The window goes first so the wizard is closed
    // before the working file is closed and before the recorder and the folder root are released.
    void cleanup() {
        main.reset();
        modWizard::CloseTempFile();
        boxes.reset();
        root.reset();
    }

    // Checks the state right after loading: step 0, Back disabled, working file named temp.crv in
    // the build folder, and controls at their twip positions converted to pixels.
    void loadsOnPageZeroAtItsPlaces() {
        QCOMPARE(w->windowTitle(), QString("Level Wizard"));
        QCOMPARE(modWizard::CurrentStep, int16_t(0));
        QCOMPARE(w->PageShown(), 0);
        QCOMPARE(w->prgStep->value(), 0);
        QVERIFY(!w->cmdPrev->isEnabled());
        QCOMPARE(w->cmdNext->text(), QString("&Next >>")); // "Next >>", with its access key
        QCOMPARE(modWizard::TempPath, root->Build("temp.crv"));
        QCOMPARE(QString::fromStdU16String(modWizard::TempFile.Address), modWizard::TempPath);
        QCOMPARE(QString::fromStdU16String(modWizard::TempFile.Name), QString("temp.crv"));
        using twips::ToPixels;
        QCOMPARE(w->cmdNext->geometry(), QRect(ToPixels(3600), ToPixels(4440), ToPixels(1215), ToPixels(495)));
        // Page pictures other than the one shown sit at x = -10000 twips, out of view to the left.
        QCOMPARE(w->picStep[1]->pos(), QPoint(ToPixels(-10000), 0));
        QCOMPARE(w->chk1[9]->pos(), QPoint(ToPixels(360), ToPixels(720)));
        QCOMPARE(w->chk2[64 + 9]->pos(), QPoint(ToPixels(2520), ToPixels(1080)));
        // The level name doubles as the file name and is limited to 8 characters; the Finish test
        // expects it padded with blanks to that width.
        QCOMPARE(w->txtLevelName->maxLength(), 8);
        QCOMPARE(w->cboPatterns->currentText(), QString("No Pattern"));
        QCOMPARE(w->cboPatterns->count(), 6);
    }

    // The first Next moves the page and the step bar together and enables Back; Back returns both
    // and disables itself again.
    void backIsEnabledByTheFirstNext() {
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 1);
        QCOMPARE(w->prgStep->value(), 1);
        QVERIFY(w->cmdPrev->isEnabled());
        w->cmdPrev->click();
        QCOMPARE(w->PageShown(), 0);
        QCOMPARE(w->prgStep->value(), 0);
        QVERIFY(!w->cmdPrev->isEnabled());
    }

    // Each Next on page 1 shows at most one warning. The empty name is reported first; once the
    // name is the single blank " ", the next click reports the missing e-mail instead. The working
    // file is created only when both are filled.
    void authorPageAsksInOrderThenCreatesTheFile() {
        QVERIFY(NextTo(w, 1));
        w->cmdNext->click();
        w->txtName->setText(" "); // blanks are not empty
        w->cmdNext->click();
        QCOMPARE(Texts(), QStringList({"Please enter a name.", "Please enter your e-mail address."}));
        QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::Warning);
        QCOMPARE(boxes->Boxes()[0].title, std::string("Level Wizard"));
        QVERIFY(!QFile::exists(modWizard::TempPath));
        QCOMPARE(modWizard::CurrentStep, int16_t(1));
        w->txtEmail->setText("e");
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 2);
        // The name line holds the blank name as typed, so ";Programmed By: " plus " " gives two
        // spaces before CR LF.
        QVERIFY(Temp().startsWith(";Programmed By:  \r\n;E-Mail: e\r\n"));
    }

    // Each row gives the typed count, the reply to any box, the expected message and the resulting
    // level count.
    void numberOfLevels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("levels"); // 0: stays on page 3 with nothing written
        QTest::newRow("empty") << "" << MsgAnswer::OK << "Please enter a number of levels." << 0;
        QTest::newRow("abc") << "abc" << MsgAnswer::OK << "Number of levels must be a numeric value." << 0;
        // Fractions are not rounded up: 2.9 counts as fewer than three, just like 2.
        QTest::newRow("2") << "2" << MsgAnswer::OK << "What fun would that be?  You don't even have three levels." << 0;
        QTest::newRow("2.9") << "2.9" << MsgAnswer::OK << "What fun would that be?  You don't even have three levels."
                             << 0;
        QTest::newRow("150 no") << "150" << MsgAnswer::No << "Do you really want more than 100 levels?" << 0;
        QTest::newRow("150 yes") << "150" << MsgAnswer::Yes << "Do you really want more than 100 levels?" << 150;
        // 100.4 is over 100, so it asks, and after Yes it becomes 100 levels. The fraction is
        // dropped, as " 3.4 " becomes 3.
        QTest::newRow("100.4 yes") << "100.4" << MsgAnswer::Yes << "Do you really want more than 100 levels?" << 100;
        // 40000 passes the question but is still refused; it is larger than the int16_t NumLevels
        // can hold (32767).
        QTest::newRow("too big") << "40000" << MsgAnswer::Yes << "Do you really want more than 100 levels?" << 0;
        QTest::newRow("3.4") << " 3.4 " << MsgAnswer::OK << "" << 3;
    }
    void numberOfLevels() {
        QFETCH(QString, text);
        QFETCH(MsgAnswer, answer);
        QFETCH(QString, message);
        QFETCH(int, levels);
        FillValid(w);
        QVERIFY(NextTo(w, 3));
        const QByteArray before = Temp();
        w->txtNumLevels->setText(text);
        // Set before the click, because the box appears inside the click handler.
        boxes->Answer(answer);
        w->cmdNext->click();
        QCOMPARE(Texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (levels == 0) {
            QCOMPARE(w->PageShown(), 3);
            QCOMPARE(Temp(), before);
            return;
        }
        QCOMPARE(w->PageShown(), 4);
        QCOMPARE(modWizard::NumLevels, int16_t(levels));
        // Only the bytes page 3 appended, so earlier pages cannot affect the counts.
        const QByteArray table = Temp().mid(before.size());
        // One lev entry per level, and one _shop entry for every full three levels by integer
        // division. For example, 150 gives 50, 100 gives 33 and 3 gives 1.
        QCOMPARE(table.count("    .dw    lev"), levels);
        QCOMPARE(table.count("    .dw    _shop"), levels / 3);
        QCOMPARE(w->prgWrite->maximum(), levels);
        QCOMPARE(w->prgWCustom->maximum(), levels);
    }

    // Path separators, a drive colon, the wildcard and redirection characters, a quote, a tab and
    // the names "." and ".." are refused. A dot inside a name and a name of blanks are allowed.
    void unsafeLevelNamesAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        for (const char* bad : {"a/b", "a\\b", "x:y", "a*", "why?", "q\"", "<", ">", "a|b", "a\tb", ".", ".."})
            QTest::newRow(bad) << QString(bad) << true;
        QTest::newRow("dotted") << "a.b" << false;
        QTest::newRow("blanks") << "   " << false;
    }
    void unsafeLevelNamesAreRefused() {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        FillValid(w);
        QVERIFY(NextTo(w, 2));
        w->txtLevelName->setText(name);
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), refused ? 2 : 3);
        QCOMPARE(boxes->Boxes().size(), size_t(refused ? 1 : 0));
        if (refused) {
            QVERIFY(Texts()[0].startsWith("The level name is also the file name"));
            QCOMPARE(boxes->Boxes()[0].title, std::string("Level Wizard"));
            // The level name line starts with `.db "`, as the Çàfé test shows, so its absence
            // means the refused name was not written.
            QVERIFY(!Temp().contains(".db \""));
        }
    }

    // With quick setup, Next on page 4 jumps straight to page 6 and writes the quick level
    // descriptions. Back from page 6 still goes to page 5, the page that was skipped.
    void quickSetupSkipsTheCustomPage() {
        FillValid(w);
        w->optQuick->setChecked(true);
        QVERIFY(NextTo(w, 4));
        w->cmdNext->click();
        QCOMPARE(modWizard::CurrentStep, int16_t(6));
        QCOMPARE(w->PageShown(), 6);
        QCOMPARE(w->prgStep->value(), 6);
        QCOMPARE(w->prgWrite->value(), 4);
        QCOMPARE(w->lblWriting->text(), QString("Writing levels, hold on..."));
        QVERIFY(Temp().contains(";Level Descriptions\r\nlev1:    .db    0\r\n"));
        w->cmdPrev->click();
        QCOMPARE(w->PageShown(), 5);
        QCOMPARE(w->prgStep->value(), 5);
    }

    // Every row is refused on page 5 with the file unchanged. The last two rows, a boss every 0
    // levels and 40000 enemies, are refused without any message box.
    void customPageChecks_data() {
        QTest::addColumn<QString>("enemies");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "7"
                               << ""
                               << "Please complete all fields before continuing.";
        QTest::newRow("abc") << "abc"
                             << "2"
                             << "Error processing data.  Make sure feilds contain proper information.";
        QTest::newRow("boss every 0") << "7"
                                      << "0"
                                      << "";
        QTest::newRow("too many") << "40000"
                                  << "2"
                                  << "";
    }
    void customPageChecks() {
        QFETCH(QString, enemies);
        QFETCH(QString, before);
        QFETCH(QString, message);
        FillValid(w);
        QVERIFY(NextTo(w, 5));
        const QByteArray written = Temp();
        w->txtNumEnemies->setText(enemies);
        w->txtB4Boss->setText(before);
        w->cmdNext->click();
        QCOMPARE(Texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Errors on this page use the Stop icon, while the author and name pages warn.
        if (!message.isEmpty()) QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::Stop);
        QCOMPARE(w->PageShown(), 5);
        QCOMPARE(Temp(), written);
    }

    // More than 100 levels needs the question answered Yes before the walk. The custom writing bar
    // then ends at the level count, 120.
    void customLevelsFillTheirBar() {
        FillValid(w);
        w->txtNumLevels->setText("120");
        boxes->Answer(MsgAnswer::Yes);
        QVERIFY(NextTo(w, 6));
        QCOMPARE(w->prgWCustom->value(), 120);
        QCOMPARE(w->lblWCustom->text(), QString("Writing levels, hold on..."));
    }

    // A single non-number among the boss fields refuses the whole page with one Stop box and
    // leaves the file as it was.
    void bossDataMustBeNumbers() {
        FillValid(w);
        QVERIFY(NextTo(w, 7));
        const QByteArray written = Temp();
        w->txtPower->setText("x");
        w->cmdNext->click();
        QCOMPARE(Texts(), QStringList{"You messed up one of the feilds.  They all need to be numbers."});
        QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::Stop);
        QCOMPARE(w->PageShown(), 7);
        QCOMPARE(Temp(), written);
    }

    // Answering No to the restart question changes nothing. Answering Yes deletes the working
    // file, resets the step, page, bar and Back button, and keeps the typed answers, so the next
    // Next goes to page 1 again.
    void restartAsksThenStartsOver() {
        FillValid(w);
        QVERIFY(NextTo(w, 5));
        boxes->Answer(MsgAnswer::No);
        w->cmdRestart->click();
        QCOMPARE(w->PageShown(), 5);
        QVERIFY(QFile::exists(modWizard::TempPath));
        boxes->Answer(MsgAnswer::Yes);
        w->cmdRestart->click();
        QCOMPARE(Texts(), QStringList({"Do you really want to restart?", "Do you really want to restart?"}));
        QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::Question);
        QVERIFY(!QFile::exists(modWizard::TempPath));
        QCOMPARE(modWizard::CurrentStep, int16_t(0));
        QCOMPARE(w->PageShown(), 0);
        QCOMPARE(w->prgStep->value(), 0);
        QVERIFY(!w->cmdPrev->isEnabled());
        QCOMPARE(w->txtNumEnemies->text(), QString("7"));
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 1);
    }

    // Cancel works both before anything is written and after several pages. In each case it
    // removes the working file and its lock from the build folder, and it asks no question.
    void cancelClosesAndRemovesTheWorkingFile() {
        w->cmdCancel->click(); // page 0: nothing written yet
        QVERIFY(w->IsUnloaded());
        QVERIFY(!modGloabals::LoadedForm<frmWizard>());
        QVERIFY(BuildFiles().isEmpty());

        main->mnuFileWizard->trigger();
        w = modGloabals::LoadedForm<frmWizard>();
        FillValid(w);
        QVERIFY(NextTo(w, 4));
        QVERIFY(QFile::exists(modWizard::TempPath));
        w->cmdCancel->click();
        QVERIFY(BuildFiles().isEmpty());
        QVERIFY(boxes->Boxes().empty());
    }

    void finishNamesTheLevelSetReplacingAnOldOne() {
        // "ABC" padded with five blanks to the 8-character name width: the name FillValid leaves,
        // as the later Finish checks show.
        const QString target = root->Build("ABC     .crv");
        WriteFile(target, "an old level set\r\n");
        FillValid(w);
        QVERIFY(NextTo(w, 10));
        // Next is relabelled Finish on the last page. It keeps that label after Back to page 9,
        // and Next from page 9 returns to page 10.
        QCOMPARE(w->cmdNext->text(), QString("F&inish")); // "Finish", with its access key
        w->cmdPrev->click();
        QCOMPARE(w->cmdNext->text(), QString("F&inish"));
        w->cmdNext->click();
        // Taken at page 10, so this is exactly what Finish must move into place.
        const QByteArray written = Temp();
        w->cmdNext->click(); // Finish
        QVERIFY(w->IsFinished());
        QVERIFY(w->IsUnloaded());
        QCOMPARE(BuildFiles(), QStringList{"ABC     .crv"});
        // The older file of the same name is replaced with the working file's bytes, not appended
        // to.
        QCOMPARE(ReadFile(target), written);
        QVERIFY(written.endsWith("    .db    %00000000\r\n\r\n"));
        QVERIFY(boxes->Boxes().empty());
    }

    // Going back and forward again must replace what a page wrote earlier, not add to it. This is
    // shown by comparing the bytes with a fresh walk that uses the final answers.
    void backThenNextNeverDuplicates() {
        // A walk that changes its mind on pages 3 and 4 ...
        FillValid(w);
        w->optQuick->setChecked(true);
        QVERIFY(NextTo(w, 10));
        w->cmdPrev->click(); // 9
        w->cmdPrev->click(); // 8
        w->cmdPrev->click(); // 7
        w->cmdPrev->click(); // 6
        w->cmdPrev->click(); // 5: custom answers replace the quick levels
        QVERIFY(NextTo(w, 10));
        const QByteArray customAfterQuick = Temp();
        // Exactly one shop line, and no level descriptions from the quick pass, so switching to
        // custom replaced the quick output.
        QCOMPARE(customAfterQuick.count("_shop:  .db 0,19"), 1);
        QVERIFY(!customAfterQuick.contains(";Level Descriptions"));
        while (modWizard::CurrentStep > 3) w->cmdPrev->click();
        w->txtNumLevels->setText("5");
        w->chk1[0]->setChecked(true);
        QVERIFY(NextTo(w, 10));
        const QByteArray changed = Temp();

        // ... leaves what a straight walk with its final answers leaves.
        boxes->Answer(MsgAnswer::Yes);
        // Restart with Yes keeps the answers, so walking to page 10 again writes the final answers
        // in one pass.
        w->cmdRestart->click();
        QVERIFY(NextTo(w, 10));
        QCOMPARE(changed, Temp());
        // One boss_data block, and one entry for level 5 with the count set to 5.
        QCOMPARE(changed.count("boss_data:"), 1);
        QCOMPARE(changed.count("    .dw    lev5"), 1);
    }

    // Return on the window presses the default Next, and Enter inside a line edit does the same,
    // which raises the empty-name warning. Return on a focused Back presses Back, and Escape
    // cancels and unloads the wizard.
    void enterPressesNextAndEscapeCancels() {
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(w->PageShown(), 1);
        QTest::keyClick(w->txtName, Qt::Key_Enter);
        QCOMPARE(Texts(), QStringList{"Please enter a name."});
        QTest::keyClick(w->cmdPrev, Qt::Key_Return); // a focused button presses itself
        QCOMPARE(w->PageShown(), 0);
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(w->IsUnloaded());
    }

    // The working file already exists from the first pass. With writes blocked, the step ends with
    // one message and the file removed, and a later Next succeeds.
    void authorPageGivesUpAfterOneRetry() {
        FillValid(w);
        QVERIFY(NextTo(w, 2));
        w->cmdPrev->click(); // page 1 again: the working file is already ours
        // Every write fails (a file size limit) while each clean-up succeeds:
        // the step must still end, saying why, once.
        {
            // 8 bytes is shorter than the ";Programmed By:" header, so the first write already
            // fails.
            FileSizeLimit limit(8);
            w->cmdNext->click();
        }
        QCOMPARE(w->PageShown(), 1);
        QVERIFY(!QFile::exists(modWizard::TempPath));
        QCOMPARE(Texts().size(), 1);
        // QVERIFY2 prints the actual text when the check fails.
        QVERIFY2(Texts()[0].contains("the system refused the write"), qPrintable(Texts()[0]));
        QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::Stop);
        w->cmdNext->click(); // and works once writing does
        QCOMPARE(w->PageShown(), 2);
    }

    // ---- how the pages look ---------------------------------------------------------

    void framesHoldTheirControls() {
        // Built on the stack so its status frame can be checked against the same rules as the
        // wizard's frames.
        frmFinished finished; // its status frame is drawn the same way
        struct Expected {
            QGroupBox* frame;
            QRect twips; // left, top, width, height inside its page or window
        };
        // Expected frame rectangles in twips, relative to the frame's page or window, converted
        // with ToPixels at the comparison.
        const Expected frames[] = {
            {w->fraName, {720, 960, 2175, 615}},           {w->fraEmail, {3000, 960, 2175, 615}},
            {w->fraNumLevels, {1440, 720, 1455, 615}},     {w->fraOptions, {120, 720, 5895, 1815}},
            {w->fraNumEnemies, {240, 840, 1695, 615}},     {w->fraLevelsB4Boss, {2040, 840, 1935, 615}},
            {w->fraPatterns, {4080, 840, 1935, 615}},      {w->fraPhase, {240, 600, 1215, 615}},
            {w->fraTimer, {1560, 600, 1335, 615}},         {w->fraPower, {3000, 600, 1335, 615}},
            {finished.fraStatus, {120, 1920, 2415, 1215}},
        };
        for (const Expected& e : frames) {
            QGroupBox* box = e.frame;
            // The title is kept in a QByteArray for the whole loop body, so the name pointer given
            // to QVERIFY2 stays valid.
            const QByteArray title = box->title().toUtf8();
            const char* name = title.constData();
            using twips::ToPixels;
            QCOMPARE(box->geometry(), QRect(ToPixels(e.twips.x()), ToPixels(e.twips.y()), ToPixels(e.twips.width()),
                                            ToPixels(e.twips.height())));
            // The border as drawn and the caption as the style places it; the checks below relate
            // the two.
            const DrawnBorder border = BorderOf(box);
            const QRect caption = CaptionOf(box);
            // The border runs along the frame's own rectangle ...
            QVERIFY2(border.left >= 0 && border.left <= 1, name);
            // Right and bottom edges within 2 pixels of the box's far side; left within the first
            // 2 columns.
            QVERIFY2(border.right >= box->width() - 2, name);
            QVERIFY2(border.bottom >= box->height() - 2, name);
            // ... with the caption in its top edge, not above it ...
            QVERIFY2(border.top >= caption.top() && border.top <= caption.bottom(),
                     qPrintable(QString("%1: border top %2, caption %3..%4")
                                    .arg(box->title())
                                    .arg(border.top)
                                    .arg(caption.top())
                                    .arg(caption.bottom())));
            // ... and every control inside.
            for (QWidget* control : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                const QRect r = control->geometry();
                QVERIFY2(r.top() > border.top && r.bottom() < border.bottom && r.left() > border.left &&
                             r.right() < border.right,
                         qPrintable(QString("%1: control at %2,%3 %4x%5, border top %6")
                                        .arg(box->title())
                                        .arg(r.x())
                                        .arg(r.y())
                                        .arg(r.width())
                                        .arg(r.height())
                                        .arg(border.top)));
            }
        }
    }

    // Eight W's, the widest letters, must fit in the level name box without horizontal scrolling.
    void theLevelNameBoxShowsEightWideLetters() {
        FillValid(w);
        QVERIFY(NextTo(w, 2));
        QLineEdit* box = w->txtLevelName;
        // Reads the x of the cursor rectangle after moving the cursor and painting, because
        // scrolling is applied during paint.
        auto cursorX = [box](int position) {
            box->setCursorPosition(position);
            box->grab(); // the box scrolls its text when it paints
            return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        };
        box->setText(QString());
        // The x of an empty box at position 0 is where unscrolled text starts.
        const int start = cursorX(0);
        const QString wide = "WWWWWWWW";
        box->setText(wide);
        const int end = cursorX(8);
        // Not scrolled: the first letter stays where an empty box starts,
        // and the last ends inside the box.
        QCOMPARE(end - start, box->fontMetrics().horizontalAdvance(wide));
        QCOMPARE(cursorX(0), start);
        QVERIFY(end < box->width());
        // The frame still holds its box.
        QVERIFY(w->fraLevelName->rect().contains(box->geometry()));
    }

    // The custom writing label is centred and top-aligned; the quick writing label need only be
    // centred.
    void statusLabelsAreTopAligned() {
        QCOMPARE(w->lblWCustom->alignment(), Qt::AlignHCenter | Qt::AlignTop);
        QVERIFY(w->lblWriting->alignment() & Qt::AlignHCenter);
    }

    // ---- answers that must not reach the source as they are ---------------

    void hostileAnswersAreRefusedOnTheirPage_data() {
        // Each row names the control, the text typed into it, and the start of the expected
        // warning.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString name = "The name cannot hold line breaks, tabs or other control characters.";
        const QString email = "The e-mail address cannot hold line breaks, tabs or other control characters.";
        const QString pattern = "The pattern cannot hold line breaks, tabs or other control characters.";
        const QString single = "The level name can only hold characters of the single-byte code page";
        // CR LF, LF, tab, C0 (0x01), DEL (0x7F) and C1 (0x85, 0x9F) characters are refused in the
        // name, e-mail and pattern, and so is ESC in the e-mail.
        QTest::newRow("name CR LF") << "txtName"
                                    << "Ann\r\n    .db \"EVIL\"\r\nX" << name;
        QTest::newRow("name LF") << "txtName"
                                 << "Ann\nX" << name;
        QTest::newRow("name tab") << "txtName"
                                  << "Ann\tExample" << name;
        QTest::newRow("name C0") << "txtName" << QString("Ann") + QChar(0x01) << name;
        QTest::newRow("name DEL") << "txtName" << QString("Ann") + QChar(0x7F) << name;
        QTest::newRow("name C1 NEL") << "txtName" << QString("Ann") + QChar(0x85) << name;
        QTest::newRow("e-mail LF") << "txtEmail"
                                   << "a@b\n .db 99" << email;
        QTest::newRow("e-mail CR") << "txtEmail"
                                   << "a@b\r" << email;
        QTest::newRow("e-mail ESC") << "txtEmail" << QString("a@b") + QChar(0x1B) << email;
        QTest::newRow("pattern LF") << "cboPatterns"
                                    << "Oval,pattern\n .db 99" << pattern;
        QTest::newRow("pattern tab") << "cboPatterns"
                                     << "Oval\t" << pattern;
        QTest::newRow("pattern C1") << "cboPatterns" << QString("Oval") + QChar(0x9F) << pattern;
        // Letters outside the single-byte code page are refused in the level name, whether Greek,
        // CJK or an emoji beyond the BMP.
        QTest::newRow("level name omega") << "txtLevelName" << QString::fromUtf8("Ωmega") << single;
        QTest::newRow("level name CJK") << "txtLevelName" << QString::fromUtf8("名前") << single;
        QTest::newRow("level name emoji") << "txtLevelName" << QString::fromUtf8("a\U0001F600") << single;
    }
    void hostileAnswersAreRefusedOnTheirPage() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        FillValid(w);
        // Each control is checked on the page that holds it: the pattern on page 5, the level name
        // on page 2, and the name and e-mail on page 1.
        const int page = box == "cboPatterns" ? 5 : box == "txtLevelName" ? 2 : 1;
        QVERIFY(NextTo(w, page));
        const QByteArray before = Temp();
        if (box == "cboPatterns")
            w->cboPatterns->setCurrentText(text);
        else
            (box == "txtName" ? w->txtName : box == "txtEmail" ? w->txtEmail : w->txtLevelName)->setText(text);
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), page);
        QCOMPARE(Texts().size(), 1);
        QVERIFY2(Texts()[0].startsWith(message), qPrintable(Texts()[0]));
        QCOMPARE(boxes->Boxes()[0].title, std::string("Level Wizard"));
        QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::Warning);
        // Page 1 is where the working file is first created, so a refusal there leaves no file.
        // Later pages must leave it byte-for-byte as it was.
        if (page == 1)
            QVERIFY(!QFile::exists(modWizard::TempPath)); // nothing is written
        else
            QCOMPARE(Temp(), before);
    }

    // Latin-1 letters are accepted. The file is named "Çàfé" plus four blanks, making eight
    // characters, and the name line holds those same eight characters as Latin-1 bytes.
    void aSingleByteLevelNameNamesTheFileAsItsNameLine() {
        const QString name = QString::fromUtf8("Çàfé");
        FillValid(w);
        w->txtLevelName->setText(name);
        QVERIFY(NextTo(w, 10));
        w->cmdNext->click();
        QVERIFY(w->IsFinished());
        const QString file = "Çàfé    .crv";
        QCOMPARE(BuildFiles(), QStringList{file});
        QVERIFY(ReadFile(root->Build(file)).contains("    .db \"" + (name + "    ").toLatin1() + "\"\r\n"));
    }

    // ---- one wizard at a time in a program folder ------------------------------

    void anotherWizardsWorkingFileIsLeftAlone() {
        // Another wizard (in another editor) holds the working file.
        QLockFile other(modWizard::TempPath + ".lock");
        // A timeout of 0 fails at once instead of waiting, so the test holds the lock before the
        // wizard tries for it.
        QVERIFY(other.tryLock(0));
        const QByteArray theirs = ";Programmed By: Bea\r\n;E-Mail: b@c\r\n";
        WriteFile(modWizard::TempPath, theirs);

        FillValid(w);
        QVERIFY(NextTo(w, 1));
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 1);
        QCOMPARE(Texts().size(), 1);
        QVERIFY2(Texts()[0].startsWith("Another level wizard is writing a level set in this program folder ("),
                 qPrintable(Texts()[0]));
        // The message names the program folder in the platform's separator style.
        QVERIFY(Texts()[0].contains(QDir::toNativeSeparators(modGloabals::AppPath())));
        QCOMPARE(boxes->Boxes()[0].title, std::string("Level Wizard"));
        // Restart and Cancel on this wizard must leave the other wizard's file exactly as it was.
        boxes->Answer(MsgAnswer::Yes);
        w->cmdRestart->click();
        w->cmdCancel->click();
        QCOMPARE(Temp(), theirs); // neither emptied, nor written, nor deleted

        // Once the other wizard is done, this one starts.
        other.unlock();
        // With the lock released and the file removed, a new wizard starts and writes its own
        // header.
        QFile::remove(modWizard::TempPath);
        main->mnuFileWizard->trigger();
        w = modGloabals::LoadedForm<frmWizard>();
        FillValid(w);
        QVERIFY(NextTo(w, 2));
        QVERIFY(Temp().startsWith(";Programmed By: Ann\r\n"));
    }

    // The lock file is absent on page 1 and present from page 2, held so that another QLockFile
    // cannot take it. Both Cancel and Finish release it.
    void theWorkingFileIsHeldFromPageOneToFinishOrCancel() {
        const QString lock = modWizard::TempPath + ".lock";
        FillValid(w);
        QVERIFY(NextTo(w, 1));
        QVERIFY(!QFile::exists(lock));
        QVERIFY(NextTo(w, 2));
        QVERIFY(QFile::exists(lock));
        QLockFile other(lock);
        QVERIFY(!other.tryLock(0));
        w->cmdCancel->click();
        QVERIFY(BuildFiles().isEmpty());
        QVERIFY(other.tryLock(0));
        other.unlock();

        main->mnuFileWizard->trigger();
        w = modGloabals::LoadedForm<frmWizard>();
        FillValid(w);
        QVERIFY(NextTo(w, 10));
        QVERIFY(!other.tryLock(0));
        w->cmdNext->click(); // Finish
        QVERIFY(w->IsFinished());
        QCOMPARE(BuildFiles(), QStringList{"ABC     .crv"});
        QVERIFY(other.tryLock(0));
    }

    // A second process holds the working file. This wizard stays on page 1 without creating the
    // file, and once the process is released with exit code 0, Next goes on to page 2.
    void aWizardInAnotherEditorIsToldAbout() {
        OtherWizard other;
        QVERIFY2(other.Start(modGloabals::AppPath()), other.Errors().constData());
        FillValid(w);
        QVERIFY(NextTo(w, 1));
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 1);
        QVERIFY(!QFile::exists(modWizard::TempPath));
        QCOMPARE(Texts().size(), 1);
        QVERIFY(Texts()[0].startsWith("Another level wizard is writing"));

        other.Release();
        QCOMPARE(other.process.exitCode(), 0);
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 2);
    }

    // A lock file left by a killed process does not stop the wizard. It reaches page 2 with no
    // message and writes its own header.
    void aLockLeftByADeadEditorIsTakenOver() {
        {
            OtherWizard other;
            QVERIFY2(other.Start(modGloabals::AppPath()), other.Errors().constData());
            other.Kill();
        }
        QVERIFY(QFile::exists(modWizard::TempPath + ".lock")); // left behind
        FillValid(w);
        QVERIFY(NextTo(w, 2));
        QVERIFY(boxes->Boxes().empty());
        QVERIFY(Temp().startsWith(";Programmed By: Ann\r\n"));
    }

    // ---- writes the disk refuses -----------------------------------------------

    void aRefusedWriteIsSaidAndTakenBack_data() {
        // Page 4 runs with quick setup so that its Next takes the quick writing path; the other
        // pages use the custom path.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("quick");
        for (int page : {2, 3, 4, 5, 7, 8, 9}) {
            QTest::addRow("page %d", page) << page << (page == 4);
        }
    }
    void aRefusedWriteIsSaidAndTakenBack() {
        QFETCH(int, page);
        QFETCH(bool, quick);
        FillValid(w);
        // 30 levels make the level pages write enough for the limit below to be hit.
        w->txtNumLevels->setText("30");
        if (quick) w->optQuick->setChecked(true);
        QVERIFY(NextTo(w, page));
        const QByteArray before = Temp();
        {
            // The limit allows only 4 bytes beyond the current size. With 1000 bytes written,
            // writes stop at 1004, so every page's Next fails partway and must take back what it
            // wrote.
            FileSizeLimit limit(rlim_t(before.size() + 4));
            w->cmdNext->click();
        }
        QCOMPARE(w->PageShown(), page);
        QCOMPARE(Texts().size(), 1);
        QVERIFY2(Texts()[0].startsWith("The level set cannot be written to " +
                                       QDir::toNativeSeparators(modWizard::TempPath) + ": the system refused"),
                 qPrintable(Texts()[0]));
        QCOMPARE(boxes->Boxes()[0].title, std::string("Level Wizard"));
        QCOMPARE(boxes->Boxes()[0].icon, MsgIcon::Stop);
        QCOMPARE(Temp(), before); // what the page began to write is gone

        // Once the disk takes writes again, the same Next goes on, and the
        // level set is what a walk without the failure gives.
        QVERIFY(NextTo(w, 10));
        // After the refusal, a straight walk must give the same bytes as a restart that never met
        // the limit.
        const QByteArray recovered = Temp();
        boxes->Answer(MsgAnswer::Yes);
        w->cmdRestart->click();
        QVERIFY(NextTo(w, 10));
        QCOMPARE(recovered, Temp());
    }

    void aFullDiskIsSaid() {
        // A 64k filesystem that can be filled for real. The test is skipped where it cannot be
        // mounted.
        SmallDisk disk(root->dir.filePath("disk").toStdString(), "64k");
        if (!disk.Mounted()) QSKIP(disk.WhyNot().c_str());
        const QString diskFolder = QString::fromStdString(disk.Folder());
        modGloabals::SetAppPath(diskFolder);
        modGloabals::EnsureBuildFolder();
        // The open wizard belongs to the old program folder, so it is cancelled and a new one is
        // opened for the small disk.
        w->cmdCancel->click(); // a wizard for the program folder on the small disk
        main->mnuFileWizard->trigger();
        w = modGloabals::LoadedForm<frmWizard>();
        QCOMPARE(modWizard::TempPath, diskFolder + "/Build/temp.crv");
        const QString filler = diskFolder + "/filler";

        // Full before the first page: not even the lock file fits.
        SmallDisk::FillFile(filler.toStdString());
        // 150 levels with quick setup write more than the space left later, so page 4 is where the
        // disk runs out.
        FillValid(w);
        w->txtNumLevels->setText("150");
        w->optQuick->setChecked(true);
        QVERIFY(NextTo(w, 1));
        w->cmdNext->click();
        // Even creating the lock fails on a full disk. The wizard stays on page 1 with one message
        // and no working file.
        QCOMPARE(w->PageShown(), 1);
        QCOMPARE(Texts(),
                 QStringList{"The level set cannot be written to " + QDir::toNativeSeparators(modWizard::TempPath) +
                             ": the disk is full. Make room on it, then press Next again."});
        QVERIFY(!QFile::exists(modWizard::TempPath));

        // Room for the first pages, not for 150 levels.
        QFile::remove(filler);
        SmallDisk::FillFile(filler.toStdString(), 12 * 1024);
        // The boxes from the first attempt are cleared so the counts below start from zero.
        boxes->Clear();
        boxes->Answer(MsgAnswer::Yes); // more than 100 levels
        QVERIFY(NextTo(w, 4));
        const QByteArray before = Temp();
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 4);
        // Two boxes: the question about more than 100 levels on page 3, then the disk-full message
        // on page 4.
        QCOMPARE(Texts().size(), 2);
        QVERIFY2(Texts()[1].endsWith(": the disk is full. Make room on it, then press Next again."),
                 qPrintable(Texts()[1]));
        QCOMPARE(Temp(), before);

        QFile::remove(filler);
        // With the filler removed, the walk goes on to Finish and the level set holds all 150
        // levels.
        QVERIFY(NextTo(w, 10));
        w->cmdNext->click();
        QVERIFY(w->IsFinished());
        QCOMPARE(ReadFile(diskFolder + "/Build/ABC     .crv").count("    .dw    lev"), 150);
        // Closed before the disk object goes out of scope at the end of the function.
        main.reset(); // nothing of ours stays open on the disk
    }

    // The build folder is removed after the first Next. The next Next stays on page 1 and no box
    // is recorded.
    void authorPageStopsWithoutABuildFolder() {
        FillValid(w);
        w->cmdNext->click();
        QVERIFY(QDir(modGloabals::BuildPath()).removeRecursively());
        w->cmdNext->click();
        QCOMPARE(w->PageShown(), 1);
        QVERIFY(boxes->Boxes().empty());
    }
};

// Creates the application and runs every private slot as a test, with init before and cleanup
// after each one.
QTEST_MAIN(WizardFlow)
#include "wizard_flow_test.moc"
