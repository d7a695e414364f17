#include "wizard/frmWizard.h"

#include "compiler/frmFinished.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/FrameBox.h"
#include "shell/Icons.h"
#include "shell/NumberText.h"
#include "shell/modGloabals.h"
#include "shell/twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cstdio>
#include <exception>

using namespace modWizard;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

const char* const kTitle = "Level Wizard";

const char* const kPageText[frmWizard::kPages] = {
    "Welcome to the Level Builder wizard.  This wizard will allow you to quickly create a level with "
    "little or no programming required.  The bar on the left shows you progress.  All levels will be "
    "identical in structure, so it also serves as a nice template.",
    "To begin creating you level, we nedd some information about you.  Not really, but it does make for "
    "a nice header on top of the source code.  Just fill in these boxes:",
    "Please name your level.  This is important:  It can only be 8 charachters.  This isn't the file name "
    "(but I still use it for that), it is the on-calc name of the level set.  Just type it in the box.",
    "This one is pretty easy: How many levels do you want in the level set?",
    "This part might confuse people.  Just pick one, it isn't hard.",
    "This step is where you define the custom information for your levels.  Just fill in the blanks.",
    "Well, If I knew how, I would put the page to make your own patterns here.  But I can't make my own "
    "patterns, so I can't write code that will do that either.  Oh well.  You'll have to click next now.",
    "Just fill in this information about the boss.",
    "Lots of clicking to do!  You have to click each box to \"write\" an enemy's image.",
    "Hah!  More clicking.  This time it's for the boss.",
    "Yes!  You are finally finished.  That was a pretty boring few minutes, wasn't it.  Anyways, when you "
    "click finish, some stuff will hapen, then you get some options.",
};

const char* const kWriting = "Writing levels, hold on...";

struct Message {
    const char* text;
    MsgIcon icon;
    MsgButtons buttons;
};

// The wizard's numbered messages 1 to 11; 0 and 12 to 15 refuse answers
// that would not stay what they are in the source or its file name.
enum : int {
    kUnsafeLevelName = 0,
    kControlInName = 12,
    kControlInEmail = 13,
    kControlInPattern = 14,
    kLevelNameNotSingleByte = 15,
};
const Message kMessages[] = {
    {"The level name is also the file name, so it cannot hold any of \\ / : * ? \" < > | or control "
     "characters, and it cannot be only dots.",
     MsgIcon::Warning, MsgButtons::OK},
    {"Please enter a name.", MsgIcon::Warning, MsgButtons::OK},
    {"Please enter your e-mail address.", MsgIcon::Warning, MsgButtons::OK},
    {"Plesae enter a name for your level.", MsgIcon::Warning, MsgButtons::OK},
    {"Please enter a number of levels.", MsgIcon::Warning, MsgButtons::OK},
    {"Number of levels must be a numeric value.", MsgIcon::Information, MsgButtons::OK},
    {"What fun would that be?  You don't even have three levels.", MsgIcon::Question, MsgButtons::OK},
    {"Do you really want more than 100 levels?", MsgIcon::Question, MsgButtons::YesNo},
    {"Please complete all fields before continuing.", MsgIcon::Stop, MsgButtons::OK},
    {"Error processing data.  Make sure feilds contain proper information.", MsgIcon::Stop, MsgButtons::OK},
    {"You messed up one of the feilds.  They all need to be numbers.", MsgIcon::Stop, MsgButtons::OK},
    {"Do you really want to restart?", MsgIcon::Question, MsgButtons::YesNo},
    {"The name cannot hold line breaks, tabs or other control characters.", MsgIcon::Warning, MsgButtons::OK},
    {"The e-mail address cannot hold line breaks, tabs or other control characters.", MsgIcon::Warning,
     MsgButtons::OK},
    {"The pattern cannot hold line breaks, tabs or other control characters.", MsgIcon::Warning, MsgButtons::OK},
    {"The level name can only hold characters of the single-byte code page (Latin-1): it is both the name "
     "the calculator shows and the file name, and the two must be the same 8 characters.",
     MsgIcon::Warning, MsgButtons::OK},
};

