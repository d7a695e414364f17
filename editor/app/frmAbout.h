#pragma once
// frmAbout: the About box. Title, version and description of the editor, and
// System Info..., which starts the system information tool named in the
// registry (on Linux, when the registry names none, one found on the PATH).
#include "platform/registry.h"
#include "ui/Form.h"

class QLabel;
class QPushButton;

namespace vantrel {

class frmAbout : public Form {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    void Form_Load() override;
    bool IsDialogLike() const override { return true; }

    void cmdOK_Click();
    void cmdSysInfo_Click();

    // Starts the system information tool, or says it is unavailable.
    void StartSysInfo();

    // Reads the value `SubKeyRef` of the key `KeyName` under `KeyRoot`
    // (read access only) into `KeyVal`: a string without its terminating
    // NUL, a REG_DWORD as signed decimal text; other types leave `KeyVal`
    // as it was. False, with `KeyVal` empty, when the key or the value
    // cannot be read (a value over 1024 bytes included).
    static bool GetKeyValue(platform::HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);

    // System information programs tried on Linux, in order, when the
    // registry names no tool.
    static const QStringList& LinuxSysInfoPrograms();

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;  // the etched separator, Line1(0) and Line1(1)
    void keyPressEvent(QKeyEvent* event) override; // Enter and Esc press OK

private:
    void Start(const QString& program);
    // The layout's twips times scale_, and controls placed in them.
    int Tw(int twips) const;
    QLabel* Label(const QString& text, int left, int top, int width, int height);
    QPushButton* Button(const char* caption, int left, int top, int width, int height);

    // How much larger than its design the box is drawn: the desktop's font
    // size over the usual 9 points, at least 1.
    double scale_ = 1.0;
};

} // namespace vantrel
