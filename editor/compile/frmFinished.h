#pragma once
// frmFinished: the finish window the level wizard opens when the user clicks
// Finish. Compile opens the compile window (or brings an open one to the
// front), which compiles the level set the wizard has just written; Close
// just closes; Open in Editor asks for that level set to be opened in the
// level-set window (the main window's workbench opens it, shows its Levels
// panel and closes this window).
#include "ui/Form.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace vantrel {

class frmFinished : public Form {
    Q_OBJECT
public:
    explicit frmFinished(QWidget* parent = nullptr);

    void Form_Load() override;
    bool IsDialogLike() const override { return true; }

    void cmdCompile_Click();
    void cmdClose_Click();
    void cmdOpenInEditor_Click();

    // The level set the wizard has just left in the build folder.
    static QString WizardLevelSet();

    QLabel* lblMessage = nullptr;
    QPushButton* cmdCompile = nullptr;
    QPushButton* cmdClose = nullptr;
    QGroupBox* fraStatus = nullptr;
    QLabel* lblStatus = nullptr;
    // After the window's own buttons, below the status frame.
    QPushButton* cmdOpenInEditor = nullptr;

signals:
    // Open in Editor: the level set at `path` is to be opened for editing.
    void OpenInEditorRequested(const QString& path);
};

} // namespace vantrel
