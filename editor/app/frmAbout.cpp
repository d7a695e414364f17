#include "app/frmAbout.h"

#include "platform/msgbox.h"
#include "platform/process.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <cstring>

namespace vantrel {

namespace {

// The application's version: major, minor, revision.
constexpr int kMajor = 2, kMinor = 0, kRevision = 0;

const char* const kDescription = "Level Editor for corvane 1.4 for the TI-82, TI-83, TI-83plus, TI85, and TI-86.";
const char* const kDisclaimer =
    "Warning: By using this program you agree that you have read and understand the "
    "terms presented in the license agreement.";
const char* const kUnavailable = "System Information Is Unavailable At This Time";

QLabel* Label(QWidget* parent, const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    twips::Place(label, left, top, width, height);
    return label;
}

QPushButton* Button(QWidget* parent, const char* caption, int left, int top, int width, int height) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setAutoDefault(true); // a focused button takes Enter itself
    twips::Place(button, left, top, width, height);
    return button;
}

} // namespace

frmAbout::frmAbout(QWidget* parent) : Form(parent) {
    // Laid out, like the wizard, for an 8-point dialog font.
    QFont f = font();
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), f.family()});
    f.setPointSizeF(8.0);
    setFont(f);

    picIcon = new QLabel(this);
    picIcon->setAlignment(Qt::AlignCenter);
    twips::Place(picIcon, 240, 240, 540, 540);
    lblTitle = Label(this, QString(), 1050, 240, 3885, 480);
    QFont title = f;
    title.setPointSizeF(12.0);
    title.setBold(true);
    lblTitle->setFont(title);
    lblVersion = Label(this, QString(), 1050, 780, 3885, 225);
    lblDescription = Label(this, QString::fromLatin1(kDescription), 1050, 1125, 3885, 1170);
    lblDisclaimer = Label(this, QString::fromLatin1(kDisclaimer), 255, 2625, 3870, 825);
    cmdOK = Button(this, "OK", 4245, 2625, 1260, 345);
    cmdOK->setDefault(true);
    cmdSysInfo = Button(this, "&System Info...", 4260, 3075, 1245, 345);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::Form_Load() {
    // The box's controls reach down to 3420 twips: its 5730 x 3555 is the inside.
    SetClientSizeTwips(5730, 3555);
    const QString appTitle = QString::fromLatin1(modGloabals::AppTitle);
    setWindowTitle(QStringLiteral("About ") + appTitle);
    lblVersion->setText(QStringLiteral("Version %1.%2.%3").arg(kMajor).arg(kMinor).arg(kRevision));
    lblTitle->setText(appTitle);
    modGloabals::CenterForm(this);
    const QIcon icon = ResourceIcon(101);
    setWindowIcon(icon);
    picIcon->setPixmap(icon.pixmap(32, 32));
    cmdOK->setFocus();
}

void frmAbout::paintEvent(QPaintEvent* event) {
    Form::paintEvent(event);
    QPainter p(this);
    // Line1(1): the shadowed upper half of the etched separator; Line1(0):
    // the lit lower half, two units wide. The palette's own shadow and light
    // (grey and white on the classic light palette), as the frames' etched
    // lines have them, so the separator is etched on a dark palette too.
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.drawLine(twips::ToPixels(QPoint(90, 2445)), twips::ToPixels(QPoint(5654, 2445)));
    p.setPen(QPen(palette().color(QPalette::Light), 2));
    p.drawLine(twips::ToPixels(QPoint(105, 2460)) + QPoint(0, 1), twips::ToPixels(QPoint(5654, 2460)) + QPoint(0, 1));
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: cmdOK->click(); return;
    default: Form::keyPressEvent(event);
    }
}

void frmAbout::cmdOK_Click() { Unload(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

const QStringList& frmAbout::LinuxSysInfoPrograms() {
    static const QStringList programs = {QStringLiteral("kinfocenter"), QStringLiteral("hardinfo2"),
                                         QStringLiteral("hardinfo"), QStringLiteral("lshw-gtk")};
    return programs;
}

void frmAbout::Start(const QString& program) {
    // One program path, no shell and no splitting: whatever the registry
    // holds is never read as a command line.
    platform::StartProcess({program.toStdString(), {}, platform::WindowStyle::NormalFocus, {}, {}});
}

void frmAbout::StartSysInfo() {
    try {
        QString path;
        if (GetKeyValue(platform::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                        QStringLiteral("PATH"), path)) {
            Start(path);
            return;
        }
        if (GetKeyValue(platform::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                        QStringLiteral("MSINFO"), path)) {
            const QString program = path + QStringLiteral("/MSINFO32.EXE");
            if (QFileInfo(program).isFile()) {
                Start(program);
                return;
            }
        }
        // Linux has no registered tool as a rule: the first known one on the PATH.
        for (const QString& name : LinuxSysInfoPrograms()) {
            const QString program = QStandardPaths::findExecutable(name);
            if (!program.isEmpty()) {
                Start(program);
                return;
            }
        }
    } catch (const std::exception&) {
        // A tool that cannot be started ends in the message below.
    }
    platform::MessageBox(kUnavailable, platform::MsgButtons::OK, platform::MsgIcon::None, modGloabals::AppTitle);
}

bool frmAbout::GetKeyValue(platform::HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal) {
    using namespace platform;
    const QByteArray keyName = KeyName.toLatin1();
    const QByteArray valueName = SubKeyRef.toLatin1();
    HKEY key = nullptr;
    // Read access only: the About box never changes the registry.
    if (RegOpenKeyExA(KeyRoot, keyName.constData(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }
    QByteArray buffer(1024, '\0');
    DWORD size = 1024;
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, valueName.constData(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS) {
        KeyVal.clear();
        RegCloseKey(key);
        return false;
    }
    // A string stored with its terminating NUL gives the text without it;
    // one stored without a NUL gives all its bytes.
    const qsizetype keep = size > 0 && buffer[size - 1] == '\0' ? size - 1 : size;
    switch (type) {
    case REG_SZ: KeyVal = QString::fromLatin1(buffer.constData(), keep); break;
    case REG_DWORD: {
        int32_t number = 0;
        std::memcpy(&number, buffer.constData(), sizeof number);
        KeyVal = QString::number(number);
        break;
    }
    default: break;
    }
    RegCloseKey(key);
    return true;
}

} // namespace vantrel
