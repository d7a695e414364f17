#pragma once
// The level wizard's pages without their window: the answers a user gives,
// keyed like the wizard's controls, and the page rules, the work of Next,
// Back, Restart and Cancel. Each page's step checks its answers (with the
// wizard's "Level Wizard" messages, through platform::MessageBox) and writes
// its section of the level set with modWizard's writers. The wizard window
// reads its controls into answers and calls these; `vantrel --create` reads
// them from a JSON file and calls the very same ones.
#include "core/modWizard.h"

#include <QString>
#include <array>
#include <functional>

namespace vantrel::modWizard {

inline constexpr int Pages = 11; // numbered 0 to 10

// What the boxes hold of a text typed into them: the level-name box keeps 8
// characters, every other text box (the pattern box too) 32767.
inline constexpr int LevelNameLength = 8;
inline constexpr int TextBoxLength = 32767;

// The answers, keyed like the controls that take them; the defaults are
// what the window shows when it opens.
struct Answers {
    QString txtName, txtEmail;        // page 1
    QString txtLevelName;             // page 2
    QString txtNumLevels;             // page 3
    bool optCustom = false;           // page 4: quick setup unless set
    QString txtNumEnemies, txtB4Boss; // page 5
    QString cboPatterns = QString::fromLatin1(NoPattern);
    QString txtPhase = QStringLiteral("0"); // page 7
    QString txtTimer = QStringLiteral("0");
    QString txtPower = QStringLiteral("100");
    QString txtStrength = QStringLiteral("3"); // page 8
    Image chk1{};                              // page 8: the enemy's image
    std::array<bool, 128> chk2{};              // page 9: the boss's left half, then its right half

    // The answers as the boxes would hold them: each text cut to its box's
    // length.
    Answers Typed() const;
    bool operator==(const Answers&) const = default;
};

// What the window shows while a page writes its levels.
struct PageHooks {
    // Right before page 4 (quick setup) or page 5 writes the levels.
    std::function<void()> writingLevels;
    // After each level written, with its number.
    Progress progress;
};

// The wizard's load step: the working file is the build folder's
// "temp.crv" (TempPath, TempFile), and the wizard is on page 0.
void Load();

// What one press of Next did.
struct NextResult {
    enum Outcome { Stayed, Moved, Finished } outcome = Stayed;
    QString levelSet; // Finished: the level set's file
};

// Next: runs the step of page CurrentStep with the answers. A step that
// completes moves CurrentStep on (from page 4 with quick setup to page 6);
// one that stops leaves it, having said why where there is a message, and
// having taken back what it began to write when the disk refused a write.
// Next on page 10 is Finish: the working file, written to the disk in full,
// becomes LevelName + ".crv" in the build folder, replacing a level set of
// that name in one step; when either fails, that level set stays as it was
// and the user is told why.
NextResult Next(const Answers& answers, const PageHooks& hooks = {});

// Back: the page before; false on page 0. Nothing written is taken back.
bool Back();

// Restart: asks first; on Yes the working file goes and the wizard is on
// page 0 (true). The answers stay as they are.
bool Restart();

// Cancel: the working file goes.
void Cancel();

} // namespace vantrel::modWizard
