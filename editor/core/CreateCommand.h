#pragma once
// vantrel --create ANSWERS.json: writes a level set without a window. The
// answers are what a user would type into the wizard's controls, keyed by
// control name; the wizard's own page rules (core/WizardPages.h) run, page by
// page, exactly as its Next button runs them.
#include "core/WizardPages.h"

#include <QString>

class QJsonObject;

namespace vantrel {

struct CreateOptions {
    QString answersFile;
    bool yes = false; // answer Yes to Yes/No questions (otherwise No)
};

// The exit statuses of --create (and of a bad command line).
enum CreateExit : int {
    CreateWritten = 0,   // the level set is written; its path went to standard output
    CreateStopped = 1,   // a page refused the answers or the level set could not be written
    CreateBadAnswers = 2 // unreadable or bad answers, or a bad command line
};

// Reads answers as ANSWERS.json holds them onto `answers` (keys left out
// keep what `answers` has). An empty text when they are all good; otherwise
// what is wrong, and `answers` is not to be used.
QString AnswersFromJson(const QJsonObject& json, modWizard::Answers& answers);

// Needs the program folder set and a QCoreApplication, no window system.
// Message boxes go to standard error as "TITLE: TEXT". Returns a CreateExit;
// a stopped walk leaves no working file behind.
int RunCreate(const CreateOptions& options);

// The keys ANSWERS.json may hold, for --help.
QString CreateKeysHelp();

} // namespace vantrel
