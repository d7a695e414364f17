#include "app/frmAbout.h"

#include "platform/msgbox.h"
#include "platform/process.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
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

// The box is laid out in twips for an 8-point font beside a 9-point
// desktop font (the usual size). A larger desktop font makes the whole box
// larger by as much, its font and its layout alike, so nothing is cut; a
// smaller one keeps the design.
double FontScale() {
    const QFont user = QApplication::font();
    const double points = user.pointSizeF() > 0 ? user.pointSizeF() : user.pixelSize() * 72.0 / twips::LogicalDpi();
    return std::max(1.0, points / 9.0);
}

} // namespace

int frmAbout::Tw(int twips) const { return qRound(twips * scale_); }

QLabel* frmAbout::Label(const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    twips::Place(label, Tw(left), Tw(top), Tw(width), Tw(height));
    return label;
}

QPushButton* frmAbout::Button(const char* caption, int left, int top, int width, int height) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setAutoDefault(true); // a focused button takes Enter itself
    twips::Place(button, Tw(left), Tw(top), Tw(width), Tw(height));
    return button;
}

frmAbout::frmAbout(QWidget* parent) : Form(parent), scale_(FontScale()) {
    // Laid out, like the wizard, for an 8-point dialog font (times scale_).
    QFont f = font();
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), f.family()});
    f.setPointSizeF(8.0 * scale_);
    setFont(f);

    picIcon = new QLabel(this);
    picIcon->setAlignment(Qt::AlignCenter);
    twips::Place(picIcon, Tw(240), Tw(240), Tw(540), Tw(540));
    lblTitle = Label(QString(), 1050, 240, 3885, 480);
    QFont title = f;
    title.setPointSizeF(12.0 * scale_);
    title.setBold(true);
    lblTitle->setFont(title);
    lblVersion = Label(QString(), 1050, 780, 3885, 225);
    lblDescription = Label(QString::fromLatin1(kDescription), 1050, 1125, 3885, 1170);
    lblDisclaimer = Label(QString::fromLatin1(kDisclaimer), 255, 2625, 3870, 825);
    cmdOK = Button("OK", 4245, 2625, 1260, 345);
    cmdOK->setDefault(true);
    cmdSysInfo = Button("&System Info...", 4260, 3075, 1245, 345);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::Form_Load() {
    // The box's controls reach down to 3420 twips: its 5730 x 3555 is the inside.
    SetClientSizeTwips(Tw(5730), Tw(3555));
    const QString appTitle = QString::fromLatin1(modGloabals::AppTitle);
    setWindowTitle(QStringLiteral("About ") + appTitle);
    lblVersion->setText(QStringLiteral("Version %1.%2.%3").arg(kMajor).arg(kMinor).arg(kRevision));
    lblTitle->setText(appTitle);
    modGloabals::CenterForm(this);
    const QIcon icon = ResourceIcon(101);
    setWindowIcon(icon);
    picIcon->setPixmap(icon.pixmap(qRound(32 * scale_), qRound(32 * scale_)));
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
    p.drawLine(twips::ToPixels(QPoint(Tw(90), Tw(2445))), twips::ToPixels(QPoint(Tw(5654), Tw(2445))));
    p.setPen(QPen(palette().color(QPalette::Light), 2));
    p.drawLine(twips::ToPixels(QPoint(Tw(105), Tw(2460))) + QPoint(0, 1),
               twips::ToPixels(QPoint(Tw(5654), Tw(2460))) + QPoint(0, 1));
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
