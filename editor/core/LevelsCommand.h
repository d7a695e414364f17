#pragma once
// vantrel --levels FILE.crv and vantrel --apply FILE.crv EDITS.json: the
// level-set model and its operations without a window, for scripts.
//
// --levels prints the model as one JSON object (docs/levels.md gives the
// schema): the author header, the name, the setup, the levels in table
// order with their kind, enemies, pattern and lines, the boss data, the
// strength, the pictures as eight row values, and what is kept as text,
// with the reason.
//
// --apply reads {"operations": [...]} and applies the operations in order,
// each to the level set as the ones before it left it, exactly as the
// Levels panel makes them (core/LevelSetEdits.h); then it saves the level
// set through the safe writer (platform::WriteFileReplacing), in the line
// ends it was read with. If any operation is refused, nothing is written.
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

namespace vantrel {

enum LevelsExit : int {
    LevelsDone = 0,       // printed, or applied and saved
    LevelsFailed = 1,     // the level set cannot be read or saved, or an operation was refused
    LevelsBadRequest = 2, // a malformed EDITS.json, or a bad command line
};

// The model as --levels prints it.
QJsonObject LevelSetJson(const LevelSetModel& model);

// One operation of EDITS.json, read: it makes the edits on a model.
struct LevelOperation {
    QString op; // "set", "insert", "append", "duplicate", "delete", "move", "properties"
    std::function<EditResult(const LevelSetModel&, const EditContext&)> run;
};

// Reads EDITS.json's object. An empty text when it is good; otherwise what
// is wrong with it (the request is malformed), and `operations` is not to
// be used.
QString ReadOperations(const QJsonObject& request, std::vector<LevelOperation>& operations);

// Both need a QCoreApplication, no window system; --apply reads the kit's
// patterns from the program folder when it finds them (core/KitPatterns.h).
// Each returns a LevelsExit.
int RunLevels(const QString& file);
int RunApply(const QString& file, const QString& editsFile);

// The operations and their fields, for --help.
QString ApplyKeysHelp();

} // namespace vantrel
