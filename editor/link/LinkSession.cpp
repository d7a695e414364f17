// libvantrel_link.so: the link session over Debian's link libraries. Every
// byte on the cable, every packet, checksum and protocol step is theirs
// (libticables: the cables; libticalcs: the calculators' protocols;
// libtifiles: the link files); this file picks the cable, opens it, asks the
// calculator what it holds, sends, and says in plain words what went wrong.
//
// Loaded only by `vantrel --send`, `--list-cables` and the send window
// (core/LinkModule.h): the libraries bring GLib, libusb, libarchive and more.
#include "core/LinkModule.h"
#include "link/ProgramFile.h"

// libticonv's header uses C's restrict.
#define restrict __restrict
#include <ticalcs.h>
#undef restrict

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::link {
namespace {

// The libraries' error numbers this file tells apart. Only the timeouts and
// ERR_ABORT are in their public headers; the others are fixed in their
// error.h (tests/send_test.cpp holds them to the libraries' own messages).
namespace cables {
// FromError turns the two cable timeouts into a message about the calculator not answering, in the
// same case as NotReady.
constexpr int ReadTimeout = ERROR_READ_TIMEOUT;   // 4
constexpr int WriteTimeout = ERROR_WRITE_TIMEOUT; // 6
// FromError reads these serial-side errors by checking the serial device itself: a device it may
// not open gives the group help, a missing device a no-port message, and any other case a
// busy-port message.
constexpr int GrayOpen = 35, GrayIoctl = 36;
// These USB errors lead to the udev help only when the session's cable is a SilverLink; for any
// other cable they fall through to the general failure message.
constexpr int UsbOpen = 37, UsbClaim = 38, UsbConfig = 39, UsbReset = 40;
constexpr int Root = 42, TtyDevice = 43, UsbFs = 45, TtyOpen = 46, TtyIoctl = 47;
constexpr int NoCable = 50;
} // namespace cables
namespace calcs {
// FromError tests cancel_ before its switch, so this error only reaches the Abort case when the
// session itself was not cancelled.
constexpr int Abort = ERROR_ABORT; // 256
constexpr int NotReady = 257;
constexpr int VarRejected = 263;
constexpr int NoCable = 268;
constexpr int OutOfMemory = 273;
constexpr int VarVersion = 285;
} // namespace calcs

// The protocol's data packet, whose bytes are the program's, and the
// calculator's skip/exit packet, whose one byte says why it refused.
constexpr uint8_t kDataPacket = 0x15;
constexpr uint8_t kSkipPacket = 0x36;
// Send maps the first data byte of a skip/exit packet to a message: kRejectMemory to the
// out-of-memory message and kRejectQuit to the Quit message; any other value leaves the library's
// error or the skipped check to decide.
constexpr uint8_t kRejectQuit = 1, kRejectMemory = 3;
// A packet's frame around its data: machine, command, length; checksum.
constexpr qint64 kPacketFrame = 6;

// A null pointer from the libraries becomes an empty string instead of a crash, so callers can
// pass their results straight in.
QString Q(const char* text) { return QString::fromUtf8(text ? text : ""); }

// Maps the editor's models onto the library's; a value outside the switch gives CALC_NONE, which
// makes ticalcs_handle_new in Open fail.
CalcModel ToCalc(Model model) {
    switch (model) {
    case Model::TI82: return CALC_TI82;
    case Model::TI83: return CALC_TI83;
    case Model::TI83Plus: return CALC_TI83P;
    case Model::TI85: return CALC_TI85;
    case Model::TI86: return CALC_TI86;
    }
    return CALC_NONE;
}

// Auto has no library counterpart and maps to CABLE_NUL; Resolve replaces it with a probed cable
// before any handle is made.
CableModel ToCable(Cable cable) {
    switch (cable) {
    case Cable::SilverLink: return CABLE_SLV;
    case Cable::GrayLink: return CABLE_GRY;
    case Cable::BlackLink: return CABLE_BLK;
    case Cable::Virtual: return CABLE_VTI;
    case Cable::Auto: break;
    }
    return CABLE_NUL;
}

// ---- the libraries' messages ---------------------------------------------------

// The libraries report through GLib's log. Their chatter stays out of the
// editor's output; VANTREL_LINK_DEBUG=1 shows it on standard error.
void LibraryLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    // Only whether the variable is set counts, not its value, and it is read once, at the first
    // message; without it every message is dropped, whatever its level.
    static const bool show = std::getenv("VANTREL_LINK_DEBUG") != nullptr;
    if (show) std::fprintf(stderr, "%s: %s\n", domain ? domain : "link", message ? message : "");
    (void)level;
}

// Runs the setup once per process, whether a session or ListCables comes first.
void InitLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The handlers are installed before the libraries' init calls, so whatever those calls log
        // already goes through LibraryLog.
        for (const char* domain : {"ticables", "tifiles", "ticalcs", "ticonv"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                              LibraryLog, nullptr);
        ticables_library_init();
        tifiles_library_init();
        ticalcs_library_init();
    });
}

