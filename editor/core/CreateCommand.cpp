/*
 * Turns a JSON answers file into a level set by walking the wizard without a window. RunCreate
 * reads the file under the answers limit and parses it, and AnswersFromJson copies each key onto a
 * modWizard::Answers, stopping at the first bad key. Message boxes are then rerouted to standard
 * error and answered from --yes. Next is pressed until Finish or until a page stays, and the old
 * handler is put back before returning. A walk that does not finish cancels the wizard, so its
 * working file goes.
 */
#include "core/CreateCommand.h"

#include "core/InputFiles.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <map>

namespace vantrel {
namespace {

void PrintErr(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Maps a text control's name to the Answers field it fills, or gives null for any other key; the
// table is built anew on each call.
QString* TextAnswer(modWizard::Answers& a, const QString& key) {
    const std::map<QString, QString*> boxes = {
        {QStringLiteral("txtName"), &a.txtName},
        {QStringLiteral("txtEmail"), &a.txtEmail},
        {QStringLiteral("txtLevelName"), &a.txtLevelName},
        {QStringLiteral("txtNumLevels"), &a.txtNumLevels},
        {QStringLiteral("txtNumEnemies"), &a.txtNumEnemies},
        {QStringLiteral("txtB4Boss"), &a.txtB4Boss},
        {QStringLiteral("txtPhase"), &a.txtPhase},
        {QStringLiteral("txtTimer"), &a.txtTimer},
        {QStringLiteral("txtPower"), &a.txtPower},
        {QStringLiteral("txtStrength"), &a.txtStrength},
        {QStringLiteral("cboPatterns"), &a.cboPatterns},
    };
    auto it = boxes.find(key);
    return it == boxes.end() ? nullptr : it->second;
}

// Reads a box grid's answer: one "0" or "1" per box, in box-index order.
template <size_t N>
bool ReadGrid(const QJsonValue& value, std::array<bool, N>& boxes) {
    // All or nothing: a wrong length or any character but '0' or '1' returns false before a box is
    // written. For chk1, N is 64, so a 63-character string is refused and chk1 keeps its old
    // boxes.
    if (!value.isString()) return false;
    const QString bits = value.toString();
    if (bits.size() != static_cast<qsizetype>(N)) return false;
    for (QChar c : bits)
        if (c != u'0' && c != u'1') return false;
    for (size_t i = 0; i < N; ++i) boxes[i] = bits[static_cast<qsizetype>(i)] == u'1';
    return true;
}

} // namespace

// Keys are taken in the object's order, and the first bad one returns its message. At that point
// `answers` may already hold earlier keys' values, which is why the caller must not use it.
QString AnswersFromJson(const QJsonObject& json, modWizard::Answers& answers) {
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (QString* text = TextAnswer(answers, key)) {
            // A JSON number is refused even for a count such as txtNumLevels: every text box takes
            // a string, as typed.
            if (!value.isString()) return QStringLiteral("\"%1\" must be a string").arg(key);
            *text = value.toString();
        } else if (key == QLatin1String("optCustom")) {
            if (!value.isBool()) return QStringLiteral("\"optCustom\" must be true or false");
            answers.optCustom = value.toBool();
        } else if (key == QLatin1String("chk1")) {
            if (!ReadGrid(value, answers.chk1))
                return QStringLiteral("\"chk1\" must be a string of 64 characters \"0\" or \"1\"");
        } else if (key == QLatin1String("chk2")) {
            if (!ReadGrid(value, answers.chk2))
                return QStringLiteral("\"chk2\" must be a string of 128 characters \"0\" or \"1\"");
        } else {
            // The lookup is case-sensitive, so a misspelt key such as "txtname" is an error and is
            // not silently ignored.
            return QStringLiteral("unknown key \"%1\"").arg(key);
        }
    }
    return {};
}

QString CreateKeysHelp() {
    return QStringLiteral(
        "ANSWERS.json is one JSON object whose keys are the wizard's controls; each\n"
        "value is what you would type or click there, and a key left out keeps the\n"
        "window's default:\n"
        "  txtName, txtEmail          author name and e-mail (page 1)\n"
        "  txtLevelName               level set name, at most 8 characters (page 2)\n"
        "  txtNumLevels               number of levels (page 3)\n"
        "  optCustom                  true for custom setup, false or absent for quick (page 4)\n"
        "  txtNumEnemies, txtB4Boss   enemies per level, levels before a boss (page 5)\n"
        "  cboPatterns                pattern name, default \"No Pattern\" (page 5)\n"
        "  txtPhase, txtTimer, txtPower  boss data, defaults \"0\", \"0\", \"100\" (page 7)\n"
        "  txtStrength                enemy strength, default \"3\" (page 8)\n"
        "  chk1                       enemy image: 64 characters \"0\"/\"1\", row by row (page 8)\n"
        "  chk2                       boss images: 128 characters, left image then right (page 9)\n"
        "All values are strings, except optCustom (true or false).\n");
}

int RunCreate(const CreateOptions& options) {
    // ReadInputFile refuses a pipe, a device or a file over kMaxAnswersBytes (1 MB) before any
    // parsing.
    const InputFile file = ReadInputFile(options.answersFile, kMaxAnswersBytes);
    if (!file.Ok()) {
        const QString what = QCoreApplication::translate("CreateCommand", "a wizard's answers file");
        PrintErr(QStringLiteral("vantrel: cannot read %1: %2").arg(options.answersFile, file.Reason(what)));
        return CreateBadAnswers;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
    // error.offset is the byte position in the file where parsing stopped.
    if (error.error != QJsonParseError::NoError) {
        PrintErr(QStringLiteral("vantrel: %1: bad JSON at offset %2: %3")
                     .arg(options.answersFile)
                     .arg(error.offset)
                     .arg(error.errorString()));
        return CreateBadAnswers;
    }
    if (!doc.isObject()) {
        PrintErr(QStringLiteral("vantrel: %1: the answers must be one JSON object").arg(options.answersFile));
        return CreateBadAnswers;
    }

    modWizard::Answers answers;
    const QString problem = AnswersFromJson(doc.object(), answers);
    if (!problem.isEmpty()) {
        PrintErr(QStringLiteral("vantrel: %1: %2").arg(options.answersFile, problem));
        return CreateBadAnswers;
    }

    // Boxes are printed; only --yes says Yes.
    const bool yes = options.yes;
    bool told = false;
    // `told` records whether any box was shown, so a page that stopped after explaining itself can
    // be told from one that stopped in silence.
    auto previous = platform::SetMessageBoxHandler([yes, &told](const platform::MsgRequest& box) {
        told = true;
        std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
        std::fflush(stderr);
        switch (box.buttons) {
        case platform::MsgButtons::YesNo: return yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No;
        // Without --yes, a three-button question is answered Cancel, not No.
        case platform::MsgButtons::YesNoCancel: return yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::Cancel;
        case platform::MsgButtons::OK: break;
        }
        return platform::MsgAnswer::OK;
    });

    modWizard::Load();
    // This starts as CreateStopped, so a walk that ends any way but Finished returns 1.
    int code = CreateStopped;
    // Each Next either moves on or stops on its page; Finish on the last page
    // ends the walk.
    for (int presses = 0; presses <= modWizard::Pages; ++presses) {
        // At most Pages + 1 presses are made, so a wizard that keeps moving without finishing
        // still ends, as CreateStopped. The step before each press is kept to name the page that
        // stopped.
        const int16_t before = modWizard::CurrentStep;
        const modWizard::NextResult next = modWizard::Next(answers);
        if (next.outcome == modWizard::NextResult::Finished) {
            // Only the level set's path goes to standard output, so a script can take it; every
            // other message goes to standard error.
            std::printf("%s\n", QDir::toNativeSeparators(next.levelSet).toLocal8Bit().constData());
            std::fflush(stdout);
            code = CreateWritten;
            break;
        }
        if (next.outcome == modWizard::NextResult::Stayed) {
            // A page that stops without a message could not write the
            // level set: say so rather than end in silence.
            if (!told)
                PrintErr(QStringLiteral("vantrel: the level set could not be written into %1 (page %2 of the wizard)")
                             .arg(QDir::toNativeSeparators(modWizard::TempPath.section(u'/', 0, -2)))
                             .arg(before));
            break;
        }
    }
    // Cancel runs only for an unfinished walk, so a written level set is left in place.
    if (code != CreateWritten) modWizard::Cancel(); // the working file goes

    // This puts back the handler that was there before RunCreate, so later message boxes show as
    // they did before.
    platform::SetMessageBoxHandler(std::move(previous));
    return code;
}

} // namespace vantrel
