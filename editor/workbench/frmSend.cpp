/*
 * Sends a level set's compiled program to a calculator over a link cable, using the link library,
 * from a form with model, cable and port choices, a progress bar and a status note. A send moves
 * through states. Send loads the library and opens the cable on a worker thread. Opened compiles
 * first, through the compile window, when the program is missing or stale. AskReady waits for
 * Continue on models that are not silent. StartSending sends on the worker thread, and Finish ends
 * every send and returns to Idle. Worker results and the Relay's reports come back as calls queued
 * to the window's thread. Run joins the previous worker before it starts another, so at most one
 * runs. The chosen model, cable and port are kept in the workbench settings.
 */
#include "workbench/frmSend.h"

#include "compile/frmCompile.h"
#include "core/modCompiler.h"
#include "platform/msgbox.h"
#include "ui/EditorColours.h"
#include "ui/Icons.h"
#include "ui/modGloabals.h"
#include "ui/twips.h"
#include "workbench/WorkbenchSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace vantrel {
namespace {

const char* const kCaption = "Send to Calculator";
const char* const kModelKey = "send/model";
const char* const kCableKey = "send/cable";
const char* const kPortKey = "send/port";
const char* const kFirstModel = "83p"; // the model chosen before any send
const char* const kSend = "Sen&d";
const char* const kContinue = "Con&tinue";
// The progress bar's steps: fine enough for a program of a few bytes.
constexpr int kProgressSteps = 1000;

// Converts the library's UTF-16 strings; here that is the compiled level's address, which is
// compared with level_.
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

} // namespace

// What a send tells on its thread, relayed to the window's.
class frmSend::Relay : public link::Observer {
public:
    // The relay does not own the form; it only posts work to it.
    explicit Relay(frmSend* form) : form_(form) {}

    void Stage(const QString& text) override {
        Post([text](frmSend* f) { f->SetStatus(text); });
    }
    void Progress(qint64 done, qint64 total) override {
        Post([done, total](frmSend* f) {
            // For example, 300 of 1200 bytes done gives 250 of 1000 steps. A total of zero shows 0
            // instead of dividing by it.
            f->prgSend->setRange(0, kProgressSteps);
            f->prgSend->setValue(total > 0 ? int(done * kProgressSteps / total) : 0);
        });
    }
    // Runs on the send's thread and blocks it until the window's thread answers. The question is
    // posted there, and the wait releases the mutex so the posted work can take it to store the
    // answer. An abandoned relay answers no at once, whether it is abandoned before the question
    // or during the wait.
    bool Replace(const QString& name, const QString& calculator) override {
        std::unique_lock lock(mutex_);
        if (abandoned_) return false;
        // The flag is reset for each question, so an earlier answer cannot end this wait.
        answered_ = false;
        Post([this, name, calculator](frmSend* f) {
            const bool yes = f->AskReplace(name, calculator);
            {
                std::lock_guard hold(mutex_);
                answer_ = yes;
                answered_ = true;
            }
            wake_.notify_all();
        });
        wake_.wait(lock, [this] { return answered_ || abandoned_; });
        // When Abandon wakes the wait before any answer, the result is false, as a No would give.
        return answered_ && answer_;
    }
    // The window is going or the send was cancelled: no question waits.
    void Abandon() {
        {
            // The flag is set under the mutex so a woken Replace sees it, and the notify is sent
            // after the lock is released.
            std::lock_guard hold(mutex_);
            abandoned_ = true;
        }
        wake_.notify_all();
    }

private:
    // Queued to the window's thread; a call still queued when the window
    // goes is dropped with it (and the window waits for this thread first).
    template <class F>
    void Post(F work) {
        // The lambda gets its own copy of the form pointer, and form is the context, so the work
        // runs on form's thread; if form is destroyed first, Qt drops the queued call.
        frmSend* form = form_;
        QMetaObject::invokeMethod(
            form, [form, work] { work(form); }, Qt::QueuedConnection);
    }