MsgAnswer Msg(int number) {
    const Message& m = kMessages[number];
    return platform::MessageBox(m.text, m.buttons, m.icon, kTitle);
}

// CR, LF, tab, the other C0 controls, DEL and the C1 controls: none of
// them may reach a line of the source, where it would start a new line or
// hide what follows.
bool HasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The level name becomes a file name at Finish: it must not name another
// folder or hold characters a file name cannot.
bool IsSafeLevelName(const QString& name) {
    bool onlyDots = true;
    for (QChar c : name) {
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control) return false;
        if (c != u'.') onlyDots = false;
    }
    return !onlyDots;
}

// The name line is single-byte text, the file name is not: a character
// beyond Latin-1 would be "?" in one and itself in the other.
bool IsSingleByte(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

QString NativeFolder(const QString& path) { return QDir::toNativeSeparators(path); }

// Another wizard holds the working file of this program folder.
void MsgBusy() {
    const QString text = QStringLiteral("Another level wizard is writing a level set in this program folder (%1). "
                                        "Finish or cancel that wizard first, then press Next again.")
                             .arg(NativeFolder(modGloabals::AppPath()));
    platform::MessageBox(text.toStdString(), MsgButtons::OK, MsgIcon::Warning, kTitle);
}

// Writing the level set failed for a reason the user can mend: the disk is
// full, the folder cannot be written, or the system refused the write. A
// missing build folder stays without a message, as the page-1 step has it.
bool IsStorageError(int number) {
    return number == platform::err::DiskFull || number == platform::err::DeviceIO ||
           number == platform::err::PermissionDenied;
}

// `file` is the file that cannot be written, `button` the one to press
// again once it can.
void MsgCannotWrite(int number, const QString& path = TempPath, const char* button = "Next") {
    const QString file = NativeFolder(path);
    const QString again = QString::fromLatin1(button);
    QString text;
    if (number == platform::err::DiskFull)
        text = QStringLiteral("The level set cannot be written to %1: the disk is full. "
                              "Make room on it, then press %2 again.")
                   .arg(file, again);
    else if (number == platform::err::PermissionDenied)
        text = QStringLiteral("The level set cannot be written to %1: the folder cannot be written (%2). "
                              "Press %3 again once it can.")
                   .arg(file, QString::fromLatin1(platform::ErrorDescription(number)), again);
    else
        text = QStringLiteral("The level set cannot be written to %1: the system refused the write (%2). "
                              "Press %3 again once the disk can be written.")
                   .arg(file, QString::fromLatin1(platform::ErrorDescription(number)), again);
    platform::MessageBox(text.toStdString(), MsgButtons::OK, MsgIcon::Stop, kTitle);
}

Image Bits(const QCheckBox* const* boxes) {
    Image image{};
    for (size_t i = 0; i < image.size(); ++i) image[i] = boxes[i]->isChecked();
    return image;
}

QGroupBox* Frame(QWidget* page, const char* caption, int left, int top, int width, int height) {
    return vantrel::NewFrame(page, QString::fromLatin1(caption), left, top, width, height);
}

// The width a text box needs to show `sample` whole, as QLineEdit measures
// its own size: the text, the cursor, its inner margins and its frame.
int TextBoxWidthFor(const QLineEdit* box, const QString& sample) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    constexpr int kInnerMargin = 2; // QLineEdit keeps 2 pixels each side of the text
    const QMargins text = box->textMargins(), contents = box->contentsMargins();
    const int width = box->fontMetrics().horizontalAdvance(sample) + 1 + 2 * kInnerMargin + text.left() +
                      text.right() + contents.left() + contents.right();
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, box->height()), box).width();
}

QLineEdit* TextBox(QWidget* parent, const char* text, int left, int top, int width, int height) {
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    twips::Place(box, left, top, width, height);
    return box;
}

QProgressBar* ProgressBar(QWidget* parent, int left, int top, int width, int height) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    twips::Place(bar, left, top, width, height);
    return bar;
}