// The library's own words for an error number, as one paragraph: its
// message and its cause, each a sentence, without its labels and without
// the system's last error, which it adds whether or not it has to do with it.
QString LibraryMessage(int error) {
    char* text = nullptr;
    QString raw;
    // The number is offered to ticalcs, then ticables, then tifiles; the first that knows it
    // supplies the text, and each string is freed by the library that made it.
    if (ticalcs_error_get(error, &text) == 0 && text) {
        raw = Q(text);
        ticalcs_error_free(text);
    } else if (ticables_error_get(error, &text) == 0 && text) {
        raw = Q(text);
        ticables_error_free(text);
    } else if (tifiles_error_get(error, &text) == 0 && text) {
        raw = Q(text);
        tifiles_error_free(text);
    }
    // Example: "Msg: cable not found" and "Cause: no device" become "The link library says: Cable
    // not found. No device."
    QStringList sentences;
    for (QString line : raw.split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        // The System line is skipped because it reports the system's last error.
        if (line.startsWith(QLatin1String("System:"))) continue;
        for (const char* label : {"Msg: ", "Cause: "})
            if (line.startsWith(QLatin1String(label))) line.remove(0, int(qstrlen(label)));
        if (line.isEmpty()) continue;
        line[0] = line[0].toUpper();
        // A line already ending in "." or "!" keeps its ending; any other line gains a full stop.
        if (!line.endsWith(u'.') && !line.endsWith(u'!')) line += u'.';
        sentences << line;
    }
    // With no usable text the result is empty, so Fail's detail stays empty too.
    if (sentences.isEmpty()) return {};
    return QStringLiteral("The link library says: ") + sentences.join(u' ');
}

// ---- the devices' permissions ----------------------------------------------------

QString SerialDevice(int port) { return QStringLiteral("/dev/ttyS%1").arg(port - 1); }

QString GroupOf(const QString& path) {
    struct stat st {};
    // An unreadable path yields an empty name, which SerialPermissionHelp replaces with "dialout".
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    if (const group* g = ::getgrgid(st.st_gid)) return Q(g->gr_name);
    // A group id with no entry in the group database is shown as its number.
    return QString::number(st.st_gid);
}

QString SerialPermissionHelp(const QString& device) {
    // When the device belongs to root or its group is unknown, the help names dialout instead,
    // since telling the user to join root would not help.
    const QString group = GroupOf(device);
    return QStringLiteral(
               "Permission to use the serial port %1 is refused. It belongs to the group %2: add yourself to it "
               "(sudo adduser $USER %2), then log out and in again.")
        .arg(device, group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group);
}

QString UsbPermissionHelp() {
    return QStringLiteral(
        "The SilverLink cable is on USB but may not be used: permission to it is refused. The package "
        "libticables2-8 brings a udev rule (/lib/udev/rules.d/69-libticables2-8.rules) that gives it to whoever "
        "sits at the computer; for other sessions, add a rule of your own, a file "
        "/etc/udev/rules.d/70-ti-silverlink.rules holding the line\n"
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0451\", ATTR{idProduct}==\"e001\", MODE=\"0660\", GROUP=\"plugdev\"\n"
        "and be in the group plugdev (sudo adduser $USER plugdev); then run sudo udevadm control --reload, log out "
        "and in again, and plug the cable in again.");
}