    frmSend* form_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // These are guarded by mutex_. answered_ and answer_ hold the reply to one question, and
    // abandoned_ is never cleared once set.
    bool answered_ = false, answer_ = false, abandoned_ = false;
};

frmSend::frmSend(QWidget* parent) : Form(parent) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setObjectName(QStringLiteral("frmSend"));

    // Access keys that no menu title of the frame has (F, E, S, V, B, H).
    lblLevelSet = new QLabel(this);
    lblLevelSet->setObjectName(QStringLiteral("lblLevelSet"));
    lblLevelSet->setTextFormat(Qt::PlainText);
    lblLevelSet->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLevelSet->setAccessibleName(QStringLiteral("Level set"));
    lblProgram = new QLabel(this);
    lblProgram->setObjectName(QStringLiteral("lblProgram"));
    lblProgram->setTextFormat(Qt::PlainText);
    lblProgram->setWordWrap(true);
    lblProgram->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblProgram->setAccessibleName(QStringLiteral("Program"));
    // Its path and whether it is compiled: two lines, whatever they say.
    lblProgram->setMinimumHeight(lblProgram->fontMetrics().lineSpacing() * 2);

    cboModel = new QComboBox(this);
    cboModel->setObjectName(QStringLiteral("cboModel"));
    cboModel->setAccessibleName(QStringLiteral("Calculator"));
    // Each item's data is the model's or cable's key, and the form finds its choice by that key
    // through findData, not by index.
    for (const link::ModelInfo& m : link::Models) cboModel->addItem(QLatin1String(m.calculator), QLatin1String(m.key));
    cboCable = new QComboBox(this);
    cboCable->setObjectName(QStringLiteral("cboCable"));
    cboCable->setAccessibleName(QStringLiteral("Cable"));
    for (const link::CableInfo& c : link::Cables) cboCable->addItem(QLatin1String(c.name), QLatin1String(c.key));
    spnPort = new QSpinBox(this);
    spnPort->setObjectName(QStringLiteral("spnPort"));
    spnPort->setAccessibleName(QStringLiteral("Port"));
    // The port runs from 1 to the library's largest port number.
    spnPort->setRange(1, link::MaxPort);
    spnPort->setToolTip(QStringLiteral("Serial port 1 is /dev/ttyS0; a SilverLink's port 1 is the first on USB"));

    lblInstructions = new QLabel(this);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    lblInstructions->setTextFormat(Qt::PlainText);
    lblInstructions->setWordWrap(true);
    lblInstructions->setAccessibleName(QStringLiteral("On the calculator"));

    prgSend = new QProgressBar(this);
    prgSend->setObjectName(QStringLiteral("prgSend"));
    prgSend->setAccessibleName(QStringLiteral("Sent"));
    prgSend->setRange(0, kProgressSteps);
    prgSend->setValue(0);

    txtStatus = new QPlainTextEdit(this);
    txtStatus->setObjectName(QStringLiteral("txtStatus"));
    txtStatus->setAccessibleName(QStringLiteral("Status"));
    txtStatus->setReadOnly(true);
    txtStatus->setTabChangesFocus(true);
    txtStatus->setFrameShape(QFrame::NoFrame);
    // The window's own background: a note, not a box to type in.
    txtStatus->setBackgroundRole(QPalette::Window);
    txtStatus->viewport()->setBackgroundRole(QPalette::Window);
    // Room for the longest advice (the udev rule for a SilverLink) without
    // scrolling at the usual font size.
    txtStatus->setFixedHeight(txtStatus->fontMetrics().lineSpacing() * 10 + 8);
    // Beside the status: how the last send ended, as an icon (a failure's
    // text is in the palette's error colour too).
    imgStatus = new QLabel(this);
    imgStatus->setObjectName(QStringLiteral("imgStatus"));
    imgStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The column is as wide as a message-box icon plus 8 pixels, so the note does not shift when
    // the icon appears.
    imgStatus->setFixedWidth(style()->pixelMetric(QStyle::PM_MessageBoxIconSize) + 8);
    imgStatus->hide();

    cmdSend = new QPushButton(QString::fromLatin1(kSend), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdSend->setDefault(true);
    cmdSend->setAccessibleName(QStringLiteral("Send"));
    cmdCancel = new QPushButton(QStringLiteral("Ca&ncel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Stop sending (Esc)"));
    cmdCancel->setAccessibleName(QStringLiteral("Cancel"));
    cmdClose = new QPushButton(QStringLiteral("Cl&ose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAccessibleName(QStringLiteral("Close"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Level set:"), lblLevelSet);
    form->addRow(QStringLiteral("Program:"), lblProgram);
    auto* lblModel = new QLabel(QStringLiteral("&Calculator:"), this);
    lblModel->setBuddy(cboModel);
    form->addRow(lblModel, cboModel);
    auto* cableRow = new QHBoxLayout;
    cableRow->addWidget(cboCable, 1);
    auto* lblPort = new QLabel(QStringLiteral("&Port:"), this);
    lblPort->setBuddy(spnPort);
    cableRow->addWidget(lblPort);
    cableRow->addWidget(spnPort);
    auto* lblCable = new QLabel(QStringLiteral("C&able:"), this);
    lblCable->setBuddy(cboCable);
    form->addRow(lblCable, cableRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSend);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdClose);

    auto* rows = new QVBoxLayout(this);
    rows->addLayout(form);
    rows->addWidget(lblInstructions);
    rows->addWidget(prgSend);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(imgStatus);
    statusRow->addWidget(txtStatus, 1);
    rows->addLayout(statusRow);
    rows->addLayout(buttons);

    setTabOrder(cboModel, cboCable);
    setTabOrder(cboCable, spnPort);
    setTabOrder(spnPort, cmdSend);
    setTabOrder(cmdSend, cmdCancel);
    setTabOrder(cmdCancel, cmdClose);
    setTabOrder(cmdClose, txtStatus);

    connect(cboModel, &QComboBox::currentIndexChanged, this, &frmSend::ModelChanged);
    connect(cboCable, &QComboBox::currentIndexChanged, this, &frmSend::CableChanged);
    // A port change only needs saving, while model and cable changes also update other controls.
    connect(spnPort, &QSpinBox::valueChanged, this, [this] { Remember(); });
    connect(cmdSend, &QPushButton::clicked, this, &frmSend::Send);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSend::CancelSend);
    // Close unloads the form, which cancels a running send through closeEvent.
    connect(cmdClose, &QPushButton::clicked, this, &Form::Unload);
}

