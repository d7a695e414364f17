// fake_calculator: a calculator for the send tests, standing at the
// emulator's end (port 1) of libticables' virtual link "vti" (two rings in
// shared memory), where the editor takes the linking program's end (port 2).
// It answers as the TI link protocol describes the calculators' side: the
// silent transfers of the TI-83, TI-83 Plus and TI-86 (their directory
// listing, then request to send, clear to send, data, end of transmission)
// and the receive mode of the TI-82 and TI-85 (variable header, clear to
// send, data, end). It checks every packet's checksum and machine id,
// acknowledges, and records the variable it received.
//
// Written from the protocol's public description: a packet is the machine
// id, the command, a 16-bit length (little-endian) and, for the commands
// that carry data, that many bytes and their 16-bit sum. Only the bytes go
// through the library (ticables_cable_put / _get); nothing of libticalcs is
// used here, so the editor's side is held to the protocol, not to itself.
//
//   fake_calculator --model 82|83|83p|85|86 [--mute] [--refuse CODE]
//                   [--has NAME[:TYPE[:SIZE]]]... [--free BYTES]
//                   [--stall-after BYTES] [--idle-ms MS] [--wait-ms MS]
//
// Prints "ready" once the link is open, "stalled" when it stops reading a
// data packet after --stall-after bytes of it (a line "resume" on standard
// input lets it read on), and at the end one line of JSON: the
// packets seen, the variable received, checksum and protocol problems, and
// how the transfer ended. --mute answers nothing (a calculator that is off);
// --refuse answers the variable with a skip/exit packet of that code (1 quit,
// 2 skip, 3 out of memory). A line "stop" (or the end of its standard
// input) tells it that the other end is done: it reads what is still on the
// link and ends, instead of waiting --idle-ms for more.
#include <glib.h>
#include <ticables.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Commands of the link protocol.
enum : uint8_t {
    VAR = 0x06,
    CTS = 0x09,
    DATA = 0x15,
    SKP = 0x36,
    ACK = 0x56,
    ERR = 0x5A,
    RDY = 0x68,
    EOT = 0x92,
    REQ = 0xA2,
    RTS = 0xC9,
};

bool HasData(uint8_t cmd) { return cmd == VAR || cmd == DATA || cmd == SKP || cmd == REQ || cmd == RTS; }

const char* CommandName(uint8_t cmd) {
    switch (cmd) {
    case VAR: return "VAR";
    case CTS: return "CTS";
    case DATA: return "DATA";
    case SKP: return "SKP";
    case ACK: return "ACK";
    case ERR: return "ERR";
    case RDY: return "RDY";
    case EOT: return "EOT";
    case REQ: return "REQ";
    case RTS: return "RTS";
    default: return "?";
    }
}

// What tells one model from another on the link.
struct Calculator {
    const char* key;
    uint8_t self;      // the calculator's machine id
    uint8_t computer;  // the computer's, sending to it
    bool silent;       // answers a request to send without anyone at it
    uint8_t directory; // the variable type a directory request asks for
    int nameBytes;     // how a header carries the name: 8 (padded) or -1 (length first)
    uint8_t program;   // the type a Corvane program has there
};

constexpr Calculator kCalculators[] = {
    {"82", 0x82, 0x02, false, 0x00, 8, 0x05}, {"83", 0x83, 0x03, true, 0x19, 8, 0x05},
    {"83p", 0x73, 0x23, true, 0x19, 8, 0x05}, {"85", 0x85, 0x05, false, 0x00, -1, 0x0C},
    {"86", 0x86, 0x06, true, 0x15, -1, 0x12},
};

struct Held {
    QByteArray name;
    int type;
    int size;
};

struct Packet {
    uint8_t machine = 0, cmd = 0;
    uint16_t length = 0;
    QByteArray data;
    bool checksumOk = true;
};

class Fake {
public:
    Fake(const Calculator& calc, CableHandle* cable) : calc_(calc), cable_(cable) {}

    bool mute = false;
    int refuse = 0;
    QList<Held> held;
    long freeMemory = 24000;
    long stallAfter = -1;
    int idleMs = 5000;
    int waitMs = 60000;
    std::atomic<bool> resumed{false};
    std::atomic<bool> stop{false};

    void Run();
    QJsonObject Record() const;

private:
    enum class Read { Ok, Quiet, Partial };
    Read Byte(uint8_t& out, int timeoutMs);
    Read Receive(Packet& p, bool first);
    void Send(uint8_t cmd, const QByteArray& data = {}, bool withData = false);
    bool ExpectAck(const char* after);
    void Directory();
    void Variable(const Packet& p);
    QByteArray Header(const Held& h) const;
    void Note(const QString& what) { problems_ << what; }
    void End(const QString& how) { end_ = how; }