QString NoCableHelp() {
    return QStringLiteral(
        "No link cable was found. Connect a SilverLink (USB) or a GrayLink or BlackLink (serial) "
        "cable to this computer and to the calculator, or choose the cable and its port, then "
        "send again.");
}

// The SilverLinks libticables sees on USB, as its port numbers (1 is the
// first TI device found).
QList<int> SilverLinkPorts(QString* why) {
    QList<int> ports;
    int* pids = nullptr;
    int count = 0;
    // A listing error is reported through `why` when the caller gives one, while any devices
    // returned alongside it are still counted.
    const int error = ticables_get_usb_devices(&pids, &count);
    if (error && why) *why = LibraryMessage(error);
    // Ports count every device the library lists, not only SilverLinks: with pids {other,
    // PID_TIGLUSB} the SilverLink is port 2. Entries past MaxPort are ignored.
    for (int i = 0; pids && i < count && i < MaxPort; ++i)
        if (pids[i] == PID_TIGLUSB) ports << i + 1;
    if (pids) ticables_free_usb_devices(pids);
    return ports;
}

// ---- the session ---------------------------------------------------------------------

void Nothing() {}

// One session drives one cable and one calculator: Open resolves and opens the cable, Send pushes
// one program through it, and the two hooks feed progress and the calculator's answers back into
// the fields below while the library works.
class LinkSession final : public Session {
public:
    LinkSession() {
        InitLibraries();
        // Every progress callback the library may call becomes a no-op; progress reaches the
        // observer through the event hooks instead.
        update_.start = update_.stop = update_.refresh = update_.pbar = update_.label = &Nothing;
    }
    // Close is safe to repeat because it nulls each handle, so a session closed by a failed Open
    // can still be destroyed.
    ~LinkSession() override { Close(); }

    Result Open(const Connection& connection, Model model) override;
    QString CableName() const override { return cableName_; }
    Result Send(const QString& linkFile, Observer& observer) override;
    void Cancel() override {
        cancel_ = true;
        // Read by the library between the pieces of a packet and while it
        // waits for someone at the calculator.
        std::atomic_ref<int>(update_.cancel).store(1);
    }

private:
    void Close();
    Result Fail(Outcome outcome, const QString& message, int error = 0) const;
    Result FromError(int error, const QString& doing) const;
    Result Cancelled() const;
    bool Resolve(const Connection& connection, CableModel& cable, int& port, Result& failure);

    static int CableHook(CableHandle*, uint32_t, const CableEventData* event, void* self);
    static int CalcHook(CalcHandle*, uint32_t, const CalcEventData* event, void* self);

    CableHandle* cable_ = nullptr;
    CalcHandle* calc_ = nullptr;
    CalcUpdate update_{};
    Model model_ = Model::TI83Plus;
    CableModel cableModel_ = CABLE_NUL;
    int port_ = 0;
    QString cableName_;
    std::atomic<bool> cancel_{false};

    // While Send runs.
    Observer* observer_ = nullptr;
    // True only between the start and end of sending a data packet, so the cable hook counts those
    // bytes toward progress and no others.
    bool inData_ = false;
    // Set once a data packet has gone out without error; Send reads it staying false as the
    // calculator skipping the variable.
    bool dataSent_ = false;
    uint8_t lastCommand_ = 0; // the last packet's command the calculator sent
    int rejection_ = 0;       // why the calculator refused, from its skip/exit packet
    // dataTotal_ starts from the variable size plus the frame and is replaced by the real packet
    // length once the data packet starts; dataDone_ is clamped to it.
    qint64 dataDone_ = 0, dataTotal_ = 0;
};

void LinkSession::Close() {
    if (calc_) {
        // The calculator handle is detached from the cable before either handle is deleted, and
        // the calculator handle is deleted first.
        ticalcs_cable_detach(calc_);
        ticalcs_handle_del(calc_);
        calc_ = nullptr;
    }
    if (cable_) {
        ticables_handle_del(cable_);
        cable_ = nullptr;
    }
}

Result LinkSession::Fail(Outcome outcome, const QString& message, int error) const {
    Result r;
    r.outcome = outcome;
    r.message = message;
    // Only a nonzero error number gets the library's own text as detail.
    if (error) r.detail = LibraryMessage(error);
    return r;
}