frmSend::~frmSend() {
    // The window goes: a send still running stops the library's way, so
    // the calculator sees the transfer end.
    if (session_) session_->Cancel();
    // Abandon wakes any Replace still waiting for an answer, so the worker can return and the Join
    // below does not wait on it forever.
    if (relay_) relay_->Abandon();
    // The join comes after Cancel and Abandon. A result that the worker queued to this window is
    // dropped when the window goes.
    Join();
}

void frmSend::Form_Load() {
    setWindowIcon(ResourceIcon(103));
    // The model, cable and port of the last send; the first time, the
    // TI-83 Plus, the model most players have.
    cboModel->setCurrentIndex(std::max(0, cboModel->findData(QLatin1String(kFirstModel))));
    // Setting the combos fires their handlers while loading_ is still set, so the cable's default
    // port does not overwrite the saved port and nothing is written back. A saved key that matches
    // no item leaves the earlier choice in place. The port falls back to its current value when
    // none was saved.
    if (auto settings = WorkbenchSettings::Open()) {
        const int model = cboModel->findData(settings->value(QLatin1String(kModelKey)).toString());
        if (model >= 0) cboModel->setCurrentIndex(model);
        const int cable = cboCable->findData(settings->value(QLatin1String(kCableKey)).toString());
        if (cable >= 0) cboCable->setCurrentIndex(cable);
        spnPort->setValue(settings->value(QLatin1String(kPortKey), spnPort->value()).toInt());
    } else {
        // Without settings, CableChanged runs once so that the port's enabled state follows the
        // first cable. While loading_ is set it neither sets the port nor saves.
        CableChanged();
    }
    loading_ = false;
    // From here on, changes are remembered. ModelChanged fills in the instructions and the program
    // line for the chosen model and saves the three choices once.
    ModelChanged();
    UpdateButtons();
    SetStatus(QStringLiteral("Connect the cable to the calculator, then press Send."));
    // Wide enough for a path and a note, tall enough for the longest advice.
    const QSize hint = sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 72, 0));
    SetClientSizeTwips(twips::FromPixels(hint.width()), twips::FromPixels(hint.height()));
    // Over the middle of the main window, inside its work area.
    if (QMdiSubWindow* sub = SubWindow())
        if (QMdiArea* area = sub->mdiArea()) {
            QWidget* view = area->viewport();
            const QWidget* main = area->window();
            // The main window's centre is mapped into the work area's viewport and moved back by
            // half the subwindow, which centres the subwindow there. Clamping keeps it inside the
            // viewport, at 0 when the subwindow is larger. For example, a centre at x 300 with a
            // subwindow 500 wide gives 50, which lies within 0 to 300 in an 800-wide viewport.
            QPoint at = view->mapFrom(main, main->rect().center()) - QPoint(sub->width() / 2, sub->height() / 2);
            at.setX(std::clamp(at.x(), 0, std::max(0, view->width() - sub->width())));
            at.setY(std::clamp(at.y(), 0, std::max(0, view->height() - sub->height())));
            sub->move(at);
        }
    cboModel->setFocus(Qt::OtherFocusReason);
}