// Shows each level written on a bar. Painting after every one of 32767
// levels would cost more than writing them, so the bar is moved whenever the
// levels written since its last move fill at least one pixel of it, and on
// the last level: what the user sees is the same.
class LevelProgress {
public:
    explicit LevelProgress(QProgressBar* bar)
        : bar_(bar), step_(std::max(1, (bar->maximum() - bar->minimum()) / std::max(1, bar->width()))) {}
    void operator()(int16_t level) {
        if (level - shown_ >= step_ || level >= bar_->maximum()) {
            bar_->setValue(level);
            shown_ = level;
        }
    }

private:
    QProgressBar* bar_;
    int step_;
    int shown_ = 0;
};

} // namespace

frmWizard::frmWizard(QWidget* parent) : Form(parent) {
    setWindowTitle(QString::fromLatin1(kTitle));
    // The wizard's pages were laid out for an 8-point dialog font.
    // Liberation Sans has the metrics of the classic dialog faces.
    QFont f = font();
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), f.family()});
    f.setPointSizeF(8.0);
    setFont(f);

    prgStep = new QProgressBar(this);
    prgStep->setOrientation(Qt::Vertical);
    prgStep->setTextVisible(false);
    prgStep->setRange(0, 10);
    prgStep->setValue(0);

    BuildPages();

    auto button = [this](const char* caption, int left) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setAutoDefault(true);
        twips::Place(b, left, 4440, 1215, 495);
        return b;
    };
    cmdRestart = button("Restart", 360);
    cmdPrev = button("<< Back", 2400);
    cmdPrev->setEnabled(false);
    cmdNext = button("Next >>", 3600);
    cmdNext->setDefault(true);
    cmdCancel = button("Cancel", 5400);

    lblQuote = new QLabel(QStringLiteral("\""), this);
    twips::Move(lblQuote, 120, 4560);
    lblQuote->hide();

    connect(cmdNext, &QPushButton::clicked, this, &frmWizard::cmdNext_Click);
    connect(cmdPrev, &QPushButton::clicked, this, &frmWizard::cmdPrev_Click);
    connect(cmdRestart, &QPushButton::clicked, this, &frmWizard::cmdRestart_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmWizard::cmdCancel_Click);

    setTabOrder(cmdRestart, cmdPrev);
    setTabOrder(cmdPrev, cmdNext);
    setTabOrder(cmdNext, cmdCancel);
}