Result LinkSession::Cancelled() const { return Fail(Outcome::Cancelled, QStringLiteral("Sending was cancelled.")); }

Result LinkSession::FromError(int error, const QString& doing) const {
    // Any error that follows Cancel is reported as a cancellation, not as whatever the interrupted
    // call returned.
    if (cancel_) return Cancelled();
    const ModelInfo& m = Info(model_);
    const QString calc = QLatin1String(m.calculator);
    switch (error) {
    case cables::ReadTimeout:
    case cables::WriteTimeout:
    case calcs::NotReady: {
        QString text = QStringLiteral(
                           "The %1 did not answer while %2. Check that the cable is plugged in firmly "
                           "at both ends and that the calculator is on")
                           .arg(calc, doing);
        // The advice depends on the model: a calculator that receives silently only needs its home
        // screen, while the others must be put in receive mode first.
        text += m.silent ? QStringLiteral(" and shows its home screen.")
                         : QStringLiteral(" and waits in its receive mode: press 2nd LINK, choose RECEIVE.");
        return Fail(Outcome::NoAnswer, text, error);
    }
    case calcs::OutOfMemory:
        return Fail(Outcome::OutOfMemory,
                    QStringLiteral("The %1 is out of memory: it has no room for the program. Delete or archive "
                                   "something on it (2nd MEM), then send again.")
                        .arg(calc),
                    error);
    case calcs::Abort:
        // Not ours (that is Cancelled above): the calculator quit.
        return Fail(Outcome::Refused,
                    QStringLiteral("The %1 stopped the transfer (Quit was chosen on it): nothing was sent.").arg(calc));
    case calcs::VarRejected:
    case calcs::VarVersion:
        return Fail(Outcome::Refused, QStringLiteral("The %1 refused the program: nothing was sent.").arg(calc), error);
    case cables::NoCable:
    case calcs::NoCable: return Fail(Outcome::NoCable, NoCableHelp(), error);
    case cables::UsbOpen:
    case cables::UsbClaim:
    case cables::UsbConfig:
    case cables::UsbReset:
    case cables::UsbFs:
        // port_ and cableModel_ were set in Open before the attach, so this test sees the cable
        // being opened.
        if (cableModel_ == CABLE_SLV) return Fail(Outcome::PermissionDenied, UsbPermissionHelp(), error);
        break;
    case cables::GrayOpen:
    case cables::GrayIoctl:
    case cables::Root:
    case cables::TtyDevice:
    case cables::TtyOpen:
    case cables::TtyIoctl: {
        const QString device = SerialDevice(port_);
        // The device is checked twice: it exists but cannot be read and written gives the group
        // help, it does not exist gives the no-port message, and anything else is reported as a
        // busy port.
        if (QFileInfo::exists(device) && ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0)
            return Fail(Outcome::PermissionDenied, SerialPermissionHelp(device), error);
        if (!QFileInfo::exists(device))
            return Fail(Outcome::NoCable,
                        QStringLiteral("This computer has no serial port %1 (port %2).").arg(device).arg(port_), error);
        return Fail(Outcome::Failed,
                    QStringLiteral("The serial port %1 cannot be opened: another program may be using it.").arg(device),
                    error);
    }
    default: break;
    }
    // Errors the switch does not name end here, with the step the caller was doing and the
    // library's text as detail.
    return Fail(Outcome::Failed, QStringLiteral("Sending to the %1 failed while %2.").arg(calc, doing), error);
}

