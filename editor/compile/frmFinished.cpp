#include "compile/frmFinished.h"

#include "compile/frmCompile.h"
#include "ui/FrameBox.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace vantrel {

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

    connect(cmdCompile, &QPushButton::clicked, this, &frmFinished::cmdCompile_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmFinished::cmdClose_Click);
}

void frmFinished::Form_Load() {
    setWindowIcon(ResourceIcon(104));
    SetOuterSizeTwips(2685, 3600);
}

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