void frmWizard::BuildPages() {
    for (int k = 0; k < kPages; ++k) {
        auto* page = new QWidget(this);
        page->setAutoFillBackground(true);
        twips::Place(page, kHiddenLeft, 0, 6255, 4335);
        picStep[static_cast<size_t>(k)] = page;

        auto* label = new QLabel(QString::fromLatin1(kPageText[k]), page);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int height = (k == 3 || k == 4) ? 495 : k == 8 ? 615 : 735;
        twips::Place(label, 120, 120, 5895, height);
        // A face wider than the one the pages were laid out for must not cut
        // off the last line: the label grows downwards into the free space.
        label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
        lblStep[static_cast<size_t>(k)] = label;
    }
    QWidget* const* p = picStep.data();

    // Page 1: the author.
    fraName = Frame(p[1], "Name", 720, 960, 2175, 615);
    txtName = TextBox(fraName, "", 120, 240, 1935, 285);
    fraEmail = Frame(p[1], "E-Mail", 3000, 960, 2175, 615);
    txtEmail = TextBox(fraEmail, "", 120, 240, 1935, 285);

    // Page 2: the level set's on-calculator name.
    fraLevelName = Frame(p[2], "Name", 1200, 840, 1335, 615);
    txtLevelName = TextBox(fraLevelName, "", 120, 240, 1095, 285);
    txtLevelName->setMaxLength(8);
    // Eight of the widest letter (WWWWWWWW) must show whole: where the face
    // needs more than the laid-out width, the box and its frame grow by it.
    if (const int grow = TextBoxWidthFor(txtLevelName, QStringLiteral("WWWWWWWW")) - txtLevelName->width(); grow > 0) {
        txtLevelName->resize(txtLevelName->width() + grow, txtLevelName->height());
        fraLevelName->resize(fraLevelName->width() + grow, fraLevelName->height());
    }

    // Page 3: the number of levels.
    fraNumLevels = Frame(p[3], "Number of Levels", 1440, 720, 1455, 615);
    txtNumLevels = TextBox(fraNumLevels, "", 120, 240, 1215, 285);

    // Page 4: quick or custom setup.
    fraOptions = Frame(p[4], "Setup Options:", 120, 720, 5895, 1815);
    optQuick = new QRadioButton(QStringLiteral("Quick Setup:  No questions, just a bunch of levels."), fraOptions);
    twips::Place(optQuick, 240, 480, 5535, 375);
    optQuick->setChecked(true);
    optCustom = new QRadioButton(QStringLiteral("Custom Setup:  A few questions, but you get some variety."), fraOptions);
    twips::Place(optCustom, 240, 1320, 5535, 375);
    lblWriting = new QLabel(p[4]);
    lblWriting->setAlignment(Qt::AlignCenter);
    twips::Place(lblWriting, 120, 3720, 6015, 255);
    prgWrite = ProgressBar(p[4], 0, 3960, 6255, 375);

    // Page 5: custom setup.
    fraNumEnemies = Frame(p[5], "Number of Enemies", 240, 840, 1695, 615);
    txtNumEnemies = TextBox(fraNumEnemies, "", 120, 240, 1455, 285);
    fraLevelsB4Boss = Frame(p[5], "# of Levels before boss", 2040, 840, 1935, 615);
    txtB4Boss = TextBox(fraLevelsB4Boss, "", 120, 240, 1695, 285);
    fraPatterns = Frame(p[5], "Pattern", 4080, 840, 1935, 615);
    cboPatterns = new QComboBox(fraPatterns);
    cboPatterns->setEditable(true);
    cboPatterns->setInsertPolicy(QComboBox::NoInsert);
    cboPatterns->setCompleter(nullptr); // what is typed stays exactly as typed
    cboPatterns->addItems({"Circle", "Figure_8", "Huge_Oval", "No Pattern", "Oval", "ZigZag"});
    cboPatterns->setCurrentText(QString::fromLatin1(NoPattern));
    twips::Place(cboPatterns, 120, 240, 1695, 315);
    lblWCustom = new QLabel(p[5]);
    lblWCustom->setAlignment(Qt::AlignHCenter | Qt::AlignTop); // as the other status labels
    lblWCustom->setWordWrap(true);
    twips::Place(lblWCustom, 1320, 2520, 3375, 1215);
    prgWCustom = ProgressBar(p[5], 0, 3960, 6135, 375);

    // Page 7: the boss.
    fraPhase = Frame(p[7], "Phase", 240, 600, 1215, 615);
    txtPhase = TextBox(fraPhase, "0", 120, 240, 975, 285);
    fraTimer = Frame(p[7], "Timer", 1560, 600, 1335, 615);
    txtTimer = TextBox(fraTimer, "0", 120, 240, 1095, 285);
    fraPower = Frame(p[7], "Power", 3000, 600, 1335, 615);
    txtPower = TextBox(fraPower, "100", 120, 240, 1095, 285);

    // Page 8: the enemy's image and strength.
    for (int i = 0; i < 64; ++i) {
        auto* box = new QCheckBox(p[8]);
        twips::Place(box, 120 + 240 * (i % 8), 480 + 240 * (i / 8), 255, 255);
        chk1[static_cast<size_t>(i)] = box;
    }
    lblStrength = new QLabel(QStringLiteral("Strength of the enemy:"), p[8]);
    twips::Move(lblStrength, 2160, 600);
    lblStrength->adjustSize();
    txtStrength = TextBox(p[8], "3", 3840, 600, 1215, 285);

    // Page 9: the boss's two images, side by side.
    for (int i = 0; i < 128; ++i) {
        const int cell = i % 64, left = i < 64 ? 360 : 2280;
        auto* box = new QCheckBox(p[9]);
        twips::Place(box, left + 240 * (cell % 8), 840 + 240 * (cell / 8), 255, 255);
        chk2[static_cast<size_t>(i)] = box;
    }
}