bool LinkSession::Resolve(const Connection& connection, CableModel& cable, int& port, Result& failure) {
    port = connection.port;
    // Port 0 means the user chose none, and Resolve picks one below; only values outside
    // 0..MaxPort are rejected here.
    if (port < 0 || port > MaxPort) {
        failure =
            Fail(Outcome::Failed, QStringLiteral("There is no port %1: ports go from 1 to %2.").arg(port).arg(MaxPort));
        return false;
    }
    switch (connection.cable) {
    case Cable::Auto: {
        // USB first (quick), then the serial cables, as the library probes.
        int** found = nullptr;
        // The probe result is an array indexed by cable model, then port, and it is released below
        // with ticables_probing_finish whether or not a cable is found.
        ticables_probing_do(&found, 5, PROBE_ALL);
        cable = CABLE_NUL;
        for (CableModel candidate : {CABLE_SLV, CABLE_GRY, CABLE_BLK}) {
            // The cable == CABLE_NUL test stops every later search once one is found, so the
            // lowest port of the first model found in the order SilverLink, GrayLink, BlackLink
            // wins.
            for (int p = PORT_1; found && p < PORT_MAX && cable == CABLE_NUL; ++p) {
                if (found[candidate] && found[candidate][p]) {
                    cable = candidate;
                    port = p;
                }
            }
        }
        if (found) ticables_probing_finish(&found);
        if (cable == CABLE_NUL) {
            failure = Fail(Outcome::NoCable, NoCableHelp());
            return false;
        }
        return true;
    }
    case Cable::SilverLink: {
        cable = CABLE_SLV;
        const QList<int> ports = SilverLinkPorts(nullptr);
        // A named port must be among the SilverLinks found; port 0 takes the first one. Example:
        // ports {2} with port 0 gives port 2, while port 1 fails.
        if (ports.isEmpty() || (port && !ports.contains(port))) {
            failure = Fail(Outcome::NoCable,
                           port ? QStringLiteral("No SilverLink cable was found on USB as port %1. Plug it in "
                                                 "(to the computer and the calculator) or choose another port, "
                                                 "then send again.")
                                      .arg(port)
                                : QStringLiteral("No SilverLink cable was found on USB. Plug it in (to the "
                                                 "computer and the calculator), then send again."));
            return false;
        }
        if (!port) port = ports.front();
        return true;
    }
    case Cable::GrayLink:
    case Cable::BlackLink: {
        cable = ToCable(connection.cable);
        // A serial cable with no port named uses port 1, that is /dev/ttyS0.
        if (!port) port = 1;
        const QString device = SerialDevice(port);
        if (!QFileInfo::exists(device)) {
            failure = Fail(Outcome::NoCable, QStringLiteral("This computer has no serial port %1 (port %2): "
                                                            "choose the port the cable is on.")
                                                 .arg(device)
                                                 .arg(port));
            return false;
        }
        if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0) {
            failure = Fail(Outcome::PermissionDenied, SerialPermissionHelp(device));
            return false;
        }
        return true;
    }
    case Cable::Virtual:
        cable = CABLE_VTI;
        if (!port) port = Info(Cable::Virtual).defaultPort;
        return true;
    }
    // Reached only for a cable value outside the switch, and in that case failure is left as it
    // was passed in.
    return false;
}

Result LinkSession::Open(const Connection& connection, Model model) {
    // Opening again drops the handles of an earlier Open first.
    Close();
    model_ = model;
    Result failure;
    CableModel cable = CABLE_NUL;
    int port = 0;
    if (!Resolve(connection, cable, port, failure)) return failure;
    // A Cancel that arrives during probing stops Open before any handle is made.
    if (cancel_) return Cancelled();
    cableModel_ = cable;
    port_ = port;

    cable_ = ticables_handle_new(cable, CablePort(port));
    calc_ = ticalcs_handle_new(ToCalc(model));
    if (!cable_ || !calc_) {
        Close();
        return Fail(Outcome::Failed, QStringLiteral("The link library cannot handle this cable or calculator."));
    }
    // Zero or a negative value leaves the library's own timeout in place.
    if (connection.timeoutTenths > 0) ticables_options_set_timeout(cable_, unsigned(connection.timeoutTenths));
    ticables_cable_set_event_hook(cable_, &LinkSession::CableHook);
    ticables_cable_set_event_user_pointer(cable_, this);
    ticalcs_calc_set_event_hook(calc_, &LinkSession::CalcHook);
    ticalcs_calc_set_event_user_pointer(calc_, this);
    // Handing update_ to the library lets Cancel's store to update_.cancel reach it, and lets Send
    // read update_.cnt2 afterwards.
    ticalcs_update_set(calc_, &update_);

    // The name comes from the Cables table entry that maps to the resolved cable, e.g. "<name>,
    // port 2 (/dev/ttyS1)" for a serial cable on port 2.
    for (const CableInfo& c : Cables)
        if (ToCable(c.cable) == cable) cableName_ = QStringLiteral("%1, port %2").arg(QLatin1String(c.name)).arg(port);
    if (cable == CABLE_GRY || cable == CABLE_BLK) cableName_ += QStringLiteral(" (%1)").arg(SerialDevice(port));

    // Attaching opens the cable.
    const int error = ticalcs_cable_attach(calc_, cable_);
    if (error) {
        Result r = FromError(error, QStringLiteral("opening the cable"));
        Close();
        return r;
    }
    // Outcome::Sent doubles as success here; the message only reports the open cable.
    return {Outcome::Sent, QStringLiteral("%1 is open.").arg(cableName_), {}};
}