void frmSend::SetLevelSet(const QString& path) {
    // The path is made absolute, so the label and the program path do not depend on the current
    // folder.
    level_ = QFileInfo(path).absoluteFilePath();
    lblLevelSet->setText(QDir::toNativeSeparators(level_));
    UpdateProgram();
}

const link::ModelInfo& frmSend::Model() const {
    const link::ModelInfo* m = link::FindModel(cboModel->currentData().toString());
    // An unknown key, or no current item, falls back to the first model.
    return m ? *m : link::Models.front();
}

link::Connection frmSend::Connection() const {
    link::Connection c;
    if (const link::CableInfo* cable = link::FindCable(cboCable->currentData().toString())) c.cable = cable->cable;
    // An Auto cable gets port 0 and any other cable gets the spin box's port. When no cable
    // matches, c.cable keeps link::Connection's own default.
    c.port = c.cable == link::Cable::Auto ? 0 : spnPort->value();
    c.timeoutTenths = TimeoutTenths;
    return c;
}

void frmSend::ModelChanged() {
    const QString steps = link::ReceiveInstructions(Model());
    lblInstructions->setText(steps);
    lblInstructions->setVisible(!steps.isEmpty());
    UpdateProgram();
    Remember();
}

void frmSend::CableChanged() {
    const link::CableInfo* cable = link::FindCable(cboCable->currentData().toString());
    // A key that matches no cable counts as Auto, which disables the port; the port is also
    // disabled while the form is busy.
    const bool auto_ = !cable || cable->cable == link::Cable::Auto;
    spnPort->setEnabled(!auto_ && !IsBusy());
    // The cable's default port is applied only on a user's change, and only when the cable has
    // one.
    if (!loading_ && cable && cable->defaultPort) spnPort->setValue(cable->defaultPort);
    Remember();
}

void frmSend::Remember() const {
    // Nothing is saved while the form loads, so the handlers that loading sets off cannot
    // overwrite the saved choices.
    if (loading_) return;
    if (auto settings = WorkbenchSettings::Open()) {
        settings->setValue(QLatin1String(kModelKey), cboModel->currentData().toString());
        settings->setValue(QLatin1String(kCableKey), cboCable->currentData().toString());
        settings->setValue(QLatin1String(kPortKey), spnPort->value());
    }
}