void frmWizard::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    prgStep->setGeometry(0, 0, twips::ToPixels(375), height()); // docked to the left edge
}

void frmWizard::Form_Load() {
    setWindowIcon(vantrel::ResourceIcon(104));
    SetOuterSizeTwips(6840, 5340);
    TempPath = modGloabals::BuildPath() + QStringLiteral("/temp.crv");
    TempFile.Name = u"temp.crv";
    TempFile.Path = modGloabals::BuildPath().toStdU16String();
    TempFile.Address = TempPath.toStdU16String();
    Start();
    CurrentStep = 0;
}

void frmWizard::Start() {
    cmdPrev->setEnabled(false);
    for (int k = 0; k < kPages; ++k) MovePage(k, kHiddenLeft);
    MovePage(0, kShownLeft);
    prgStep->setValue(0);
    FocusPage(0);
}

void frmWizard::MovePage(int page, int left) {
    if (page < 0 || page >= kPages) return;
    QWidget* w = picStep[static_cast<size_t>(page)];
    twips::Move(w, left, 0);
    // A page put away is hidden too, so Tab never reaches its controls.
    w->setVisible(left >= 0);
}

void frmWizard::FocusPage(int page) {
    // The control that had the focus may now sit on a page put away; the
    // focus goes to the new page's first entry, or to Next, so Enter keeps
    // meaning Next and typing lands where the user looks.
    if (page < 0 || page >= kPages) return;
    for (QWidget* w : picStep[static_cast<size_t>(page)]->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            if (auto* option = qobject_cast<QRadioButton*>(w); option && !option->isChecked()) continue;
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    cmdNext->setFocus(Qt::OtherFocusReason);
}

int frmWizard::PageShown() const {
    for (int k = kPages - 1; k >= 0; --k)
        if (picStep[static_cast<size_t>(k)]->x() == twips::ToPixels(kShownLeft)) return k;
    return -1;
}

void frmWizard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cmdNext->isEnabled()) cmdNext->click();
        return;
    case Qt::Key_Escape:
        cmdCancel->click();
        return;
    default:
        Form::keyPressEvent(event);
    }
}

// ---- Next ----------------------------------------------------------------

