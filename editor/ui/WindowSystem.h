#pragma once

class QWidget;

namespace vantrel {

// Whether a window manager places and maximises our top-level windows. On X11
// one announces itself on the root window; other platforms always have one.
bool HasWindowManager();

// Call when a modal dialog over `owner` has closed. Without a window manager
// nobody hands the keyboard back, and with no active window no shortcut or
// access key works: give it back to the owner's window ourselves.
void HandBackKeyboard(QWidget* owner);

} // namespace vantrel
