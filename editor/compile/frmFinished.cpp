#include "compile/frmFinished.h"

#include "compile/frmCompile.h"
#include "core/modWizard.h"
#include "ui/FrameBox.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace vantrel {

namespace {
// Open in Editor's row below the status frame (which ends at 3135), as wide
// as its words need at the window's font, centred under the frame.
constexpr int kOpenWidth = 1575;
constexpr int kOpenLeft = 120 + (2415 - kOpenWidth) / 2;
constexpr int kOpenTop = 3255;
constexpr int kOpenRow = kOpenTop + 495 - 3135;
} // namespace

frmFinished::frmFinished(QWidget* parent) : Form(parent) {
    setWindowTitle(QStringLiteral("Finished"));
    // Laid out for an 8-point dialog font; Liberation Sans has the metrics
    // of the classic dialog faces.
    QFont f = font();
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), f.family()});
    f.setPointSizeF(8.0);
    setFont(f);

    lblMessage = new QLabel(QStringLiteral("Choose an option:"), this);
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    twips::Place(lblMessage, 480, 120, 1575, 495);

    cmdCompile = new QPushButton(QStringLiteral("Com&pile"), this);
    twips::Place(cmdCompile, 720, 840, 1215, 495);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    twips::Place(cmdClose, 720, 1320, 1215, 495);

    fraStatus = NewFrame(this, QStringLiteral("Status"), 120, 1920, 2415, 1215);
    lblStatus = new QLabel(QStringLiteral("Ready for command"), fraStatus);
    lblStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    twips::Place(lblStatus, 240, 360, 1935, 615);

    // An addition below the window as it was laid out: the window grows by
    // its row, and everything above stays where it was.
    cmdOpenInEditor = new QPushButton(tr("&Open in Editor"), this);
    cmdOpenInEditor->setObjectName(QStringLiteral("cmdOpenInEditor"));
    cmdOpenInEditor->setAccessibleName(tr("Open in Editor"));
    cmdOpenInEditor->setAccessibleDescription(tr("Opens the new level set in the editor, with its Levels panel"));
    cmdOpenInEditor->setToolTip(tr("Open the new level set in the editor, with its Levels panel"));
    twips::Place(cmdOpenInEditor, kOpenLeft, kOpenTop, kOpenWidth, 495);

    connect(cmdCompile, &QPushButton::clicked, this, &frmFinished::cmdCompile_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmFinished::cmdClose_Click);
    connect(cmdOpenInEditor, &QPushButton::clicked, this, &frmFinished::cmdOpenInEditor_Click);
    setTabOrder(cmdCompile, cmdClose);
    setTabOrder(cmdClose, cmdOpenInEditor);
}

void frmFinished::Form_Load() {
    setWindowIcon(ResourceIcon(104));
    SetOuterSizeTwips(2685, 3600 + kOpenRow);
}

QString frmFinished::WizardLevelSet() {
    return QDir(modGloabals::BuildPath()).filePath(modWizard::LevelName + QStringLiteral(".crv"));
}

void frmFinished::cmdOpenInEditor_Click() { emit OpenInEditorRequested(WizardLevelSet()); }

void frmFinished::cmdCompile_Click() {
    // A new compile window compiles the wizard's level set as it loads; one
    // that is open already comes to the front and compiles it too (after the
    // compile it may be running), so its status is never an earlier
    // compile's.
    frmCompile* open = modGloabals::LoadedForm<frmCompile>();
    frmCompile* compile = modGloabals::ShowForm<frmCompile>();
    if (open) compile->CompileWizardLevelSet();
    Unload();
}

void frmFinished::cmdClose_Click() { Unload(); }

} // namespace vantrel