void frmWizard::cmdNext_Click() {
    const int shown = CurrentStep;
    bool ok = false;
    try {
        ok = RunStep(shown);
    } catch (const platform::RuntimeError& e) {
        // A step that fails part-way leaves the wizard on its page. A write
        // the disk refused is said, and what the page wrote is taken back;
        // other failures (a number too big, a boss every 0 levels) are not.
        ok = false;
        if (IsStorageError(e.Number())) {
            try {
                DropUnfinishedSection();
            } catch (const std::exception&) {
            }
            MsgCannotWrite(e.Number());
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || finished_) return;
    prgStep->setValue(CurrentStep + 1);
    MovePage(shown, kHiddenLeft);
    MovePage(CurrentStep, kHiddenLeft);
    ++CurrentStep;
    MovePage(CurrentStep, kShownLeft);
    FocusPage(CurrentStep);
}

bool frmWizard::RunStep(int page) {
    switch (page) {
    case 0:
        cmdPrev->setEnabled(true);
        return true;
    case 1: return StepAuthor();
    case 2: return StepLevelName();
    case 3: return StepNumLevels();
    case 4: return StepSetupKind();
    case 5: return StepCustomLevels();
    case 6:
        BeginSection(6);
        return true;
    case 7: return StepBossData();
    case 8: return StepEnemyImage();
    case 9: return StepBossImages();
    case 10:
        FinishWizard();
        return false; // the window is gone, or Finish failed and it stays
    default: return false;
    }
}

bool frmWizard::StepAuthor() {
    const QString name = txtName->text(), email = txtEmail->text();
    if (name.isEmpty()) {
        Msg(1);
        return false;
    }
    if (email.isEmpty()) {
        Msg(2);
        return false;
    }
    if (HasControlCharacter(name)) {
        Msg(kControlInName);
        return false;
    }
    if (HasControlCharacter(email)) {
        Msg(kControlInEmail);
        return false;
    }
    // One wizard at a time writes in a program folder: the working file is
    // ours from here until Finish or Cancel, or another wizard's and left
    // alone.
    switch (LockWorkingFile()) {
    case WorkingFileLock::Held: break;
    case WorkingFileLock::Busy:
        MsgBusy();
        return false;
    case WorkingFileLock::Failed:
        if (IsStorageError(LockError())) MsgCannotWrite(LockError());
        return false;
    }

    // Creating the working file is tried at most twice: a failure closes and
    // deletes it and runs the step once more; a failed clean-up ends it.
    int failure = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            OpenTempFile();
            WriteAuthorHeader(name, email);
            FlushTempFile();
            return true;
        } catch (const platform::RuntimeError& e) {
            failure = e.Number();
        } catch (const std::exception&) {
            failure = 0;
        }
        try {
            CloseTempFile();
        } catch (const std::exception&) {
        }
        if (!QFile::remove(TempPath)) break;
    }
    // No working file is left: nothing to hold any more.
    if (!QFile::exists(TempPath)) UnlockWorkingFile();
    if (IsStorageError(failure)) MsgCannotWrite(failure);
    return false;
}

bool frmWizard::StepLevelName() {
    const QString name = txtLevelName->text();
    if (name.isEmpty()) {
        Msg(3);
        return false;
    }
    if (!IsSafeLevelName(name)) {
        Msg(kUnsafeLevelName);
        return false;
    }
    if (!IsSingleByte(name)) {
        Msg(kLevelNameNotSingleByte);
        return false;
    }
    BeginSection(2);
    WriteLevelName(name);
    FlushTempFile();
    return true;
}

bool frmWizard::StepNumLevels() {
    const QString text = txtNumLevels->text();
    if (text.isEmpty()) {
        Msg(4);
        return false;
    }
    const auto value = vantrel::NumericValue(text);
    if (!value) {
        Msg(5);
        return false;
    }
    // The limits are compared with the value before rounding.
    if (*value < 3) {
        Msg(6);
        return false;
    }
    if (*value > 100 && Msg(7) != MsgAnswer::Yes) return false;
    const int16_t levels = vantrel::CInt16(text);
    BeginSection(3);
    WriteLevelTable(levels);
    FlushTempFile();
    prgWrite->setMaximum(NumLevels);
    prgWrite->setValue(0);
    prgWCustom->setMaximum(NumLevels);
    return true;
}

bool frmWizard::StepSetupKind() {
    BeginSection(4);
    if (optQuick->isChecked()) {
        lblWriting->setText(QString::fromLatin1(kWriting));
        lblWriting->repaint();
        WriteQuickLevels(NumLevels, LevelProgress(prgWrite));
        FlushTempFile();
        ++CurrentStep; // the move that follows skips the custom page
    }
    return true;
}

bool frmWizard::StepCustomLevels() {
    const QString b4 = txtB4Boss->text(), enemies = txtNumEnemies->text();
    if (b4.isEmpty() || enemies.isEmpty()) {
        Msg(8);
        return false;
    }
    if (!vantrel::IsNumeric(b4) || !vantrel::IsNumeric(enemies)) {
        Msg(9);
        return false;
    }
    const QString pattern = cboPatterns->currentText();
    if (HasControlCharacter(pattern)) {
        Msg(kControlInPattern);
        return false;
    }
    lblWCustom->setText(QString::fromLatin1(kWriting));
    lblWCustom->repaint();
    const int16_t n = vantrel::CInt16(enemies);
    const int16_t b = vantrel::CInt16(b4);
    BeginSection(5);
    WriteCustomLevels(NumLevels, n, b, pattern, LevelProgress(prgWCustom));
    FlushTempFile();
    return true;
}