void frmSend::UpdateProgram() {
    if (level_.isEmpty()) {
        lblProgram->setText(QStringLiteral("(no level set)"));
        return;
    }
    const QString program = link::ProgramPath(level_, Model());
    const QFileInfo info(program);
    QString text = QDir::toNativeSeparators(program);
    // The second line tells which of three cases applies: no program yet, a program older than the
    // level set, or the time of the last compile.
    if (!info.isFile())
        text += QStringLiteral("\nnot compiled yet: Send compiles the level set first");
    else if (link::NeedsCompile(level_, Model()))
        text += QStringLiteral("\nolder than the level set: Send compiles it again first");
    else
        text += QStringLiteral("\ncompiled %1").arg(QLocale().toString(info.lastModified(), QLocale::ShortFormat));
    lblProgram->setText(text);
}

void frmSend::UpdateButtons() {
    const bool busy = IsBusy();
    const bool ready = state_ == State::Ready;
    // Send is enabled when the form is not busy, or in Ready, where it reads Continue.
    cmdSend->setEnabled(!busy || ready);
    cmdSend->setText(QString::fromLatin1(ready ? kContinue : kSend));
    cmdSend->setAccessibleName(ready ? QStringLiteral("Continue") : QStringLiteral("Send"));
    cmdCancel->setEnabled(busy);
    cboModel->setEnabled(!busy);
    cboCable->setEnabled(!busy);
    const link::CableInfo* cable = link::FindCable(cboCable->currentData().toString());
    // This matches CableChanged: the port can be changed only for a cable other than Auto, and
    // only while the form is not busy.
    spnPort->setEnabled(!busy && cable && cable->cable != link::Cable::Auto);
}

void frmSend::SetStatus(const QString& text) {
    // A step under way: plain text, no icon (an ended send shows its own).
    ShowOutcome(link::Outcome::Sent, false);
    txtStatus->setPlainText(text);
}

void frmSend::ShowOutcome(link::Outcome outcome, bool ended) {
    // Only the text's colour is set; everything else follows the window.
    QPalette palette;
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    QString name;
    // Any ended outcome other than Sent or Cancelled counts as a failure, with red text and the
    // critical icon. A cancelled send ends with neither.
    if (ended && outcome != link::Outcome::Sent && outcome != link::Outcome::Cancelled) {
        icon = QStyle::SP_MessageBoxCritical;
        name = tr("Failed");
        // The palette's error red, as readable on the window as its text.
        const QColor window = this->palette().color(QPalette::Window);
        palette.setColor(QPalette::Text, colours::Readable(colours::Scheme::For(this->palette()).error, {window}));
    } else if (ended && outcome == link::Outcome::Sent) {
        icon = QStyle::SP_MessageBoxInformation;
        name = tr("Sent");
    }
    txtStatus->setPalette(palette);
    if (icon == QStyle::SP_CustomBase) {
        imgStatus->hide();
        imgStatus->setAccessibleName(QString());
        return;
    }
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    // The icon is drawn at message-box size and the window's pixel ratio.
    imgStatus->setPixmap(style()->standardIcon(icon).pixmap(QSize(size, size), devicePixelRatioF()));
    imgStatus->setAccessibleName(name);
    imgStatus->show();
}

// ---- the steps of a send --------------------------------------------------------

