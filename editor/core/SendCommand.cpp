/*
 * Runs the command-line send and the cable listing without a window, writing every progress and
 * failure line to standard error and only the final result to standard output. RunSend keeps a
 * fixed order: it checks the level set, loads the link library, opens the cable, compiles when
 * needed, shows the calculator's receive steps and then sends. While the send runs, SIGINT and
 * SIGTERM go to a handler that cancels the session through a shared atomic pointer.
 * CommandObserver answers the library's progress and replace questions during that send and
 * remembers a refusal made without asking anyone.
 */
#include "core/SendCommand.h"

#include "core/LinkModule.h"
#include "core/modCompiler.h"

#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace vantrel {
namespace {

void Say(const QString& text) {
    std::fprintf(stderr, "vantrel: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Ctrl+C (or a kill) while sending stops the transfer the library's way,
// so that the calculator sees it end; a second one ends the program.
std::atomic<link::Session*> g_sending{nullptr};

// The first signal cancels the session, so the transfer ends as the library ends it. The handler
// then goes back to the default, so a second signal ends the program.
void StopSending(int signal) {
    if (link::Session* s = g_sending.load()) s->Cancel();
    std::signal(signal, SIG_DFL);
}

bool Interactive() { return ::isatty(STDIN_FILENO) == 1; }

// Reads an answer line from the terminal; empty at its end.
QString ReadLine() {
    char line[256];
    // Reads at most 255 characters. At the end of input it returns an empty answer, which the
    // callers take as "no" or simply as going on.
    if (!std::fgets(line, sizeof line, stdin)) return {};
    return QString::fromLocal8Bit(line).trimmed();
}

class CommandObserver : public link::Observer {
public:
    explicit CommandObserver(bool replace) : replace_(replace), progress_(::isatty(STDERR_FILENO) == 1) {}

    void Stage(const QString& text) override { Say(text); }
    void Progress(qint64 done, qint64 total) override {
        // Prints progress only when standard error is a terminal. A total of 0 or less would
        // divide by zero, so it prints nothing.
        if (!progress_ || total <= 0) return;
        // The carriage return redraws the percentage on one line; 50 of 200 shows " 25%". The
        // newline at the end leaves that line as it is.
        std::fprintf(stderr, "\r%3d%%", int(done * 100 / total));
        if (done >= total) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    bool Replace(const QString& name, const QString& calculator) override {
        if (replace_) return true;
        // With no terminal to ask, the program is not replaced. The refusal is recorded so RunSend
        // can name the --replace option after the failure.
        if (!Interactive()) {
            declined_ = true;
            return false;
        }
        std::fprintf(stderr, "vantrel: %s is already on the %s. Replace it? [y/N] ", name.toLocal8Bit().constData(),
                     calculator.toLocal8Bit().constData());
        std::fflush(stderr);
        const QString answer = ReadLine();
        // Only an answer starting with y or Y replaces; an empty line or end of input keeps the
        // program.
        return answer.startsWith(u'y', Qt::CaseInsensitive);
    }
    // A program of the same name was there and nobody could be asked.
    bool DeclinedUnasked() const { return declined_; }

private:
    bool replace_;
    bool progress_;
    bool declined_ = false;
};

} // namespace

int RunSend(const SendOptions& options) {
    const link::ModelInfo* model = link::FindModel(options.model);
    const link::CableInfo* cable = link::FindCable(options.cable.isEmpty() ? QStringLiteral("auto") : options.cable);
    if (!model || !cable) return SendFailed; // the command line was checked before
    const QFileInfo level(options.file);
    if (!level.isFile()) {
        Say(QStringLiteral("no such level set: %1").arg(options.file));
        return SendFailed;
    }
    QString error;
    const link::Api* api = link::Load(&error);
    if (!api) {
        Say(error);
        return SendFailed;
    }
    // The session is owned here and freed on every return below.
    std::unique_ptr<link::Session> session(api->NewSession());

    // The cable first: without one nothing is compiled or written.
    link::Connection connection;
    connection.cable = cable->cable;
    connection.port = options.port;
    connection.timeoutTenths = options.timeoutTenths;
    const link::Result opened = session->Open(connection, model->model);
    if (!opened.Ok()) {
        Say(opened.Text());
        return SendFailed;
    }
    Say(QStringLiteral("the cable: %1").arg(session->CableName()));

    const QString levelPath = level.absoluteFilePath();
    const QString program = link::ProgramPath(levelPath, *model);
    if (link::NeedsCompile(levelPath, *model)) {
        Say(QStringLiteral("compiling first: %1 is missing or older than the level set").arg(program));
        // The callback only prints a notice while another compile in the same program folder holds
        // things up; the send goes on once that compile ends.
        const modCompiler::Outcome outcome = modCompiler::CompileAndWait(
            modCompiler::LevelRecord(level.absolutePath(), level.fileName()), modCompiler::KitTimeLimit,
            [] { Say(QStringLiteral("another compile is running in this program folder; waiting for it")); });
        if (!outcome.Succeeded()) {
            Say(QStringLiteral("the level set did not compile, so nothing was sent:\n%1").arg(outcome.FailureReport()));
            return SendFailed;
        }
    }

    if (const QString steps = link::ReceiveInstructions(*model); !steps.isEmpty()) {
        Say(steps);
        // Waits for Enter only when someone can press it; without a terminal the send starts at
        // once.
        if (Interactive()) {
            std::fputs("Press Enter when the calculator shows Waiting... ", stderr);
            std::fflush(stderr);
            ReadLine();
        }
    }

    CommandObserver observer(options.replace);
    // The pointer is set before the handlers are installed and cleared only after they are reset.
    // A signal therefore never reaches a session that is not sending or has been freed.
    g_sending = session.get();
    std::signal(SIGINT, StopSending);
    std::signal(SIGTERM, StopSending);
    const link::Result sent = session->Send(program, observer);
    // The handlers are reset to the default, not to any handlers that were there before.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_sending = nullptr;

    if (!sent.Ok()) {
        Say(sent.Text());
        if (observer.DeclinedUnasked()) Say(QStringLiteral("--replace replaces it"));
        return SendFailed;
    }
    std::printf("%s: %s\n", model->calculator, sent.message.toLocal8Bit().constData());
    std::fflush(stdout);
    return SendSucceeded;
}

int RunListCables() {
    QString error;
    const link::Api* api = link::Load(&error);
    if (!api) {
        Say(error);
        return SendFailed;
    }
    // Each line is printed as the library gives it.
    for (const QString& line : api->ListCables()) std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    return SendSucceeded;
}

} // namespace vantrel
