#include "wizard/frmWizard.h"

#include "compile/frmFinished.h"
#include "ui/FrameBox.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"
#include "wizard/PictureGrid.h"

#include <QCheckBox>
#include <QComboBox>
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

namespace vantrel {

using namespace modWizard;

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

// The ticks of a grid of check boxes, and back.
template <size_t N>
std::array<bool, N> Ticks(const std::array<QCheckBox*, N>& boxes) {
    std::array<bool, N> ticks{};
    for (size_t i = 0; i < N; ++i) ticks[i] = boxes[i]->isChecked();
    return ticks;
}
template <size_t N>
void Tick(const std::array<QCheckBox*, N>& boxes, const std::array<bool, N>& ticks) {
    for (size_t i = 0; i < N; ++i) boxes[i]->setChecked(ticks[i]);
}

QGroupBox* Frame(QWidget* page, const char* caption, int left, int top, int width, int height) {
    return NewFrame(page, QString::fromLatin1(caption), left, top, width, height);
}

// The width a text box needs to show `sample` whole, as QLineEdit measures
// its own size: the text, the cursor, its inner margins and its border.
int TextBoxWidthFor(const QLineEdit* box, const QString& sample) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    constexpr int kInnerMargin = 2; // QLineEdit keeps 2 pixels each side of the text
    const QMargins text = box->textMargins(), contents = box->contentsMargins();
    const int width = box->fontMetrics().horizontalAdvance(sample) + 1 + 2 * kInnerMargin + text.left() + text.right() +
                      contents.left() + contents.right();
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, box->height()), box).width();
}

QLineEdit* TextBox(QWidget* parent, const char* text, int left, int top, int width, int height) {
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    box->setMaxLength(TextBoxLength);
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
    prgStep->setAccessibleName(QStringLiteral("Wizard progress"));
    prgStep->setAccessibleDescription(QStringLiteral("The page shown, of pages 0 to 10"));

    BuildPages();

    // Each caption keeps its text and gains an access key ("&" marks it)
    // that no menu title of the main window takes: Alt+R, Alt+A, Alt+N
    // (Alt+I once it reads Finish) and Alt+C.
    auto button = [this](const char* caption, int left, int width) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setAutoDefault(true);
        twips::Place(b, left, 4440, width, 495);
        return b;
    };
    cmdRestart = button("&Restart", 360, 1215);
    // A pixel narrower than the others: at its full width it would reach one
    // pixel under Next.
    cmdPrev = button("<< B&ack", 2400, 1200);
    cmdPrev->setEnabled(false);
    cmdNext = button("&Next >>", 3600, 1215);
    cmdNext->setDefault(true);
    cmdCancel = button("&Cancel", 5400, 1215);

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

    // The boxes open with the wizard's default answers.
    ShowAnswers(Answers{});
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
    txtLevelName->setMaxLength(LevelNameLength);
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
    optCustom =
        new QRadioButton(QStringLiteral("Custom Setup:  A few questions, but you get some variety."), fraOptions);
    twips::Place(optCustom, 240, 1320, 5535, 375);
    lblWriting = new QLabel(p[4]);
    lblWriting->setAlignment(Qt::AlignCenter);
    // 240 high, so it ends where the bar below it begins.
    twips::Place(lblWriting, 120, 3720, 6015, 240);
    prgWrite = ProgressBar(p[4], 0, 3960, 6255, 375);
    prgWrite->setAccessibleName(QStringLiteral("Levels written"));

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
    cboPatterns->addItems({QStringLiteral("Circle"), QStringLiteral("Figure_8"), QStringLiteral("Huge_Oval"),
                           QString::fromLatin1(NoPattern), QStringLiteral("Oval"), QStringLiteral("ZigZag")});
    cboPatterns->lineEdit()->setMaxLength(TextBoxLength);
    cboPatterns->lineEdit()->setAccessibleName(QStringLiteral("Pattern"));
    twips::Place(cboPatterns, 120, 240, 1695, 315);
    lblWCustom = new QLabel(p[5]);
    lblWCustom->setAlignment(Qt::AlignHCenter | Qt::AlignTop); // as the other status labels
    lblWCustom->setWordWrap(true);
    twips::Place(lblWCustom, 1320, 2520, 3375, 1215);
    prgWCustom = ProgressBar(p[5], 0, 3960, 6135, 375);
    prgWCustom->setAccessibleName(QStringLiteral("Levels written"));

    // Page 7: the boss.
    fraPhase = Frame(p[7], "Phase", 240, 600, 1215, 615);
    txtPhase = TextBox(fraPhase, "", 120, 240, 975, 285);
    fraTimer = Frame(p[7], "Timer", 1560, 600, 1335, 615);
    txtTimer = TextBox(fraTimer, "", 120, 240, 1095, 285);
    fraPower = Frame(p[7], "Power", 3000, 600, 1335, 615);
    txtPower = TextBox(fraPower, "", 120, 240, 1095, 285);

    // Page 8: the enemy's image and strength.
    for (int i = 0; i < 64; ++i) {
        auto* box = new QCheckBox(p[8]);
        twips::Place(box, 120 + 240 * (i % 8), 480 + 240 * (i / 8), 255, 255);
        chk1[static_cast<size_t>(i)] = box;
    }
    lblStrength = new QLabel(QStringLiteral("Strength of the enemy:"), p[8]);
    twips::Move(lblStrength, 2160, 600);
    lblStrength->adjustSize();
    txtStrength = TextBox(p[8], "", 3840, 600, 1215, 285);
    lblStrength->setBuddy(txtStrength);
    txtStrength->setAccessibleName(QStringLiteral("Strength of the enemy"));
    std::vector<QCheckBox*> enemy(chk1.begin(), chk1.end());
    grdEnemy_ = new PictureGrid(QStringLiteral("Enemy image"), enemy, 8, {}, this);

    // Page 9: the boss's two images, side by side.
    for (int i = 0; i < 128; ++i) {
        const int cell = i % 64, left = i < 64 ? 360 : 2280;
        auto* box = new QCheckBox(p[9]);
        twips::Place(box, left + 240 * (cell % 8), 840 + 240 * (cell / 8), 255, 255);
        chk2[static_cast<size_t>(i)] = box;
    }
    // For the keyboard and for screen readers the two halves are one
    // picture 16 columns wide, as the eye sees them.
    std::vector<QCheckBox*> boss;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) boss.push_back(chk2[static_cast<size_t>(c < 8 ? 8 * r + c : 64 + 8 * r + c - 8)]);
    grdBoss_ = new PictureGrid(
        QStringLiteral("Boss image"), boss, 16,
        [](int, int column) {
            return column < 8 ? QStringLiteral("Left half (bossl)") : QStringLiteral("Right half (bossr)");
        },
        this);
}