Result LinkSession::Send(const QString& linkFile, Observer& observer) {
    // Send needs a successful Open first, which is what leaves calc_ set.
    if (!calc_) return Fail(Outcome::Failed, QStringLiteral("No cable is open."));
    if (cancel_) return Cancelled();
    const ModelInfo& m = Info(model_);
    const QString calc = QLatin1String(m.calculator);

    // The link file, read by the library that reads them.
    const ProgramReading program = ReadProgram(linkFile, ToCalc(model_), calc);
    // A missing file and an unreadable one get different advice; only the unreadable case carries
    // the library's error as detail.
    if (program.missing)
        return Fail(Outcome::Failed,
                    QStringLiteral("The program %1 is not there: compile the level set first.").arg(linkFile));
    if (!program.content)
        return Fail(Outcome::Failed,
                    QCoreApplication::translate("LinkSession",
                                                "The program %1 cannot be read: %2. Compile the level set again, "
                                                "then send it.")
                        .arg(linkFile, program.problem),
                    program.libraryError);
    FileContent* const content = program.content.get();
    // Only the file's first variable is sent, checked and named.
    VarEntry* entry = content->entries[0];
    char* shown = ticonv_varname_to_utf8(ToCalc(model_), entry->name, entry->type);
    const QString name = Q(shown);
    ticonv_utf8_free(shown);

    observer_ = &observer;
    inData_ = dataSent_ = false;
    lastCommand_ = 0;
    rejection_ = 0;
    dataDone_ = 0;
    // This estimate holds until the calculator hook sees the data packet and replaces it with that
    // packet's length plus the frame.
    dataTotal_ = qint64(entry->size) + kPacketFrame;
    // cnt2 is reset so that the check after sending only sees what the library counted during this
    // transfer.
    update_.cnt2 = 0;
    // Its destructor clears observer_ on every return below, so no hook call after Send can reach
    // an observer that no longer exists.
    struct Forget {
        Observer*& o;
        ~Forget() { o = nullptr; }
    } forget{observer_};

    if (m.silent) {
        // A calculator that receives silently overwrites a variable of the
        // same name without asking: ask its list first, with its free memory.
        observer.Stage(QStringLiteral("Asking the %1 what it holds...").arg(calc));
        GNode* vars = nullptr;
        GNode* apps = nullptr;
        // On failure both lists are freed before the error is turned into a message.
        const int error = ticalcs_calc_get_dirlist(calc_, &vars, &apps);
        if (error) {
            if (vars) ticalcs_dirlist_destroy(&vars);
            if (apps) ticalcs_dirlist_destroy(&apps);
            return FromError(error, QStringLiteral("listing what it holds"));
        }
        const VarEntry* there = ticalcs_dirlist_ve_exist(vars, entry);
        // An existing variable of the same name will be replaced, so its size counts as room; with
        // no match it adds nothing.
        const qint64 there_size = there ? qint64(there->size) : 0;
        const TreeInfo* info = vars ? static_cast<const TreeInfo*>(vars->data) : nullptr;
        // -1 marks memory the list did not report, and the memory check below is then skipped.
        const qint64 free = info ? qint64(info->mem_free) : -1;
        ticalcs_dirlist_destroy(&vars);
        if (apps) ticalcs_dirlist_destroy(&apps);
        if (cancel_) return Cancelled();
        // Example: 1000 bytes free and an old copy of 300 allow up to 1300; a 1400-byte program
        // fails, and the message reports 1300 free.
        if (free >= 0 && qint64(entry->size) > free + there_size)
            return Fail(Outcome::OutOfMemory,
                        QStringLiteral("The %1 has %2 bytes of memory free; %3 needs %4. Delete or archive "
                                       "something on it (2nd MEM), then send again.")
                            .arg(calc)
                            .arg(free + there_size)
                            .arg(name)
                            .arg(entry->size));
        // Only a silent calculator is asked about replacing; the others ask the person at the
        // calculator themselves.
        if (there && !observer.Replace(name, calc))
            return Fail(Outcome::Cancelled,
                        QStringLiteral("Nothing was sent: %1 on the %2 stays as it was.").arg(name, calc));
        if (cancel_) return Cancelled();
    }

    observer.Stage(QStringLiteral("Sending %1 to the %2...").arg(name, calc));
    observer.Progress(0, dataTotal_);
    // Silent calculators get the normal mode; the ones in receive mode are sent one variable.
    const int error = ticalcs_calc_send_var(calc_, m.silent ? MODE_NORMAL : CalcMode(MODE_SEND_ONE_VAR), content);
    if (cancel_) return Cancelled();
    // The calculator's reason first: for the calculators in receive mode
    // the library ends with an end of transmission whose answer would hide
    // it.
    if (rejection_ == kRejectMemory) return FromError(calcs::OutOfMemory, QString());
    if (rejection_ == kRejectQuit) return FromError(calcs::Abort, QString());
    if (error) return FromError(error, QStringLiteral("receiving %1").arg(name));
    // No error and no data packet sent means the calculator declined the variable.
    if (!dataSent_)
        return Fail(Outcome::Refused, m.silent ? QStringLiteral("The %1 skipped %2: nothing was sent.").arg(calc, name)
                                               : QStringLiteral("The %1 skipped %2 (Omit was chosen on it): "
                                                                "nothing was sent.")
                                                     .arg(calc, name));
    // The code reads the library's cnt2 counter staying below 1 as the calculator not having
    // confirmed the transfer.
    if (update_.cnt2 < 1)
        return Fail(Outcome::Failed,
                    QStringLiteral("The %1 did not confirm that it received %2: check on the calculator whether "
                                   "it is there, and send again.")
                        .arg(calc, name));
    // Progress is forced to complete, since packet frames may not add up to dataTotal_ exactly.
    observer.Progress(dataTotal_, dataTotal_);
    return {Outcome::Sent, QStringLiteral("%1 was sent to the %2 (%3 bytes).").arg(name, calc).arg(entry->size), {}};
}

