#pragma once
// Shared by the editor's QtTest programs that drive windows: what
// CoreTestSupport.h gives (a throw-away program folder, files read and
// written whole), answers every wizard page accepts, and a walk through the
// wizard's pages. The rest (the helper processes, the small disk, the
// temporary folders) is the tests' shared support, testsupport/.
#include "CoreTestSupport.h"
#include "core/modWizard.h"
#include "testsupport/Process.h"
#include "testsupport/SmallDisk.h"
#include "ui/modGloabals.h"
#include "wizard/frmWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace vantrel;
using testsupport::SmallDisk;

// Answers every page accepts: custom setup, 4 levels, 7 enemies, a boss
// every other level.
inline modWizard::Answers ValidAnswers() {
    modWizard::Answers a;
    a.txtName = QStringLiteral("Ann");
    a.txtEmail = QStringLiteral("ann@example.org");
    a.txtLevelName = QStringLiteral("ABC");
    a.txtNumLevels = QStringLiteral("4");
    a.optCustom = true;
    a.txtNumEnemies = QStringLiteral("7");
    a.txtB4Boss = QStringLiteral("2");
    return a;
}

// Types the valid answers into the wizard's boxes.
inline void FillValid(frmWizard* w) { w->ShowAnswers(ValidAnswers()); }

// Presses Next until page `page` or beyond is reached; false when a step
// stops first.
inline bool NextTo(frmWizard* w, int page) {
    while (modWizard::CurrentStep < page) {
        const int before = modWizard::CurrentStep;
        w->cmdNext->click();
        if (modWizard::CurrentStep == before) return false;
    }
    return true;
}

#ifdef LOCK_HOLDER
// Another editor's level wizard: a process of its own that holds a program
// folder's working file until it is told to let go (Release), or is killed.
struct OtherWizard : testsupport::HelperProcess {
    // True once it holds the working file of `root`.
    bool Start(const QString& root) { return HelperProcess::Start(QStringLiteral(LOCK_HOLDER), {root}, "held"); }
};
#endif
