#pragma once
// frmMenuCompile: the compile chooser behind File > Compile.... The user picks
// a level set (".crv") anywhere with the drive, folder and file lists; OK or
// a double-click hands it to the compile window.
#include "ui/Form.h"

#include "kestrix/FileData.h"

class QPushButton;

namespace vantrel {

class DirList;
class DriveList;
class FileList;

class frmMenuCompile : public Form {
    Q_OBJECT
public:
    explicit frmMenuCompile(QWidget* parent = nullptr);

    void Form_Load() override;
    bool IsDialogLike() const override { return true; }

    void drvSource_Change();
    void dirSource_Change();
    void filSource_Click();
    void filSource_DblClick();
    void cmdOK_Click();
    void cmdCancel_Click();
    // Hands the selected file to the compile window.
    void Remote();

    DriveList* drvSource = nullptr;
    DirList* dirSource = nullptr;
    FileList* filSource = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    // Enter presses OK, Esc presses Cancel.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vantrel