// Called by libticables around each piece of I/O; returning event->retval unchanged keeps the
// library's own result, while a nonzero value set here makes the library stop.
int LinkSession::CableHook(CableHandle*, uint32_t, const CableEventData* event, void* self) {
    auto* s = static_cast<LinkSession*>(self);
    switch (event->type) {
    case CABLE_EVENT_TYPE_BEFORE_SEND:
    case CABLE_EVENT_TYPE_BEFORE_RECV:
        // Cancelled: no further piece of a packet goes out, and no answer is
        // waited for.
        if (s->cancel_) return calcs::Abort;
        break;
    case CABLE_EVENT_TYPE_AFTER_SEND:
        // Only successful writes during a data packet count, and only while Send has an observer.
        if (event->retval == 0 && s->inData_ && s->observer_) {
            s->dataDone_ = std::min(s->dataTotal_, s->dataDone_ + qint64(event->data.data.len));
            s->observer_->Progress(s->dataDone_, s->dataTotal_);
        }
        break;
    default: break;
    }
    return event->retval;
}

int LinkSession::CalcHook(CalcHandle*, uint32_t, const CalcEventData* event, void* self) {
    auto* s = static_cast<LinkSession*>(self);
    switch (event->type) {
    case CALC_EVENT_TYPE_BEFORE_SEND_DBUS_PKT:
        // Every outgoing packet sets inData_, so only a data packet switches byte counting on.
        s->inData_ = event->data.dbus_pkt.cmd == kDataPacket;
        if (s->inData_) s->dataTotal_ = qint64(event->data.dbus_pkt.length) + kPacketFrame;
        break;
    case CALC_EVENT_TYPE_AFTER_SEND_DBUS_PKT:
        // inData_ is cleared after any packet, failed or not, so bytes of the following packets
        // are not counted.
        if (event->data.dbus_pkt.cmd == kDataPacket && event->retval == 0) s->dataSent_ = true;
        s->inData_ = false;
        break;
    // The header's command is kept so that the data hook knows which packet's body follows.
    case CALC_EVENT_TYPE_AFTER_RECV_DBUS_PKT_HEADER:
        if (event->retval == 0) s->lastCommand_ = event->data.dbus_pkt.cmd;
        break;
    case CALC_EVENT_TYPE_AFTER_RECV_DBUS_PKT_DATA:
        // The first byte of a skip/exit packet's body is taken as the reason; an empty body leaves
        // rejection_ at 0.
        if (event->retval == 0 && s->lastCommand_ == kSkipPacket && event->data.dbus_pkt.length >= 1 &&
            event->data.dbus_pkt.data)
            s->rejection_ = event->data.dbus_pkt.data[0];
        break;
    default: break;
    }
    return event->retval;
}

