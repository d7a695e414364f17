#pragma once
// frmWizard: the level wizard. Eleven pages, one shown at a time; each Next
// checks the page's answers and appends the page's section of the level-set
// source to the working file through modWizard's writers. Finish gives the
// working file the level set's name.
//
// The pages' rules (checks, messages, writers) are modWizard's, in the core
// (core/WizardPages.h): the window reads its controls into answers and hands
// them over, as `vantrel --create` hands over the answers of its JSON file.
// The controls are public, for tests.
#include "core/WizardPages.h"
#include "ui/Form.h"

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vantrel {

class PictureGrid;

class frmWizard : public Form {
    Q_OBJECT
public:
    static constexpr int kPages = modWizard::Pages;
    // Page panels are shown at left 360 and put away at left -10000 (twips).
    static constexpr int kShownLeft = 360;
    static constexpr int kHiddenLeft = -10000;

    explicit frmWizard(QWidget* parent = nullptr);

    void Form_Load() override;
    bool IsDialogLike() const override { return true; }

    // Puts the window on page 0; the load step and Restart call it.
    void Start();

    // Event handlers of the four buttons.
    void cmdNext_Click();
    void cmdPrev_Click();
    void cmdRestart_Click();
    void cmdCancel_Click();

    // True once Finish has given the level set its name; the window is then
    // unloaded. LevelSetPath() is the file written.
    bool IsFinished() const { return finished_; }
    QString LevelSetPath() const { return levelSetPath_; }

    // The page shown, as its position says (-1 when none is at left 360).
    int PageShown() const;

    // The answers in the controls, and answers put into them, as a user
    // would type and click them (a box keeps what fits).
    modWizard::Answers ReadAnswers() const;
    void ShowAnswers(const modWizard::Answers& answers);

    QProgressBar* prgStep = nullptr;
    std::array<QWidget*, kPages> picStep{};
    std::array<QLabel*, kPages> lblStep{};
    QPushButton* cmdRestart = nullptr;
    QPushButton* cmdPrev = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblQuote = nullptr;
    // page 1
    QGroupBox* fraName = nullptr;
    QLineEdit* txtName = nullptr;
    QGroupBox* fraEmail = nullptr;
    QLineEdit* txtEmail = nullptr;
    // page 2
    QGroupBox* fraLevelName = nullptr;
    QLineEdit* txtLevelName = nullptr;
    // page 3
    QGroupBox* fraNumLevels = nullptr;
    QLineEdit* txtNumLevels = nullptr;
    // page 4
    QGroupBox* fraOptions = nullptr;
    QRadioButton* optQuick = nullptr;
    QRadioButton* optCustom = nullptr;
    QLabel* lblWriting = nullptr;
    QProgressBar* prgWrite = nullptr;
    // page 5
    QGroupBox* fraNumEnemies = nullptr;
    QLineEdit* txtNumEnemies = nullptr;
    QGroupBox* fraLevelsB4Boss = nullptr;
    QLineEdit* txtB4Boss = nullptr;
    QGroupBox* fraPatterns = nullptr;
    QComboBox* cboPatterns = nullptr;
    QLabel* lblWCustom = nullptr;
    QProgressBar* prgWCustom = nullptr;
    // page 7
    QGroupBox* fraPhase = nullptr;
    QLineEdit* txtPhase = nullptr;
    QGroupBox* fraTimer = nullptr;
    QLineEdit* txtTimer = nullptr;
    QGroupBox* fraPower = nullptr;
    QLineEdit* txtPower = nullptr;
    // page 8
    std::array<QCheckBox*, 64> chk1{};
    QLabel* lblStrength = nullptr;
    QLineEdit* txtStrength = nullptr;
    // page 9
    std::array<QCheckBox*, 128> chk2{};

    // The two pictures as the keyboard and screen readers meet them: the
    // enemy's 8 by 8, the boss's 16 by 8.
    PictureGrid* EnemyGrid() const { return grdEnemy_; }
    PictureGrid* BossGrid() const { return grdBoss_; }

protected:
    // Enter presses Next (a focused button presses itself); Esc presses Cancel.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildPages();
    void MovePage(int page, int left);
    void FocusPage(int page);
    // What the window shows while page `page` writes its levels.
    modWizard::PageHooks HooksFor(int page);

    bool finished_ = false;
    QString levelSetPath_;
    PictureGrid* grdEnemy_ = nullptr;
    PictureGrid* grdBoss_ = nullptr;
};

} // namespace vantrel
