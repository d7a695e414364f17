#include "core/WizardPages.h"

#include "core/LevelSetText.h"
#include "core/NumberText.h"
#include "core/ProgramFolder.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/msgbox.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <exception>

namespace vantrel::modWizard {
namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

const char* const kTitle = "Level Wizard";

// The wizard's messages: 1 to 11 as they always were, then the ones that
// refuse answers which would not stay what they are in the source or its
// file name.
enum class Msg {
    UnsafeLevelName = 0,
    NoName = 1,
    NoEmail = 2,
    NoLevelName = 3,
    NoNumLevels = 4,
    NumLevelsNotNumeric = 5,
    TooFewLevels = 6,
    MoreThan100Levels = 7,
    CustomFieldEmpty = 8,
    CustomFieldNotNumeric = 9,
    BossFieldNotNumber = 10,
    ReallyRestart = 11,
    ControlInName = 12,
    ControlInEmail = 13,
    ControlInPattern = 14,
    LevelNameNotSingleByte = 15,
};

struct Message {
    const char* text;
    MsgIcon icon;
    MsgButtons buttons;
};

// In the order of Msg.
const Message kMessages[] = {
    {"The level name is also the file name, so it cannot hold any of \\ / : * ? \" < > | or control "
     "characters, and it cannot be only dots.",
     MsgIcon::Warning, MsgButtons::OK},
    {"Please enter a name.", MsgIcon::Warning, MsgButtons::OK},
    {"Please enter your e-mail address.", MsgIcon::Warning, MsgButtons::OK},
    {"Plesae enter a name for your level.", MsgIcon::Warning, MsgButtons::OK},
    {"Please enter a number of levels.", MsgIcon::Warning, MsgButtons::OK},
    {"Number of levels must be a numeric value.", MsgIcon::Information, MsgButtons::OK},
    {"What fun would that be?  You don't even have three levels.", MsgIcon::Question, MsgButtons::OK},
    {"Do you really want more than 100 levels?", MsgIcon::Question, MsgButtons::YesNo},
    {"Please complete all fields before continuing.", MsgIcon::Stop, MsgButtons::OK},
    {"Error processing data.  Make sure feilds contain proper information.", MsgIcon::Stop, MsgButtons::OK},
    {"You messed up one of the feilds.  They all need to be numbers.", MsgIcon::Stop, MsgButtons::OK},
    {"Do you really want to restart?", MsgIcon::Question, MsgButtons::YesNo},
    {"The name cannot hold line breaks, tabs or other control characters.", MsgIcon::Warning, MsgButtons::OK},
    {"The e-mail address cannot hold line breaks, tabs or other control characters.", MsgIcon::Warning, MsgButtons::OK},
    {"The pattern cannot hold line breaks, tabs or other control characters.", MsgIcon::Warning, MsgButtons::OK},
    {"The level name can only hold characters of the single-byte code page (Latin-1): it is both the name "
     "the calculator shows and the file name, and the two must be the same 8 characters.",
     MsgIcon::Warning, MsgButtons::OK},
};

MsgAnswer Say(Msg which) {
    const Message& m = kMessages[static_cast<int>(which)];
    return platform::MessageBox(m.text, m.buttons, m.icon, kTitle);
}

// The level name becomes a file name at Finish: it must not name another
// folder or hold characters a file name cannot.
bool IsSafeLevelName(const QString& name) {
    bool onlyDots = true;
    for (QChar c : name) {
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control) return false;
        if (c != u'.') onlyDots = false;
    }
    return !onlyDots;
}

QString NativeFolder(const QString& path) { return QDir::toNativeSeparators(path); }

// Another wizard holds the working file of this program folder.
void SayBusy() {
    const QString text = QStringLiteral(
                             "Another level wizard is writing a level set in this program folder (%1). "
                             "Finish or cancel that wizard first, then press Next again.")
                             .arg(NativeFolder(ProgramFolder::AppPath()));
    platform::MessageBox(text.toStdString(), MsgButtons::OK, MsgIcon::Warning, kTitle);
}

// Writing the level set failed for a reason the user can mend: the disk is
// full, the folder cannot be written, or the system refused the write. A
// missing build folder stays without a message, as the page-1 step has it.
bool IsStorageError(int number) {
    return number == platform::err::DiskFull || number == platform::err::DeviceIO ||
           number == platform::err::PermissionDenied;
}

// `path` is the file that cannot be written, `button` the one to press
// again once it can.
void SayCannotWrite(int number, const QString& path = TempPath, const char* button = "Next") {
    const QString file = NativeFolder(path);
    const QString again = QString::fromLatin1(button);
    QString text;
    if (number == platform::err::DiskFull)
        text = QStringLiteral(
                   "The level set cannot be written to %1: the disk is full. "
                   "Make room on it, then press %2 again.")
                   .arg(file, again);
    else if (number == platform::err::PermissionDenied)
        text = QStringLiteral(
                   "The level set cannot be written to %1: the folder cannot be written (%2). "
                   "Press %3 again once it can.")
                   .arg(file, QString::fromLatin1(platform::ErrorDescription(number)), again);
    else
        text = QStringLiteral(
                   "The level set cannot be written to %1: the system refused the write (%2). "
                   "Press %3 again once the disk can be written.")
                   .arg(file, QString::fromLatin1(platform::ErrorDescription(number)), again);
    platform::MessageBox(text.toStdString(), MsgButtons::OK, MsgIcon::Stop, kTitle);
}

