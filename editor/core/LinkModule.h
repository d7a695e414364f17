#pragma once
// LinkModule: sending a compiled program to a calculator over a link cable.
// The work is done by Debian's link libraries (libticables for the cables,
// libticalcs for the calculators' protocols, libtifiles for the link files),
// which bring GLib, libusb and more with them. They live in a library of our
// own, libvantrel_link.so, beside the core; only `vantrel --send`,
// `--list-cables` and the Send to Calculator window load it (as
// core/EditorModule loads the editor's windows), so `vantrel --compile`,
// `--create` and the editor's start never do.
//
// Window-free: this is the contract between the two sides and the loader.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>

namespace vantrel::link {

// ---- calculators ------------------------------------------------------------

enum class Model { TI82, TI83, TI83Plus, TI85, TI86 };

struct ModelInfo {
    Model model;
    const char* key;        // on the command line: "83p"
    const char* calculator; // "TI-83 Plus"
    const char* folder;     // its folder in the build folder: "83 plus"
    const char* extension;  // its program's extension: ".8xp"
    bool silent;            // receives without anyone pressing a key on it
};

// In the order the send window lists them.
inline constexpr std::array<ModelInfo, 5> Models = {{
    {Model::TI82, "82", "TI-82", "82", ".82p", false},
    {Model::TI83, "83", "TI-83", "83", ".83p", true},
    {Model::TI83Plus, "83p", "TI-83 Plus", "83 plus", ".8xp", true},
    {Model::TI85, "85", "TI-85", "85", ".85s", false},
    {Model::TI86, "86", "TI-86", "86", ".86p", true},
}};

const ModelInfo& Info(Model model);
// The model a command-line key names ("83p", any case), or null.
const ModelInfo* FindModel(QStringView key);

// What to do on a calculator that cannot receive by itself, before sending;
// empty for the others.
QString ReceiveInstructions(const ModelInfo& model);

// The compiled program of a level set for a model, where the compile
// collects it: Build/FOLDER/NAME.EXT in the program folder, NAME being the
// level set's file name less ".crv".
QString ProgramPath(const QString& levelFile, const ModelInfo& model);
// True when that program is missing or older than the level set: it must
// be compiled before it is sent.
bool NeedsCompile(const QString& levelFile, const ModelInfo& model);

// ---- cables --------------------------------------------------------------------

enum class Cable { Auto, SilverLink, GrayLink, BlackLink, Virtual };

struct CableInfo {
    Cable cable;
    const char* key;  // on the command line: "slv"
    const char* name; // for people: "SilverLink (USB)"
    int defaultPort;  // the port used when none is given (Auto: found)
};

inline constexpr std::array<CableInfo, 5> Cables = {{
    {Cable::Auto, "auto", "Find a connected cable", 0},
    {Cable::SilverLink, "slv", "SilverLink (USB)", 1},
    {Cable::GrayLink, "gry", "GrayLink (serial)", 1},
    {Cable::BlackLink, "blk", "BlackLink (serial)", 1},
    // The link libticables offers emulators, two rings in shared memory; the
    // editor takes the linking program's end (port 2), an emulator port 1.
    {Cable::Virtual, "vti", "Virtual link (for emulators)", 2},
}};

const CableInfo& Info(Cable cable);
const CableInfo* FindCable(QStringView key);

// Ports are numbered 1 to 4 as libticables numbers them (port 1 of a serial
// cable is /dev/ttyS0, of a SilverLink the first one found on USB).
inline constexpr int MaxPort = 4;

struct Connection {
    Cable cable = Cable::Auto;
    int port = 0;          // 0: the cable's default port
    int timeoutTenths = 0; // how long an answer may take, in tenths of a second; 0: the library's (1.5 s)
};

// ---- sending -------------------------------------------------------------------

enum class Outcome {
    Sent,             // (of Open: the cable is open)
    Cancelled,        // the user stopped it (or declined to replace)
    NoCable,          // no cable found, or no such port
    PermissionDenied, // the cable's device may not be used
    NoAnswer,         // the calculator did not answer in time
    OutOfMemory,      // the calculator has no room for the program
    Refused,          // the calculator said no (quit, skipped, rejected)
    Failed,           // anything else: the program file, the library
};

struct Result {
    Outcome outcome = Outcome::Failed;
    QString message; // for people: what happened and what to check
    QString detail;  // the library's own words, when it said any

    bool Ok() const { return outcome == Outcome::Sent; }
    // The message, and the detail below it when there is one.
    QString Text() const;
};

// What a send tells while it runs. Called on the sending thread.
class Observer {
public:
    virtual ~Observer() = default;
    // What the send is doing now, for a status line ("Sending ABC...").
    virtual void Stage(const QString& text) { (void)text; }
    // Bytes of the program sent so far, of `total`.
    virtual void Progress(qint64 done, qint64 total) {
        (void)done;
        (void)total;
    }
    // A variable named `name` is on the calculator already: true replaces
    // it. The calculators that receive silently would overwrite it unasked.
    virtual bool Replace(const QString& name, const QString& calculator) {
        (void)name;
        (void)calculator;
        return false;
    }
};

// One cable, opened for one calculator model. Open, then Send (as often as
// wanted), from one thread; Cancel from any thread. Destroying it closes the
// cable.
class Session {
public:
    virtual ~Session() = default;
    // Finds and opens the cable. Nothing is sent to the calculator.
    virtual Result Open(const Connection& connection, Model model) = 0;
    // The cable opened, for people: "SilverLink (USB), port 1".
    virtual QString CableName() const = 0;
    // Sends the variable of a link file (a compiled program) and waits for
    // the calculator. A calculator that cannot receive silently must be
    // waiting in its receive mode (ReceiveInstructions) first.
    virtual Result Send(const QString& linkFile, Observer& observer) = 0;
    // Stops the running Open or Send as soon as the library lets it (at the
    // next piece of a packet, or when the calculator's answer is due); that
    // one then ends as Cancelled. Safe from any thread.
    virtual void Cancel() = 0;
};

// The link library's table.
struct Api {
    int version;
    // A new session; the caller owns it.
    Session* (*NewSession)();
    // What the library finds: one line per cable and port, then notes.
    QStringList (*ListCables)();
};

inline constexpr int ApiVersion = 1;
inline constexpr const char* EntryName = "VantrelLinkModule";
inline constexpr const char* LibraryName = "libvantrel_link.so";
using Entry = const Api* (*)();

// The link library's path: beside the core library.
QString LibraryPath();

// Loads the link library once (it stays loaded) and returns its table, or
// null with why in `error`.
const Api* Load(QString* error);

// True once the link library is in this process (for tests of who loads it).
bool Loaded();

} // namespace vantrel::link
