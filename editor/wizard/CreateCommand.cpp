#include "wizard/CreateCommand.h"

#include "platform/msgbox.h"
#include "wizard/frmWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>
#include <map>

namespace vantrel {
namespace {

void PrintErr(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QLineEdit* TextControl(frmWizard& w, const QString& key) {
    const std::map<QString, QLineEdit*> boxes = {
        {"txtName", w.txtName},         {"txtEmail", w.txtEmail},         {"txtLevelName", w.txtLevelName},
        {"txtNumLevels", w.txtNumLevels}, {"txtNumEnemies", w.txtNumEnemies}, {"txtB4Boss", w.txtB4Boss},
        {"txtPhase", w.txtPhase},       {"txtTimer", w.txtTimer},         {"txtPower", w.txtPower},
        {"txtStrength", w.txtStrength},
    };
    auto it = boxes.find(key);
    return it == boxes.end() ? nullptr : it->second;
}

// Checks a box grid's answer: one "0" or "1" per box, in box-index order.
bool SetGrid(QCheckBox* const* boxes, int count, const QJsonValue& value) {
    if (!value.isString()) return false;
    const QString bits = value.toString();
    if (bits.size() != count) return false;
    for (QChar c : bits)
        if (c != u'0' && c != u'1') return false;
    for (int i = 0; i < count; ++i) boxes[i]->setChecked(bits[i] == u'1');
    return true;
}

// Types the answers into the window's controls; an error text when the
// answers are not what --create takes.
QString ApplyAnswers(frmWizard& w, const QJsonObject& answers) {
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (QLineEdit* box = TextControl(w, key)) {
            if (!value.isString()) return QStringLiteral("\"%1\" must be a string").arg(key);
            box->setText(value.toString()); // a box with a length limit keeps what fits
        } else if (key == QLatin1String("cboPatterns")) {
            if (!value.isString()) return QStringLiteral("\"%1\" must be a string").arg(key);
            w.cboPatterns->setCurrentText(value.toString());
        } else if (key == QLatin1String("optCustom")) {
            if (!value.isBool()) return QStringLiteral("\"optCustom\" must be true or false");
            (value.toBool() ? w.optCustom : w.optQuick)->setChecked(true);
        } else if (key == QLatin1String("chk1")) {
            if (!SetGrid(w.chk1.data(), 64, value))
                return QStringLiteral("\"chk1\" must be a string of 64 characters \"0\" or \"1\"");
        } else if (key == QLatin1String("chk2")) {
            if (!SetGrid(w.chk2.data(), 128, value))
                return QStringLiteral("\"chk2\" must be a string of 128 characters \"0\" or \"1\"");
        } else {
            return QStringLiteral("unknown key \"%1\"").arg(key);
        }
    }
    return {};
}

} // namespace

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
    QFile file(options.answersFile);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintErr(QStringLiteral("vantrel: cannot read %1: %2").arg(options.answersFile, file.errorString()));
        return 2;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        PrintErr(QStringLiteral("vantrel: %1: bad JSON at offset %2: %3")
                     .arg(options.answersFile)
                     .arg(error.offset)
                     .arg(error.errorString()));
        return 2;
    }
    if (!doc.isObject()) {
        PrintErr(QStringLiteral("vantrel: %1: the answers must be one JSON object").arg(options.answersFile));
        return 2;
    }

    frmWizard wizard;
    const QString problem = ApplyAnswers(wizard, doc.object());
    if (!problem.isEmpty()) {
        PrintErr(QStringLiteral("vantrel: %1: %2").arg(options.answersFile, problem));
        return 2;
    }

    // Boxes are printed; only --yes says Yes.
    const bool yes = options.yes;
    bool told = false;
    auto previous = platform::SetMessageBoxHandler([yes, &told](const platform::MsgRequest& box) {
        told = true;
        std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
        std::fflush(stderr);
        switch (box.buttons) {
        case platform::MsgButtons::YesNo: return yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No;
        case platform::MsgButtons::YesNoCancel:
            return yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::Cancel;
        case platform::MsgButtons::OK: break;
        }
        return platform::MsgAnswer::OK;
    });

    wizard.Form_Load();
    int code = 1;
    // Each Next either moves on or stops on its page; Finish on the last page
    // ends the walk.
    for (int presses = 0; presses <= frmWizard::kPages; ++presses) {
        const int16_t before = modWizard::CurrentStep;
        wizard.cmdNext_Click();
        if (wizard.IsFinished()) {
            std::printf("%s\n", QDir::toNativeSeparators(wizard.LevelSetPath()).toLocal8Bit().constData());
            std::fflush(stdout);
            code = 0;
            break;
        }
        if (modWizard::CurrentStep == before) {
            // A page that stops without a message could not write the
            // level set: say so rather than end in silence.
            if (!told)
                PrintErr(QStringLiteral("vantrel: the level set could not be written into %1 (page %2 of the wizard)")
                             .arg(QDir::toNativeSeparators(modWizard::TempPath.section(u'/', 0, -2)))
                             .arg(before));
            break;
        }
    }
    if (code != 0) wizard.cmdCancel_Click(); // the working file goes

    platform::SetMessageBoxHandler(std::move(previous));
    return code;
}

} // namespace vantrel