void CloseQuietly() {
    try {
        CloseTempFile();
    } catch (const std::exception&) {}
}

Image Half(const std::array<bool, 128>& boxes, size_t first) {
    Image image{};
    std::copy_n(boxes.begin() + static_cast<std::ptrdiff_t>(first), image.size(), image.begin());
    return image;
}

// ---- the page steps; each true when it completed ---------------------------

bool StepAuthor(const Answers& a) {
    const QString& name = a.txtName;
    const QString& email = a.txtEmail;
    if (name.isEmpty()) {
        Say(Msg::NoName);
        return false;
    }
    if (email.isEmpty()) {
        Say(Msg::NoEmail);
        return false;
    }
    if (HasControlCharacter(name)) {
        Say(Msg::ControlInName);
        return false;
    }
    if (HasControlCharacter(email)) {
        Say(Msg::ControlInEmail);
        return false;
    }
    // One wizard at a time writes in a program folder: the working file is
    // ours from here until Finish or Cancel, or another wizard's and left
    // alone.
    switch (LockWorkingFile()) {
    case WorkingFileLock::Held: break;
    case WorkingFileLock::Busy: SayBusy(); return false;
    case WorkingFileLock::Failed:
        if (IsStorageError(LockError())) SayCannotWrite(LockError());
        return false;
    }

    // Creating the working file is tried at most twice: a failure closes and
    // deletes it and runs the step once more; a failed clean-up ends it.
    int failure = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            OpenTempFile();
            WriteAuthorHeader(name, email);
            FlushTempFile();
            return true;
        } catch (const platform::RuntimeError& e) {
            failure = e.Number();
        } catch (const std::exception&) {
            failure = 0;
        }
        CloseQuietly();
        if (!QFile::remove(TempPath)) break;
    }
    // No working file is left: nothing to hold any more.
    if (!QFile::exists(TempPath)) UnlockWorkingFile();
    if (IsStorageError(failure)) SayCannotWrite(failure);
    return false;
}

bool StepLevelName(const Answers& a) {
    const QString& name = a.txtLevelName;
    if (name.isEmpty()) {
        Say(Msg::NoLevelName);
        return false;
    }
    if (!IsSafeLevelName(name)) {
        Say(Msg::UnsafeLevelName);
        return false;
    }
    // The name line is single-byte text, the file name is not: a character
    // beyond Latin-1 would be "?" in one and itself in the other.
    if (!IsSingleByte(name)) {
        Say(Msg::LevelNameNotSingleByte);
        return false;
    }
    BeginSection(2);
    WriteLevelName(name);
    FlushTempFile();
    return true;
}

bool StepNumLevels(const Answers& a) {
    const QString& text = a.txtNumLevels;
    if (text.isEmpty()) {
        Say(Msg::NoNumLevels);
        return false;
    }
    const auto value = NumericValue(text);
    if (!value) {
        Say(Msg::NumLevelsNotNumeric);
        return false;
    }
    // The limits are compared with the value before rounding.
    if (*value < 3) {
        Say(Msg::TooFewLevels);
        return false;
    }
    if (*value > 100 && Say(Msg::MoreThan100Levels) != MsgAnswer::Yes) return false;
    const int16_t levels = CInt16(text);
    BeginSection(3);
    WriteLevelTable(levels);
    FlushTempFile();
    return true;
}

// Quick setup writes the levels here and skips the custom page; custom
// setup writes nothing on this page.
bool StepSetupKind(const Answers& a, const PageHooks& hooks) {
    BeginSection(4);
    if (!a.optCustom) {
        if (hooks.writingLevels) hooks.writingLevels();
        WriteQuickLevels(NumLevels, hooks.progress);
        FlushTempFile();
        ++CurrentStep; // the move that follows skips the custom page
    }
    return true;
}

bool StepCustomLevels(const Answers& a, const PageHooks& hooks) {
    const QString& b4 = a.txtB4Boss;
    const QString& enemies = a.txtNumEnemies;
    if (b4.isEmpty() || enemies.isEmpty()) {
        Say(Msg::CustomFieldEmpty);
        return false;
    }
    if (!IsNumeric(b4) || !IsNumeric(enemies)) {
        Say(Msg::CustomFieldNotNumeric);
        return false;
    }
    const QString& pattern = a.cboPatterns;
    if (HasControlCharacter(pattern)) {
        Say(Msg::ControlInPattern);
        return false;
    }
    if (hooks.writingLevels) hooks.writingLevels();
    const int16_t n = CInt16(enemies);
    const int16_t b = CInt16(b4);
    BeginSection(5);
    WriteCustomLevels(NumLevels, n, b, pattern, hooks.progress);
    FlushTempFile();
    return true;
}

