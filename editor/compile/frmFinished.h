#pragma once
// frmFinished: the finish window the level wizard opens when the user clicks
// Finish. Compile opens the compile window (or brings an open one to the
// front), which compiles the level set the wizard has just written; Close
// just closes.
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

    QLabel* lblMessage = nullptr;
    QPushButton* cmdCompile = nullptr;
    QPushButton* cmdClose = nullptr;
    QGroupBox* fraStatus = nullptr;
    QLabel* lblStatus = nullptr;
};

} // namespace vantrel