void frmSend::Send() {
    // In Ready, Send is the Continue button, and it goes straight to sending over the session that
    // is already open.
    if (state_ == State::Ready) return StartSending();
    // The press is ignored while a send runs, or when no level set is given.
    if (IsBusy() || level_.isEmpty()) return;
    QString error;
    const link::Api* api = link::Load(&error);
    // If the library does not load, the send ends at once through Finish, with the library's error
    // as the message.
    if (!api) return Finish({link::Outcome::Failed, error, {}});
    // The join comes before the session is replaced, so no earlier worker is still using the old
    // one.
    Join();
    session_.reset(api->NewSession());
    relay_ = std::make_unique<Relay>(this);
    prgSend->setValue(0);
    state_ = State::Opening;
    UpdateButtons();
    SetStatus(QStringLiteral("Looking for the cable..."));
    // The cable first: without one nothing is compiled or written.
    const link::Connection connection = Connection();
    const link::Model model = Model().model;
    link::Session* session = session_.get();
    // Open runs on the worker using only the copies captured here, and its result comes back to
    // Opened on this thread.
    Run([session, connection, model] { return session->Open(connection, model); }, &frmSend::Opened);
}

void frmSend::Opened(const link::Result& result) {
    if (state_ != State::Opening) return;
    if (!result.Ok()) return Finish(result);
    SetStatus(QStringLiteral("Found: %1.").arg(session_->CableName()));
    // A missing or stale program is compiled first. After that, a silent model goes straight to
    // sending, and the other models wait for Continue.
    if (link::NeedsCompile(level_, Model())) return Compile();
    if (!Model().silent) return AskReady();
    StartSending();
}

void frmSend::Compile() {
    state_ = State::Compiling;
    UpdateButtons();
    SetStatus(QStringLiteral("Compiling first: the program is missing or older than the level set..."));
    const QFileInfo file(level_);
    // A compile window that is already loaded is reused, and Remote is set before its compile
    // starts.
    frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
    if (!compile) compile = new frmCompile; // loaded by RemoteCompile
    compile->Remote = true;
    // Both connections are kept so that CompileEnded, CancelSend or the destroyed handler can cut
    // them. If the compile window closes while this form is in Compiling, the send ends as failed.
    compileEnded_ = connect(compile, &frmCompile::CompileEnded, this, [this, compile] { CompileEnded(compile); });
    compileGone_ = connect(compile, &QObject::destroyed, this, [this] {
        if (state_ != State::Compiling) return;
        disconnect(compileEnded_);
        Finish({link::Outcome::Failed,
                QStringLiteral("The compile window was closed before the compile ended, so nothing was sent."),
                {}});
    });
    compile->RemoteCompile(modCompiler::LevelRecord(file.absolutePath(), file.fileName()));
}

void frmSend::CompileEnded(frmCompile* compile) {
    // The handler runs for every compile that window ends; the send goes on only for this level
    // set's compile, and only while this form is in Compiling.
    if (state_ != State::Compiling || Q(compile->CompiledLevel().Address) != level_) return;
    disconnect(compileEnded_);
    disconnect(compileGone_);
    // This window again, over the compile window.
    if (QMdiSubWindow* sub = SubWindow())
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    UpdateProgram();
    // The program is checked again after the compile: one still older than the level set counts as
    // a failure, just as a failed compile does.
    if (!compile->LastOutcome().Succeeded() || link::NeedsCompile(level_, Model()))
        return Finish({link::Outcome::Failed,
                       QStringLiteral("The level set did not compile, so nothing was sent. The compile window says "
                                      "why."),
                       {}});
    if (!Model().silent) return AskReady();
    StartSending();
}

void frmSend::AskReady() {
    state_ = State::Ready;
    UpdateButtons();
    SetStatus(link::ReceiveInstructions(Model()) + QStringLiteral("\n\nThen press Continue."));
    // Focus goes to Continue, so Enter goes on once the calculator is ready.
    cmdSend->setFocus(Qt::OtherFocusReason);
}

void frmSend::StartSending() {
    state_ = State::Sending;
    UpdateButtons();
    prgSend->setValue(0);
    const QString program = link::ProgramPath(level_, Model());
    link::Session* session = session_.get();
    Relay* relay = relay_.get();
    // Send reports its progress through the relay, and its result goes to Finish whatever the
    // outcome.
    Run([session, relay, program] { return session->Send(program, *relay); }, &frmSend::Finish);
}