bool StepBossData(const Answers& a) {
    int16_t timer = 0, phase = 0, power = 0;
    try {
        timer = CInt16(a.txtTimer);
        phase = CInt16(a.txtPhase);
        power = CInt16(a.txtPower);
    } catch (const std::exception&) {
        Say(Msg::BossFieldNotNumber);
        return false;
    }
    BeginSection(7);
    WriteBossData(phase, timer, power);
    FlushTempFile();
    return true;
}

bool StepEnemyImage(const Answers& a) {
    const QString& text = a.txtStrength;
    const int16_t strength = IsNumeric(text) ? CInt16(text) : int16_t{3};
    BeginSection(8);
    WriteEnemyImage(a.chk1, strength);
    FlushTempFile();
    return true;
}

bool StepBossImages(const Answers& a) {
    BeginSection(9);
    WriteBossImages(Half(a.chk2, 0), Half(a.chk2, 64));
    FlushTempFile();
    return true;
}

// Finish: the working file gets the level set's name. The level set's path,
// or empty when it failed.
//
// The working file is whole on the disk before it takes the name of a level
// set that may be there already; when it cannot be, the earlier level set
// stays as it is and the user is told why. The rename replaces a level set
// of that name in one step, or leaves it; it runs once more after a
// failure. A level set of that name is never deleted to make room: on this
// system a rename replaces a file itself, so one that failed had another
// reason, and the earlier level set would be lost with nothing in its place.
QString FinishWizard() {
    const QString folder = QString::fromStdU16String(TempFile.Path);
    const QString target = folder + QLatin1Char('/') + LevelName + QStringLiteral(".crv");
    try {
        CommitTempFile();
    } catch (const platform::RuntimeError& e) {
        if (IsStorageError(e.Number())) SayCannotWrite(e.Number(), TempPath, "Finish");
        return {};
    } catch (const std::exception&) {
        return {};
    }
    QDir::setCurrent(folder);
    int failure = 0;
    for (int run = 0; run < 2; ++run) {
        try {
            platform::RenameFile(QFile::encodeName(TempPath).toStdString(), QFile::encodeName(target).toStdString());
        } catch (const platform::RuntimeError& e) {
            failure = e.Number();
            continue;
        } catch (const std::exception&) {
            failure = 0;
            continue;
        }
        UnlockWorkingFile(); // the level set is written: another wizard may start
        return target;
    }
    if (IsStorageError(failure)) SayCannotWrite(failure, target, "Finish");
    return {};
}

// The step of one page; true when it completed.
bool RunStep(int page, const Answers& a, const PageHooks& hooks) {
    switch (page) {
    case 0: return true;
    case 1: return StepAuthor(a);
    case 2: return StepLevelName(a);
    case 3: return StepNumLevels(a);
    case 4: return StepSetupKind(a, hooks);
    case 5: return StepCustomLevels(a, hooks);
    case 6: BeginSection(6); return true;
    case 7: return StepBossData(a);
    case 8: return StepEnemyImage(a);
    case 9: return StepBossImages(a);
    default: return false;
    }
}

} // namespace

Answers Answers::Typed() const {
    Answers typed = *this;
    for (QString* text : {&typed.txtName, &typed.txtEmail, &typed.txtNumLevels, &typed.txtNumEnemies, &typed.txtB4Boss,
                          &typed.cboPatterns, &typed.txtPhase, &typed.txtTimer, &typed.txtPower, &typed.txtStrength})
        text->truncate(TextBoxLength);
    typed.txtLevelName.truncate(LevelNameLength);
    return typed;
}

void Load() {
    const QString build = ProgramFolder::BuildPath();
    TempPath = build + QStringLiteral("/temp.crv");
    TempFile.Name = u"temp.crv";
    TempFile.Path = build.toStdU16String();
    TempFile.Address = TempPath.toStdU16String();
    CurrentStep = 0;
}

NextResult Next(const Answers& answers, const PageHooks& hooks) {
    const Answers typed = answers.Typed();
    NextResult result;
    if (CurrentStep == Pages - 1) {
        result.levelSet = FinishWizard();
        if (!result.levelSet.isEmpty()) result.outcome = NextResult::Finished;
        return result;
    }
    bool ok = false;
    try {
        ok = RunStep(CurrentStep, typed, hooks);
    } catch (const platform::RuntimeError& e) {
        // A step that fails part-way leaves the wizard on its page. A write
        // the disk refused is said, and what the page wrote is taken back;
        // other failures (a number too big, a boss every 0 levels) are not.
        ok = false;
        if (IsStorageError(e.Number())) {
            try {
                DropUnfinishedSection();
            } catch (const std::exception&) {}
            SayCannotWrite(e.Number());
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) return result;
    ++CurrentStep;
    result.outcome = NextResult::Moved;
    return result;
}

bool Back() {
    if (CurrentStep <= 0) return false;
    --CurrentStep;
    return true;
}

bool Restart() {
    if (Say(Msg::ReallyRestart) != MsgAnswer::Yes) return false;
    CloseQuietly();
    DeleteTempFile();
    CurrentStep = 0;
    return true;
}

void Cancel() {
    CloseQuietly();
    DeleteTempFile();
}

} // namespace vantrel::modWizard
