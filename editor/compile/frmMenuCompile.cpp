#include "compile/frmMenuCompile.h"

#include "compile/FileLists.h"
#include "compile/frmCompile.h"
#include "core/modCompiler.h"
#include "platform/msgbox.h"
#include "ui/AccessibleNames.h"
#include "ui/FocusMarks.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

namespace vantrel {

frmMenuCompile::frmMenuCompile(QWidget* parent) : Form(parent) {
    setWindowTitle(QStringLiteral("Compiling:"));
    // Laid out for an 8-point dialog font; Liberation Sans has the metrics
    // of the classic dialog faces.
    QFont f = font();
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), f.family()});
    f.setPointSizeF(8.0);
    setFont(f);

    drvSource = new DriveList(this);
    twips::Place(drvSource, 120, 120, 1575, 315);
    dirSource = new DirList(this);
    twips::Place(dirSource, 120, 480, 1575, 1440);
    filSource = new FileList(QStringLiteral("*.crv"), this);
    twips::Place(filSource, 1800, 120, 1575, 1845);
    drvSource->setAccessibleName(QStringLiteral("Drive"));
    NameScrollArea(dirSource, QStringLiteral("Folders"));
    NameScrollArea(filSource, QStringLiteral("Level sets"), QStringLiteral("The level sets (.crv) in the folder"));
    FocusRowDelegate::Install(dirSource);
    FocusRowDelegate::Install(filSource);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    twips::Place(cmdOK, 360, 2040, 1215, 495);
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    twips::Place(cmdCancel, 1920, 2040, 1215, 495);

    connect(drvSource, &DriveList::Changed, this, &frmMenuCompile::drvSource_Change);
    connect(dirSource, &DirList::Changed, this, &frmMenuCompile::dirSource_Change);
    connect(filSource, &FileList::Click, this, &frmMenuCompile::filSource_Click);
    connect(filSource, &FileList::DblClick, this, &frmMenuCompile::filSource_DblClick);
    connect(cmdOK, &QPushButton::clicked, this, &frmMenuCompile::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMenuCompile::cmdCancel_Click);
}

void frmMenuCompile::Form_Load() {
    setWindowIcon(ResourceIcon(103));
    SetOuterSizeTwips(3645, 2985);
    // The drive list shows the current drive; the folder list starts in the
    // build folder wherever that is.
    drvSource->Refresh(QDir::currentPath());
    dirSource->SetPath(modGloabals::BuildPath());
    filSource->SetPath(dirSource->Path());
}

void frmMenuCompile::drvSource_Change() {
    const QString drive = drvSource->Drive();
    if (!QFileInfo(drive).isReadable()) {
        // A volume gone or closed to us since the list was made.
        platform::MessageBox(QStringLiteral("The drive %1 cannot be read.").arg(drive).toStdString(),
                             platform::MsgButtons::OK, platform::MsgIcon::Warning, modGloabals::AppTitle);
        drvSource->Refresh(dirSource->Path());
        return;
    }
    dirSource->SetPath(drive);
}

void frmMenuCompile::dirSource_Change() { filSource->SetPath(dirSource->Path()); }

void frmMenuCompile::filSource_Click() { cmdOK->setEnabled(true); }

void frmMenuCompile::filSource_DblClick() { cmdOK_Click(); }

void frmMenuCompile::cmdOK_Click() {
    // The folder or drive changed since the click: nothing is selected.
    if (filSource->FileName().isEmpty()) return;
    Remote();
    Unload();
}

void frmMenuCompile::cmdCancel_Click() { Unload(); }

void frmMenuCompile::Remote() {
    const kestrix::FileData level = modCompiler::LevelRecord(filSource->Path(), filSource->FileName());
    frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
    if (!compile) compile = new frmCompile; // loaded by RemoteCompile
    compile->Remote = true;
    compile->RemoteCompile(level);
}

void frmMenuCompile::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cmdOK->isEnabled()) cmdOK->click();
        return;
    case Qt::Key_Escape: cmdCancel->click(); return;
    default: Form::keyPressEvent(event);
    }
}

} // namespace vantrel
