#pragma once
// vantrel --send FILE.crv --model M [--cable C] [--port N] [--replace]
// [--timeout SECONDS]: the Send to Calculator window's work without a window.
// Finds and opens the cable first (no cable: nothing else happens), compiles
// the level set when its program for the model is missing or older than it,
// and sends the program through the link library (core/LinkModule.h).
// vantrel --list-cables: what the link library finds.
#include <QString>

namespace vantrel {

// The exit statuses of --send and --list-cables (2 is a bad command line).
enum SendExit : int {
    SendSucceeded = 0, // sent (--list-cables: listed)
    SendFailed = 1,    // not sent: the reason is on standard error
};

struct SendOptions {
    QString file;          // the level set
    QString model;         // a key of link::Models ("83p")
    QString cable;         // a key of link::Cables; empty: "auto"
    int port = 0;          // 0: the cable's default
    bool replace = false;  // replace a program of the same name without asking
    int timeoutTenths = 0; // 0: the library's
};

// Needs the program folder set and a QCoreApplication, no window system.
int RunSend(const SendOptions& options);
int RunListCables();

} // namespace vantrel
