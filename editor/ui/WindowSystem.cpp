#include "ui/WindowSystem.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace vantrel {

namespace {
bool AskX11ForWindowManager() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return true;
    const char* name = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return true;
    bool found = atom->atom != XCB_ATOM_NONE;
    if (found) {
        xcb_get_property_reply_t* prop =
            xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        found = prop && xcb_get_property_value_length(prop) > 0;
        std::free(prop);
    }
    std::free(atom);
    return found;
}
} // namespace

bool HasWindowManager() {
    static const bool has = AskX11ForWindowManager();
    return has;
}

void HandBackKeyboard(QWidget* owner) {
    if (!owner || HasWindowManager()) return;
    QWidget* window = owner->window();
    if (window->isVisible()) window->activateWindow();
}

} // namespace vantrel
