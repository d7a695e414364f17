#include "ui/FormHost.h"

#include "ui/FilePrompt.h"
#include "ui/Form.h"

#include <QPointer>
#include <map>

namespace vantrel {
namespace {

// Forms on their own, each a window of its own; the forms it makes go when
// they are closed.
class StandaloneHost final : public FormHost {
public:
    Form* ShowForm(std::type_index kind, const std::function<Form*()>& make) override {
        if (Form* form = LoadedForm(kind)) {
            form->show();
            form->raise();
            form->activateWindow();
            return form;
        }
        Form* form = make();
        form->setAttribute(Qt::WA_DeleteOnClose);
        forms_[kind] = form;
        form->Form_Load();
        form->show();
        return form;
    }
    Form* LoadedForm(std::type_index kind) const override {
        auto it = forms_.find(kind);
        if (it == forms_.end() || !it->second || it->second->IsUnloaded()) return nullptr;
        return it->second.data();
    }
    QSize MainWindowSize() const override { return {}; }
    QWidget* DialogParent() const override { return nullptr; }
    CommonDialog& Dialog() override { return dialog_; }

private:
    std::map<std::type_index, QPointer<Form>> forms_;
    CommonDialog dialog_;
};

StandaloneHost& Standalone() {
    static StandaloneHost host;
    return host;
}

FormHost* g_host = nullptr;

} // namespace

FormHost& Host() { return g_host ? *g_host : Standalone(); }

void SetHost(FormHost* host) { g_host = host; }

bool IsHost(const FormHost* host) { return g_host == host; }

} // namespace vantrel