// ---- what the library finds ---------------------------------------------------

QStringList ListCables() {
    // ListCables can run without a session, so it sets up the libraries itself.
    InitLibraries();
    QStringList lines;
    int** found = nullptr;
    ticables_probing_do(&found, 5, PROBE_ALL);
    bool any = false;
    for (Cable c : {Cable::SilverLink, Cable::GrayLink, Cable::BlackLink}) {
        const CableModel model = ToCable(c);
        QStringList ports;
        // A model the probe has no row for is listed as "none found".
        for (int p = PORT_1; found && found[model] && p < PORT_MAX; ++p) {
            if (!found[model][p]) continue;
            ports << (model == CABLE_SLV ? QStringLiteral("port %1").arg(p)
                                         : QStringLiteral("port %1 (%2)").arg(p).arg(SerialDevice(p)));
        }
        // Only the three physical cables count toward "any"; the virtual cable is always listed
        // and never suppresses the help.
        any = any || !ports.isEmpty();
        lines << QStringLiteral("%1 [%2]: %3")
                     .arg(QLatin1String(Info(c).name), QLatin1String(Info(c).key),
                          ports.isEmpty() ? QStringLiteral("none found")
                                          : QStringLiteral("found on ") + ports.join(QStringLiteral(", ")));
    }
    if (found) ticables_probing_finish(&found);

    // The serial ports there are, and whether they may be used.
    for (int p = 1; p <= MaxPort; ++p) {
        // Serial devices that exist are listed whether or not a cable answered on them, along with
        // whether this user may open them.
        const QString device = SerialDevice(p);
        if (!QFileInfo::exists(device)) continue;
        const bool usable = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
        lines << QStringLiteral("Serial port %1 (%2): %3")
                     .arg(p)
                     .arg(device, usable ? QStringLiteral("may be used")
                                         : QStringLiteral("permission refused (group %1)").arg(GroupOf(device)));
    }
    lines << QStringLiteral("%1 [%2]: always there, port %3 (an emulator takes port 1)")
                 .arg(QLatin1String(Info(Cable::Virtual).name), QLatin1String(Info(Cable::Virtual).key))
                 .arg(Info(Cable::Virtual).defaultPort);
    // The no-cable help is appended when no physical cable was found on any port.
    if (!any) lines << NoCableHelp();
    return lines;
}

// The caller owns the returned session.
Session* NewSession() { return new LinkSession; }

} // namespace
} // namespace vantrel::link

// Exported under an unmangled name with default visibility, so the module is found by that name
// once loaded.
extern "C" __attribute__((visibility("default"))) const vantrel::link::Api* VantrelLinkModule() {
    // The build fails if this function's type no longer matches the entry type the loader expects.
    static_assert(std::is_same_v<decltype(&VantrelLinkModule), vantrel::link::Entry>);
    // One table per process, holding the version and the two entry points; the pointer stays valid
    // for the life of the module.
    static const vantrel::link::Api api{vantrel::link::ApiVersion, &vantrel::link::NewSession,
                                        &vantrel::link::ListCables};
    return &api;
}
