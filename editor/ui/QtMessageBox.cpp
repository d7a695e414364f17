#include "ui/QtMessageBox.h"

#include "platform/msgbox.h"
#include "ui/FormHost.h"
#include "ui/WindowSystem.h"

#include <QApplication>
#include <QMessageBox>

namespace vantrel {
namespace {

QMessageBox::Icon ToQt(platform::MsgIcon icon) {
    switch (icon) {
    case platform::MsgIcon::Stop: return QMessageBox::Critical;
    case platform::MsgIcon::Question: return QMessageBox::Question;
    case platform::MsgIcon::Warning: return QMessageBox::Warning;
    case platform::MsgIcon::Information: return QMessageBox::Information;
    case platform::MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

platform::MsgAnswer Show(const platform::MsgRequest& request) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) parent = Host().DialogParent();

    QMessageBox box(ToQt(request.icon), QString::fromUtf8(request.title), QString::fromUtf8(request.text),
                    QMessageBox::NoButton, parent);
    switch (request.buttons) {
    case platform::MsgButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case platform::MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    case platform::MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    const int pressed = box.exec();
    HandBackKeyboard(parent);
    switch (pressed) {
    case QMessageBox::Yes: return platform::MsgAnswer::Yes;
    case QMessageBox::No: return platform::MsgAnswer::No;
    case QMessageBox::Cancel: return platform::MsgAnswer::Cancel;
    default: break;
    }
    return request.buttons == platform::MsgButtons::OK      ? platform::MsgAnswer::OK
           : request.buttons == platform::MsgButtons::YesNo ? platform::MsgAnswer::No
                                                            : platform::MsgAnswer::Cancel;
}

} // namespace

void InstallQtMessageBox() { platform::SetMessageBoxHandler(Show); }

} // namespace vantrel