void frmSend::CancelSend() {
    switch (state_) {
    case State::Idle: return;
    case State::Opening:
    case State::Sending:
        // Ends through Finish, once the library lets go.
        session_->Cancel();
        // Abandon also answers a Replace question that is waiting with no.
        relay_->Abandon();
        // Cancel is disabled so it cannot be pressed twice; the state stays as it is until the
        // worker's result reaches Finish.
        cmdCancel->setEnabled(false);
        SetStatus(QStringLiteral("Cancelling..."));
        return;
    case State::Compiling:
        // The compile keeps running; only this form stops listening to it.
        disconnect(compileEnded_);
        disconnect(compileGone_);
        return Finish({link::Outcome::Cancelled,
                       QStringLiteral("Sending was cancelled. The compile goes on in its window."),
                       {}});
    case State::Ready: return Finish({link::Outcome::Cancelled, QStringLiteral("Sending was cancelled."), {}});
    }
}

void frmSend::Finish(const link::Result& result) {
    // The join waits for a worker that has posted its result but not yet exited. When Finish is
    // called directly, there is no worker to wait for.
    Join();
    state_ = State::Idle;
    result_ = result;
    // ended_ counts every ended send, whatever its outcome.
    ++ended_;
    // The cable is let go: the next send finds it again (it may have moved).
    session_.reset();
    // The bar is filled only for an Ok result; any other result leaves it where the send stopped.
    if (result.Ok()) prgSend->setValue(kProgressSteps);
    SetStatus(result.Text());
    ShowOutcome(result.outcome, true);
    UpdateButtons();
    UpdateProgram();
    // SendEnded is emitted only after the form shows the result.
    emit SendEnded();
}

void frmSend::Run(std::function<link::Result()> work, void (frmSend::*done)(const link::Result&)) {
    // Joining first means worker_ is never assigned while it is still joinable, which would call
    // std::terminate.
    Join();
    // The result is queued to this window's thread; the window waits for
    // the thread before it goes, and a result still queued then is dropped.
    worker_ = std::thread([target = this, work = std::move(work), done] {
        // The result is copied into the queued call, so the form can use it after this thread
        // ends.
        const link::Result result = work();
        QMetaObject::invokeMethod(
            target, [target, done, result] { (target->*done)(result); }, Qt::QueuedConnection);
    });
}

void frmSend::Join() {
    // Does nothing when there is no worker, or when the worker has already been joined.
    if (worker_.joinable()) worker_.join();
}

bool frmSend::AskReplace(const QString& name, const QString& calculator) {
    // Only Yes replaces the program; any other answer counts as No.
    return platform::MessageBox(QStringLiteral("A program named %1 is already on the %2. Replace it?\n\n"
                                               "Yes replaces it; No sends nothing.")
                                    .arg(name, calculator)
                                    .toStdString(),
                                platform::MsgButtons::YesNo, platform::MsgIcon::Question,
                                kCaption) == platform::MsgAnswer::Yes;
}

// ---- keys and closing -----------------------------------------------------------------

void frmSend::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc cancels a send, or closes the window when none runs.
        if (IsBusy())
            CancelSend();
        else
            Unload();
        return;
    }
    // Return and Enter press Send, or Continue, when it is enabled and the key reaches the form.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && cmdSend->isEnabled()) {
        cmdSend->click();
        return;
    }
    // Every other key goes to the base form.
    Form::keyPressEvent(event);
}

void frmSend::closeEvent(QCloseEvent* event) {
    // Closing while sending stops the send first (the destructor waits for
    // the library to let go).
    if (IsBusy()) {
        // Cancel and Abandon stop a worker in Opening or Sending. Compiling and Ready have no
        // worker running, so CancelSend ends them through Finish.
        if (session_) session_->Cancel();
        if (relay_) relay_->Abandon();
        if (state_ == State::Compiling || state_ == State::Ready) CancelSend();
    }
    // The close goes ahead even while a send is being cancelled.
    Form::closeEvent(event);
}

} // namespace vantrel