void frmWizard::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    // Docked to the left edge, 375 wide as laid out, but ending where the
    // pages and the Restart button begin (360) rather than a pixel under them.
    prgStep->setGeometry(0, 0, std::min(twips::ToPixels(375), twips::ToPixels(kShownLeft)), height());
}

void frmWizard::Form_Load() {
    setWindowIcon(ResourceIcon(104));
    SetOuterSizeTwips(6840, 5340);
    modWizard::Load();
    Start();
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
    case Qt::Key_Escape: cmdCancel->click(); return;
    default: Form::keyPressEvent(event);
    }
}

// ---- the answers ----------------------------------------------------------

Answers frmWizard::ReadAnswers() const {
    Answers a;
    a.txtName = txtName->text();
    a.txtEmail = txtEmail->text();
    a.txtLevelName = txtLevelName->text();
    a.txtNumLevels = txtNumLevels->text();
    a.optCustom = optCustom->isChecked();
    a.txtNumEnemies = txtNumEnemies->text();
    a.txtB4Boss = txtB4Boss->text();
    a.cboPatterns = cboPatterns->currentText();
    a.txtPhase = txtPhase->text();
    a.txtTimer = txtTimer->text();
    a.txtPower = txtPower->text();
    a.txtStrength = txtStrength->text();
    a.chk1 = Ticks(chk1);
    a.chk2 = Ticks(chk2);
    return a;
}

void frmWizard::ShowAnswers(const Answers& a) {
    txtName->setText(a.txtName); // a box with a length limit keeps what fits
    txtEmail->setText(a.txtEmail);
    txtLevelName->setText(a.txtLevelName);
    txtNumLevels->setText(a.txtNumLevels);
    (a.optCustom ? optCustom : optQuick)->setChecked(true);
    txtNumEnemies->setText(a.txtNumEnemies);
    txtB4Boss->setText(a.txtB4Boss);
    cboPatterns->setCurrentText(a.cboPatterns);
    txtPhase->setText(a.txtPhase);
    txtTimer->setText(a.txtTimer);
    txtPower->setText(a.txtPower);
    txtStrength->setText(a.txtStrength);
    Tick(chk1, a.chk1);
    Tick(chk2, a.chk2);
}

// ---- Next, Back, Restart, Cancel ---------------------------------------------
// The pages' rules are modWizard's (core/WizardPages.h); the window reads its
// answers, shows the writing of the levels, and moves the pages.

PageHooks frmWizard::HooksFor(int page) {
    PageHooks hooks;
    if (page != 4 && page != 5) return hooks;
    QLabel* label = page == 4 ? lblWriting : lblWCustom;
    hooks.writingLevels = [label] {
        label->setText(QString::fromLatin1(kWriting));
        label->repaint();
    };
    hooks.progress = LevelProgress(page == 4 ? prgWrite : prgWCustom);
    return hooks;
}

void frmWizard::cmdNext_Click() {
    const int shown = CurrentStep;
    const NextResult next = modWizard::Next(ReadAnswers(), HooksFor(shown));
    // The caption reads Finish from page 9 on, even when its writer failed.
    if (shown == 9) cmdNext->setText(QStringLiteral("F&inish"));
    if (next.outcome == NextResult::Finished) {
        finished_ = true;
        levelSetPath_ = next.levelSet;
        // The finish window offers to compile.
        modGloabals::ShowForm<frmFinished>();
        Unload();
        return;
    }
    if (next.outcome != NextResult::Moved) return;
    if (shown == 0) cmdPrev->setEnabled(true);
    if (shown == 3) {
        prgWrite->setMaximum(NumLevels);
        prgWrite->setValue(0);
        prgWCustom->setMaximum(NumLevels);
    }
    prgStep->setValue(CurrentStep);
    MovePage(shown, kHiddenLeft);
    MovePage(CurrentStep, kShownLeft);
    FocusPage(CurrentStep);
}

void frmWizard::cmdPrev_Click() {
    const int shown = CurrentStep;
    if (!modWizard::Back()) return;
    MovePage(shown, kHiddenLeft);
    MovePage(CurrentStep, kShownLeft);
    prgStep->setValue(CurrentStep);
    if (CurrentStep == 0) cmdPrev->setEnabled(false);
    FocusPage(CurrentStep);
}

void frmWizard::cmdRestart_Click() {
    if (modWizard::Restart()) Start();
}

void frmWizard::cmdCancel_Click() {
    modWizard::Cancel();
    Unload();
}

} // namespace vantrel