bool frmWizard::StepBossData() {
    int16_t timer = 0, phase = 0, power = 0;
    try {
        timer = vantrel::CInt16(txtTimer->text());
        phase = vantrel::CInt16(txtPhase->text());
        power = vantrel::CInt16(txtPower->text());
    } catch (const std::exception&) {
        Msg(10);
        return false;
    }
    BeginSection(7);
    WriteBossData(phase, timer, power);
    FlushTempFile();
    return true;
}

bool frmWizard::StepEnemyImage() {
    const QString text = txtStrength->text();
    const int16_t strength = vantrel::IsNumeric(text) ? vantrel::CInt16(text) : int16_t{3};
    BeginSection(8);
    WriteEnemyImage(Bits(chk1.data()), strength);
    FlushTempFile();
    return true;
}

bool frmWizard::StepBossImages() {
    // The caption reads Finish even when the writer failed.
    struct FinishCaption {
        QPushButton* button;
        ~FinishCaption() { button->setText(QStringLiteral("Finish")); }
    } caption{cmdNext};
    BeginSection(9);
    WriteBossImages(Bits(chk2.data()), Bits(chk2.data() + 64));
    FlushTempFile();
    return true;
}

void frmWizard::FinishWizard() {
    const QString folder = QString::fromStdU16String(TempFile.Path);
    const QString target = folder + QLatin1Char('/') + LevelName + QStringLiteral(".crv");
    // The working file is whole on the disk before it takes the name of a
    // level set that may be there already; when it cannot be, the earlier
    // level set stays as it is and the user is told why.
    try {
        CommitTempFile();
    } catch (const platform::RuntimeError& e) {
        if (IsStorageError(e.Number())) MsgCannotWrite(e.Number(), TempPath, "Finish");
        return;
    } catch (const std::exception&) {
        return;
    }
    QDir::setCurrent(folder);
    // The rename replaces a level set of that name in one step, or leaves
    // it. It runs once more after a failure; a level set of that name is
    // never deleted to make room (on this system a rename replaces a file
    // itself, so one that failed had another reason, and the earlier level
    // set would have been lost with nothing in its place).
    int failure = 0;
    for (int run = 0; run < 2; ++run) {
        try {
            platform::RenameFile(QFile::encodeName(TempPath).toStdString(), QFile::encodeName(target).toStdString());
        } catch (const platform::RuntimeError& e) {
            failure = e.Number();
            continue;
        } catch (const std::exception&) {
            failure = 0;
            continue;
        }
        UnlockWorkingFile(); // the level set is written: another wizard may start
        finished_ = true;
        levelSetPath_ = target;
        // The finish window offers to compile; the headless command
        // has no main window to show it in.
        if (frmMain::Instance()) modGloabals::ShowForm<frmFinished>();
        Unload();
        return;
    }
    if (IsStorageError(failure)) MsgCannotWrite(failure, target, "Finish");
}

// ---- Back, Restart, Cancel -------------------------------------------------

void frmWizard::cmdPrev_Click() {
    if (CurrentStep <= 0) return;
    MovePage(CurrentStep, kHiddenLeft);
    --CurrentStep;
    MovePage(CurrentStep, kShownLeft);
    prgStep->setValue(CurrentStep);
    if (CurrentStep == 0) cmdPrev->setEnabled(false);
    FocusPage(CurrentStep);
}

void frmWizard::cmdRestart_Click() {
    if (Msg(11) != MsgAnswer::Yes) return;
    try {
        CloseTempFile();
    } catch (const std::exception&) {
    }
    DeleteTempFile();
    CurrentStep = 0;
    Start();
}

void frmWizard::cmdCancel_Click() {
    try {
        CloseTempFile();
    } catch (const std::exception&) {
    }
    DeleteTempFile();
    Unload();
}