    const Calculator& calc_;
    CableHandle* cable_;
    QStringList packets_, problems_;
    QString end_;
    QJsonObject variable_;
    int badChecksums_ = 0;
    bool gotVariable_ = false;
    bool anything_ = false;
    bool done_ = false;
    QString partial_; // the packet being read when the link went quiet
};

Fake::Read Fake::Byte(uint8_t& out, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        CableStatus status = STATUS_NONE;
        if (ticables_cable_check(cable_, &status) == 0 && (status & STATUS_RX)) {
            if (ticables_cable_get(cable_, &out) == 0) return Read::Ok;
        }
        if (stop || Clock::now() >= deadline) return Read::Quiet;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Fake::Read Fake::Receive(Packet& p, bool first) {
    uint8_t head[4];
    for (int i = 0; i < 4; ++i) {
        const int wait = (i == 0 && first && !anything_) ? waitMs : idleMs;
        if (Byte(head[i], wait) != Read::Ok) {
            if (i == 0) return Read::Quiet;
            partial_ = QStringLiteral("a packet's header (%1 of 4 bytes)").arg(i);
            return Read::Partial;
        }
        anything_ = true;
    }
    p.machine = head[0];
    p.cmd = head[1];
    p.length = uint16_t(head[2] | (head[3] << 8));
    p.data.clear();
    if (!HasData(p.cmd)) return Read::Ok;
    const long total = p.length == 0 ? 65536 : p.length;
    uint32_t sum = 0;
    for (long i = 0; i < total; ++i) {
        if (p.cmd == DATA && stallAfter >= 0 && i == stallAfter) {
            // Stops reading, as a slow or stuck calculator would; the sender
            // fills the link and waits.
            std::printf("stalled\n");
            std::fflush(stdout);
            while (!resumed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        uint8_t b = 0;
        if (Byte(b, idleMs) != Read::Ok) {
            partial_ = QStringLiteral("%1 (%2 of %3 bytes)").arg(QLatin1String(CommandName(p.cmd))).arg(i).arg(total);
            return Read::Partial;
        }
        p.data.append(char(b));
        sum += b;
    }
    uint8_t lo = 0, hi = 0;
    if (Byte(lo, idleMs) != Read::Ok || Byte(hi, idleMs) != Read::Ok) {
        partial_ = QStringLiteral("%1's checksum").arg(QLatin1String(CommandName(p.cmd)));
        return Read::Partial;
    }
    p.checksumOk = (uint16_t(lo | (hi << 8)) == uint16_t(sum & 0xFFFF));
    return Read::Ok;
}

void Fake::Send(uint8_t cmd, const QByteArray& data, bool withData) {
    QByteArray bytes;
    bytes.append(char(calc_.self)).append(char(cmd));
    bytes.append(char(data.size() & 0xFF)).append(char((data.size() >> 8) & 0xFF));
    if (withData) {
        uint32_t sum = 0;
        for (char c : data) sum += uint8_t(c);
        bytes.append(data).append(char(sum & 0xFF)).append(char((sum >> 8) & 0xFF));
    }
    packets_ << QStringLiteral("TI %1").arg(QLatin1String(CommandName(cmd)));
    if (ticables_cable_send(cable_, reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size())) != 0)
        Note(QStringLiteral("could not send %1").arg(QLatin1String(CommandName(cmd))));
}

bool Fake::ExpectAck(const char* after) {
    Packet p;
    const Read r = Receive(p, false);
    if (r != Read::Ok) {
        End(r == Read::Partial ? QStringLiteral("incomplete: %1").arg(partial_)
                               : QStringLiteral("quiet: no acknowledgement of %1").arg(QLatin1String(after)));
        return false;
    }
    packets_ << QStringLiteral("PC %1").arg(QLatin1String(CommandName(p.cmd)));
    if (p.cmd != ACK) {
        Note(QStringLiteral("%1 came where the acknowledgement of %2 was due")
                 .arg(QLatin1String(CommandName(p.cmd)), QLatin1String(after)));
        return false;
    }
    return true;
}

QByteArray Fake::Header(const Held& h) const {
    QByteArray out;
    out.append(char(h.size & 0xFF)).append(char((h.size >> 8) & 0xFF)).append(char(h.type));
    if (calc_.nameBytes == 8) {
        out.append(h.name.left(8).leftJustified(8, '\0'));
        if (calc_.self == 0x73) out.append('\0').append('\0'); // version, flag (in RAM)
    } else {
        out.append(char(h.name.size())).append(h.name);
    }
    return out;
}

void Fake::Directory() {
    // Free memory first (the TI-86 in three bytes, high first), then one
    // header per variable, then the end.
    Send(ACK);
    QByteArray memory;
    if (calc_.self == 0x86)
        memory.append(char((freeMemory >> 16) & 0xFF))
            .append(char((freeMemory >> 8) & 0xFF))
            .append(char(freeMemory & 0xFF));
    else
        memory.append(char(freeMemory & 0xFF)).append(char((freeMemory >> 8) & 0xFF));
    Send(DATA, memory, true);
    if (!ExpectAck("the free memory")) return;
    for (const Held& h : held) {
        Send(VAR, Header(h), true);
        if (!ExpectAck("a directory entry")) return;
    }
    Send(EOT);
    ExpectAck("the directory's end");
}

void Fake::Variable(const Packet& p) {
    // The header: size, type, then the name as this model carries it.
    const QByteArray& h = p.data;
    QJsonObject v;
    v[QStringLiteral("command")] = QLatin1String(CommandName(p.cmd));
    if (h.size() < 4) {
        Note(QStringLiteral("a variable header of %1 bytes").arg(h.size()));
        return;
    }
    const int size = uint8_t(h[0]) | (uint8_t(h[1]) << 8);
    const int type = uint8_t(h[2]);
    QByteArray name;
    if (calc_.nameBytes == 8) {
        const int expected = calc_.self == 0x73 ? 13 : 11;
        if (h.size() != expected && h.size() != 11)
            Note(QStringLiteral("a header of %1 bytes where %2 were due").arg(h.size()).arg(expected));
        name = h.mid(3, 8);
        while (name.endsWith('\0')) name.chop(1);
        if (h.size() >= 13) v[QStringLiteral("archived")] = (uint8_t(h[12]) & 0x80) != 0;
    } else {
        const int length = uint8_t(h[3]);
        name = h.mid(4, length);
        // A request to send pads the name with blanks to 8; a header with
        // the name alone holds just it.
        const int expected = p.cmd == RTS ? 12 : 4 + length;
        if (h.size() != expected || length < 1 || length > 8)
            Note(QStringLiteral("a header of %1 bytes with a name of %2").arg(h.size()).arg(length));
    }
    v[QStringLiteral("name")] = QString::fromLatin1(name);
    v[QStringLiteral("type")] = type;
    v[QStringLiteral("size")] = size;
    const bool silentRequest = p.cmd == RTS;
    if (silentRequest != calc_.silent)
        Note(QStringLiteral("%1 sent to a calculator that %2")
                 .arg(QLatin1String(CommandName(p.cmd)),
                      calc_.silent ? QStringLiteral("receives silently") : QStringLiteral("waits in receive mode")));
    variable_ = v;

    Send(ACK);
    if (refuse) {
        Send(SKP, QByteArray(1, char(refuse)), true);
        if (ExpectAck("the refusal")) variable_[QStringLiteral("refused")] = refuse;
        return;
    }
    Send(CTS);
    if (!ExpectAck("the clear to send")) return;
    Packet data;
    const Read r = Receive(data, false);
    if (r != Read::Ok) {
        End(r == Read::Partial ? QStringLiteral("incomplete: %1").arg(partial_)
                               : QStringLiteral("quiet: no data after the clear to send"));
        return;
    }
    packets_ << QStringLiteral("PC %1").arg(QLatin1String(CommandName(data.cmd)));
    if (data.cmd != DATA) {
        Note(QStringLiteral("%1 came where the data was due").arg(QLatin1String(CommandName(data.cmd))));
        return;
    }
    if (data.machine != calc_.computer) Note(QStringLiteral("DATA from machine %1").arg(data.machine, 2, 16));
    if (!data.checksumOk) {
        ++badChecksums_;
        Send(ERR);
        return;
    }
    if (data.data.size() != size)
        Note(QStringLiteral("DATA of %1 bytes after a header of %2").arg(data.data.size()).arg(size));
    variable_[QStringLiteral("data")] = QString::fromLatin1(data.data.toHex());
    gotVariable_ = true;
    Send(ACK);
}

void Fake::Run() {
    bool first = true;
    while (!done_ && end_.isEmpty()) {
        Packet p;
        const Read r = Receive(p, first);
        first = false;
        if (r == Read::Quiet) {
            End(!anything_     ? QStringLiteral("nothing arrived")
                : gotVariable_ ? QStringLiteral("quiet: no end of transmission after the variable")
                               : QStringLiteral("quiet"));
            break;
        }
        if (r == Read::Partial) {
            End(QStringLiteral("incomplete: %1").arg(partial_));
            break;
        }
        packets_ << QStringLiteral("PC %1").arg(QLatin1String(CommandName(p.cmd)));
        if (p.machine != calc_.computer)
            Note(QStringLiteral("%1 from machine %2").arg(QLatin1String(CommandName(p.cmd))).arg(p.machine, 2, 16));
        if (!p.checksumOk) {
            ++badChecksums_;
            if (!mute) Send(ERR);
            continue;
        }
        if (mute) continue;
        switch (p.cmd) {
        case RDY: Send(ACK); break;
        case REQ:
            if (calc_.silent && p.data.size() >= 3 && uint8_t(p.data[2]) == calc_.directory) {
                Directory();
            } else {
                Note(QStringLiteral("a request this calculator does not serve"));
                Send(ACK);
                Send(SKP, QByteArray(1, char(2)), true);
                ExpectAck("the skip");
            }
            break;
        case RTS:
        case VAR: Variable(p); break;
        case EOT:
            Send(ACK);
            done_ = true;
            End(gotVariable_ ? QStringLiteral("complete") : QStringLiteral("ended without a variable"));
            break;
        default: Note(QStringLiteral("an unexpected %1").arg(QLatin1String(CommandName(p.cmd)))); break;
        }
    }
}

QJsonObject Fake::Record() const {
    QJsonObject o;
    o[QStringLiteral("model")] = QLatin1String(calc_.key);
    o[QStringLiteral("packets")] = QJsonArray::fromStringList(packets_);
    if (!variable_.isEmpty()) o[QStringLiteral("variable")] = variable_;
    o[QStringLiteral("received")] = gotVariable_;
    o[QStringLiteral("badChecksums")] = badChecksums_;
    o[QStringLiteral("problems")] = QJsonArray::fromStringList(problems_);
    o[QStringLiteral("end")] = end_;
    return o;
}

void Quiet(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) std::fprintf(stderr, "ticables: %s\n", message);
}

int Usage(const char* why) {
    std::fprintf(stderr, "fake_calculator: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const Calculator* calc = nullptr;
    bool mute = false;
    int refuse = 0;
    QList<Held> held;
    long freeMemory = -1, stallAfter = -1;
    int idleMs = 5000, waitMs = 60000;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        auto take = [&] {
            ++i;
            return value;
        };
        if (a == QLatin1String("--model")) {
            const QString key = take();
            for (const Calculator& c : kCalculators)
                if (key == QLatin1String(c.key)) calc = &c;
        } else if (a == QLatin1String("--mute")) {
            mute = true;
        } else if (a == QLatin1String("--refuse")) {
            refuse = take().toInt();
        } else if (a == QLatin1String("--has")) {
            const QStringList parts = take().split(u':');
            held << Held{parts[0].toLatin1(), parts.size() > 1 ? parts[1].toInt(nullptr, 0) : -1,
                         parts.size() > 2 ? parts[2].toInt() : 100};
        } else if (a == QLatin1String("--free")) {
            freeMemory = take().toLong();
        } else if (a == QLatin1String("--stall-after")) {
            stallAfter = take().toLong();
        } else if (a == QLatin1String("--idle-ms")) {
            idleMs = take().toInt();
        } else if (a == QLatin1String("--wait-ms")) {
            waitMs = take().toInt();
        } else {
            return Usage("unknown argument");
        }
    }
    if (!calc) return Usage("--model 82|83|83p|85|86 is needed");
    for (Held& h : held)
        if (h.type < 0) h.type = calc->program;

    g_log_set_handler("ticables", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION), Quiet,
                      nullptr);
    ticables_library_init();
    // The emulator's end of the virtual link.
    CableHandle* cable = ticables_handle_new(CABLE_VTI, PORT_1);
    if (!cable) return Usage("no virtual link in this libticables");
    ticables_options_set_timeout(cable, 100);
    if (const int error = ticables_cable_open(cable)) {
        std::fprintf(stderr, "fake_calculator: the virtual link does not open (error %d)\n", error);
        return 1;
    }

    Fake fake(*calc, cable);
    fake.mute = mute;
    fake.refuse = refuse;
    fake.held = held;
    if (freeMemory >= 0)
        fake.freeMemory = freeMemory;
    else if (calc->self == 0x86)
        fake.freeMemory = 90000;
    fake.stallAfter = stallAfter;
    fake.idleMs = idleMs;
    fake.waitMs = waitMs;
    // "resume" lets a stalled read go on; "stop", or the end of standard
    // input, ends it once the link is empty.
    std::thread input([&fake] {
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            if (std::string(line).rfind("resume", 0) == 0) fake.resumed = true;
            if (std::string(line).rfind("stop", 0) == 0) break;
        }
        fake.stop = true;
        fake.resumed = true;
    });
    input.detach();

    std::printf("ready\n");
    std::fflush(stdout);
    fake.Run();
    std::printf("%s\n", QJsonDocument(fake.Record()).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    ticables_cable_close(cable);
    ticables_handle_del(cable);
    ticables_library_exit();
    return 0;
}
