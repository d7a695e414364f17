#pragma once
// The form host: where forms are shown. Every form reaches the main window through
// it, never through the main window itself: to show a form or find the one
// loaded, for the main window's size (CenterForm), for the window that dialogs and
// message boxes belong to, and for the shared file dialog.
//
// The main window installs itself as the host for its life. Without it the
// standalone host shows each form as a window of its own (tests that drive
// one form, and a form outliving its main window).
#include <QSize>

#include <functional>
#include <typeindex>

class QWidget;

namespace vantrel {

class CommonDialog;
class Form;

class FormHost {
public:
    virtual ~FormHost() = default;

    // Loads a form of the kind when none is loaded (`make` builds it; its
    // load step runs then, and only then) and shows it; a form of the kind
    // already loaded is only brought to the front and activated.
    virtual Form* ShowForm(std::type_index kind, const std::function<Form*()>& make) = 0;
    // The loaded form of the kind, or null.
    virtual Form* LoadedForm(std::type_index kind) const = 0;
    // The main window's outer size in pixels; an invalid size when there is
    // none.
    virtual QSize MainWindowSize() const = 0;
    // The window dialogs and message boxes belong to when no window is
    // active; null for none.
    virtual QWidget* DialogParent() const = 0;
    // The one common file dialog that Open and Save As use.
    virtual CommonDialog& Dialog() = 0;
};

// The host installed now: the main window, or the standalone host.
FormHost& Host();
// Installs `host` (the main window does, for its life); null puts the
// standalone host back.
void SetHost(FormHost* host);
// True while `host` is the one installed.
bool IsHost(const FormHost* host);

} // namespace vantrel
