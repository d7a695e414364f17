/*
 * Runs the two window-free commands on a level set: RunLevels decodes a file into a LevelSetModel
 * and prints LevelSetJson's object on stdout, and RunApply edits a level set from an edit list and
 * saves the edited text. The edit list goes through ReadOperations, which hands each JSON object
 * to ReadOne; ReadOne checks the keys with an OperationReader and stores a closure that later asks
 * the LevelSetEdits functions for edits. RunApply checks the whole request before it reads the
 * level set, then runs the closures in order and applies each result to the model before the next
 * one runs. Nothing is written when an operation is refused, when the text ends up unchanged, when
 * it cannot be encoded, or when MayNotWrite finds a reason.
 */
#include "core/LevelsCommand.h"

#include "core/InputFiles.h"
#include "core/KitPatterns.h"
#include "core/LevelSetText.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>
#include <exception>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <unistd.h>

namespace vantrel {
namespace {

void PrintErr(const QString& text) {
    // Converts through the locale's 8-bit encoding and flushes at once, so each message is out
    // before the command goes on or returns its exit code.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// An absent text becomes JSON null rather than a missing key, so the object still carries the key.
QJsonValue Optional(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

// One line number for people: 1-based; null for none.
QJsonValue LineNumber(int line) { return line >= 0 ? QJsonValue(line + 1) : QJsonValue(); }

QJsonObject LevelJson(const LevelInfo& l) {
    QJsonObject o;
    o[QStringLiteral("number")] = l.number;
    o[QStringLiteral("label")] = l.label;
    o[QStringLiteral("text")] = l.text;
    if (l.text) {
        o[QStringLiteral("reason")] = l.reason;
        o[QStringLiteral("boss")] = QJsonValue();
        o[QStringLiteral("enemies")] = QJsonValue();
        o[QStringLiteral("pattern")] = QJsonValue();
    } else {
        o[QStringLiteral("boss")] = l.boss;
        o[QStringLiteral("enemies")] = l.boss ? QJsonValue() : QJsonValue(l.enemies);
        o[QStringLiteral("pattern")] = Optional(l.pattern);
    }
    o[QStringLiteral("shop")] = l.shopAfter;
    o[QStringLiteral("line")] = LineNumber(l.first);
    o[QStringLiteral("lines")] = l.first >= 0 ? QJsonValue(l.last - l.first + 1) : QJsonValue();
    o[QStringLiteral("table_line")] = LineNumber(l.tableLine);
    return o;
}

// ---- reading EDITS.json -------------------------------------------------------

// A whole number in int's range.
bool WholeNumber(const QJsonValue& v, int& out) {
    // JSON numbers arrive as doubles: 3.0 passes as 3, while 3.5, 1e10 (beyond int) and a string
    // or boolean fail.
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    if (std::floor(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return false;
    out = int(d);
    return true;
}

// Reads the fields of one operation object. Each reader returns nullopt or an empty list on
// failure and records the message through Fail, so a caller can read every field and look at
// `error` once at the end; only the first failure is kept.
class OperationReader {
public:
    explicit OperationReader(const QJsonObject& o) : o_(o) {}
    QString error;

    // "op" is accepted alongside the listed keys; the first key outside them fails, e.g. {"op":
    // "append", "level": 2} is refused for "level".
    bool Known(std::initializer_list<const char*> keys) {
        for (auto it = o_.begin(); it != o_.end(); ++it) {
            bool known = it.key() == QLatin1String("op");
            for (const char* k : keys) known = known || it.key() == QLatin1String(k);
            if (!known) return Fail(QStringLiteral("unknown key \"%1\"").arg(it.key()));
        }
        return true;
    }
    bool Fail(const QString& why) {
        if (error.isEmpty()) error = why;
        return false;
    }
    // A missing key fails only when required; a key given with anything but a whole number always
    // fails.
    std::optional<int> Int(const char* key, bool required) {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required) Fail(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
            return std::nullopt;
        }
        int n = 0;
        if (!WholeNumber(v, n)) {
            Fail(QStringLiteral("\"%1\" must be a whole number").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return n;
    }
    std::optional<QString> Text(const char* key) {
        const QJsonValue v = o_.value(QLatin1String(key));
        // Absent is no error here; a present null fails as not a string.
        if (v.isUndefined()) return std::nullopt;
        if (!v.isString()) {
            Fail(QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v.toString();
    }
    // "level": K, or "levels": [K, ...].
    std::vector<int> Levels(bool several) {
        std::vector<int> out;
        // Exactly one of the two keys must be present. With several false, "levels" is not looked
        // at, so only a missing "level" fails here.
        const bool one = o_.contains(QLatin1String("level"));
        const bool many = several && o_.contains(QLatin1String("levels"));
        if (one == many) {
            Fail(several ? QStringLiteral("give \"level\" or \"levels\"") : QStringLiteral("\"level\" is missing"));
            return out;
        }
        if (one) {
            if (const auto n = Int("level", true)) out.push_back(*n);
            return out;
        }
        const QJsonValue v = o_.value(QLatin1String("levels"));
        if (!v.isArray() || v.toArray().isEmpty()) {
            Fail(QStringLiteral("\"levels\" must be a list of level numbers"));
            return out;
        }
        for (const QJsonValue& item : v.toArray()) {
            int n = 0;
            // One bad item, e.g. [2, "x"], fails and drops the items already read, so the list is
            // either whole or empty.
            if (!WholeNumber(item, n)) {
                Fail(QStringLiteral("\"levels\" must be a list of level numbers"));
                return {};
            }
            out.push_back(n);
        }
        return out;
    }
    // Only keys that are present change the LevelChange from its defaults. A null pattern is
    // stored as an empty std::optional<QString>, which stands for no pattern, and a string as one
    // holding the label; a wrong type fails without setting the field.
    LevelChange Change() {
        LevelChange c;
        if (o_.contains(QLatin1String("boss"))) {
            const QJsonValue v = o_.value(QLatin1String("boss"));
            if (!v.isBool())
                Fail(QStringLiteral("\"boss\" must be true or false"));
            else
                c.boss = v.toBool();
        }
        c.enemies = Int("enemies", false);
        if (o_.contains(QLatin1String("pattern"))) {
            const QJsonValue v = o_.value(QLatin1String("pattern"));
            if (v.isNull())
                c.pattern = std::optional<QString>();
            else if (v.isString())
                c.pattern = std::optional<QString>(v.toString());
            else
                Fail(QStringLiteral("\"pattern\" must be a pattern's label or null"));
        }
        return c;
    }

private:
    // Held by reference: the reader must not outlive the object it was made from, as in ReadOne,
    // where both end together.
    const QJsonObject& o_;
};

// Fills operation.op and operation.run and returns the first thing wrong, or an empty text. Each
// closure captures the values read by copy, so it no longer needs the JSON object; the value_or(0)
// and levels.front() fallbacks only serve operations whose reading failed, which ReadOperations
// drops.
QString ReadOne(const QJsonObject& o, LevelOperation& operation) {
    using namespace LevelEdits;
    OperationReader r(o);
    const QJsonValue op = o.value(QLatin1String("op"));
    // A missing or non-string op fails before any other key is checked.
    if (!op.isString())
        return QStringLiteral("\"op\" must be one of set, insert, append, duplicate, delete, move, properties");
    operation.op = op.toString();
    const QString& name = operation.op;
    if (name == QLatin1String("set")) {
        // Known runs first, so an unknown key is the message reported even when other fields are
        // also wrong.
        r.Known({"level", "levels", "boss", "enemies", "pattern"});
        const std::vector<int> levels = r.Levels(true);
        const LevelChange change = r.Change();
        // Checked only when nothing failed before: {"op": "set", "level": 3} alone is refused here
        // as changing nothing.
        if (r.error.isEmpty() && change.IsEmpty()) r.Fail(QStringLiteral("give \"boss\", \"enemies\" or \"pattern\""));
        operation.run = [levels, change](const LevelSetModel& m, const EditContext& c) {
            return Set(m, levels, change, c);
        };
    } else if (name == QLatin1String("insert")) {
        r.Known({"after", "boss", "enemies", "pattern"});
        const std::optional<int> after = r.Int("after", true);
        const LevelChange change = r.Change();
        operation.run = [after, change](const LevelSetModel& m, const EditContext& c) {
            return Insert(m, after.value_or(0), change, c);
        };
    } else if (name == QLatin1String("append")) {
        r.Known({"boss", "enemies", "pattern"});
        const LevelChange change = r.Change();
        operation.run = [change](const LevelSetModel& m, const EditContext& c) { return Append(m, change, c); };
    } else if (name == QLatin1String("duplicate")) {
        r.Known({"level"});
        const std::vector<int> levels = r.Levels(false);
        operation.run = [levels](const LevelSetModel& m, const EditContext&) {
            return Duplicate(m, levels.empty() ? 0 : levels.front());
        };
    } else if (name == QLatin1String("delete")) {
        r.Known({"level", "levels"});
        const std::vector<int> levels = r.Levels(true);
        operation.run = [levels](const LevelSetModel& m, const EditContext&) { return Delete(m, levels); };
    } else if (name == QLatin1String("move")) {
        r.Known({"level", "to"});
        const std::vector<int> levels = r.Levels(false);
        const std::optional<int> to = r.Int("to", true);
        operation.run = [levels, to](const LevelSetModel& m, const EditContext&) {
            return Move(m, levels.empty() ? 0 : levels.front(), to.value_or(0));
        };
    } else if (name == QLatin1String("properties")) {
        // Every field is optional, and unlike set, giving none of them is not refused here.
        r.Known({"author", "email", "name", "phase", "timer", "power", "strength"});
        LevelSetProperties p;
        p.author = r.Text("author");
        p.email = r.Text("email");
        p.name = r.Text("name");
        p.phase = r.Int("phase", false);
        p.timer = r.Int("timer", false);
        p.power = r.Int("power", false);
        p.strength = r.Int("strength", false);
        operation.run = [p](const LevelSetModel& m, const EditContext&) { return SetProperties(m, p); };
    } else {
        return QStringLiteral("unknown operation \"%1\"").arg(name);
    }
    return r.error;
}

// A level set or an edit list, as every command reads its inputs
// (core/InputFiles.h); false, with the message printed, when it cannot be
// read.
bool ReadInput(const QString& path, qint64 limit, const QString& what, InputFile& file) {
    // ReadInputFile applies the size limit and records the stamp that RunApply compares against
    // before writing.
    file = ReadInputFile(path, limit);
    if (file.Ok()) return true;
    PrintErr(QStringLiteral("vantrel: cannot read %1: %2").arg(path, file.Reason(what)));
    return false;
}

QString UserName(uid_t uid) {
    // Falls back to the numeric id, e.g. 1003, when the system has no entry for it.
    const passwd* p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

QString GroupName(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

// Why the level set read from `file` (now `stamp`, read through `target`)
// may not be written as the text window's Save writes it, or empty when it
// may: what is there now must be the file read, and a file that is read-only
// or whose owner a new file could not keep is left alone (the window asks;
// a script cannot be asked).
QString MayNotWrite(const QString& target, const platform::FileStamp& stamp) {
    // The checks run in this order, so a file that is gone is reported as gone rather than as
    // changed. The stamp taken when the file was read must still equal the current one; a
    // differing stamp means the file there is not the one that was read.
    const std::string path = QFile::encodeName(target).toStdString();
    const platform::FileStamp now = platform::StampOfPath(path);
    if (!now.exists) return QCoreApplication::translate("LevelsCommand", "it is not there any more");
    if (platform::KindOfPath(path) != platform::FileKind::Regular)
        return QCoreApplication::translate("LevelsCommand", "it is not a file any more");
    if (now != stamp)
        return QCoreApplication::translate("LevelsCommand",
                                           "another program changed it while the operations were applied");
    if (platform::IsReadOnlyFile(path))
        return QCoreApplication::translate("LevelsCommand",
                                           "it is read-only (make it writable first, for example with chmod u+w)");
    // CanKeepOwner reports the file's owner and group, which are used only in the message when a
    // replacement could not keep them.
    uint32_t owner = 0, group = 0;
    if (!platform::CanKeepOwner(path, &owner, &group))
        return QCoreApplication::translate(
                   "LevelsCommand",
                   "it belongs to %1 (group %2), and the new file written in its place would belong to you (%3, "
                   "group %4): this command may not give it to them")
            .arg(UserName(owner), GroupName(group), UserName(::geteuid()), GroupName(::getegid()));
    return {};
}

} // namespace

// table is null when the set has no table (TableFirst below 0), "wizard" when it Renumbers, and
// "hand" otherwise; boss and strength are null when the model has none.
QJsonObject LevelSetJson(const LevelSetModel& m) {
    QJsonObject o;
    o[QStringLiteral("author")] = Optional(m.Author());
    o[QStringLiteral("email")] = Optional(m.Email());
    o[QStringLiteral("name")] = Optional(m.Name());
    o[QStringLiteral("setup")] = m.Setup() == LevelSetup::Quick ? QStringLiteral("quick") : QStringLiteral("custom");
    o[QStringLiteral("table")] = m.TableFirst() < 0 ? QJsonValue()
                                 : m.Renumbers()    ? QJsonValue(QStringLiteral("wizard"))
                                                    : QJsonValue(QStringLiteral("hand"));
    QJsonArray levels;
    for (const LevelInfo& l : m.Levels()) levels.append(LevelJson(l));
    o[QStringLiteral("levels")] = levels;
    if (m.Boss()) {
        QJsonObject boss;
        boss[QStringLiteral("phase")] = m.Boss()->phase;
        boss[QStringLiteral("timer")] = m.Boss()->timer;
        boss[QStringLiteral("power")] = m.Boss()->power;
        o[QStringLiteral("boss")] = boss;
    } else {
        o[QStringLiteral("boss")] = QJsonValue();
    }
    o[QStringLiteral("strength")] = m.Strength() ? QJsonValue(*m.Strength()) : QJsonValue();
    QJsonObject pictures;
    for (const PictureInfo& p : m.Pictures()) {
        if (pictures.contains(p.label)) continue; // the first of a label the assembler would refuse twice
        QJsonArray rows;
        for (quint8 r : p.rows) rows.append(int(r));
        pictures[p.label] = rows;
    }
    o[QStringLiteral("pictures")] = pictures;
    QJsonArray kept;
    for (const KeptText& k : m.Kept()) {
        QJsonObject t;
        t[QStringLiteral("line")] = k.first + 1;
        t[QStringLiteral("lines")] = k.last - k.first + 1;
        t[QStringLiteral("reason")] = k.reason;
        kept.append(t);
    }
    o[QStringLiteral("kept")] = kept;
    return o;
}

// Clears operations first and stops at the first bad item, leaving the ones read so far in the
// vector; messages count items from 1. An empty list is accepted and gives no operations, which
// RunApply then reports as changing nothing.
QString ReadOperations(const QJsonObject& request, std::vector<LevelOperation>& operations) {
    operations.clear();
    for (auto it = request.begin(); it != request.end(); ++it)
        if (it.key() != QLatin1String("operations")) return QStringLiteral("unknown key \"%1\"").arg(it.key());
    const QJsonValue list = request.value(QLatin1String("operations"));
    if (!list.isArray()) return QStringLiteral("\"operations\" must be a list of operations");
    int n = 0;
    for (const QJsonValue& item : list.toArray()) {
        ++n;
        if (!item.isObject()) return QStringLiteral("operation %1 must be an object").arg(n);
        LevelOperation operation;
        if (QString why = ReadOne(item.toObject(), operation); !why.isEmpty())
            return QStringLiteral("operation %1: %2").arg(n).arg(why);
        operations.push_back(std::move(operation));
    }
    return {};
}

int RunLevels(const QString& file) {
    InputFile input;
    if (!ReadInput(file, kMaxLevelSetBytes, QStringLiteral("a level set"), input)) return LevelsFailed;
    const LevelSetModel model(DecodeLevelSet(input.bytes));
    const QByteArray json = QJsonDocument(LevelSetJson(model)).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fflush(stdout);
    return LevelsDone;
}

int RunApply(const QString& file, const QString& editsFile) {
    InputFile request;
    // The edit list is read and fully checked before the level set is opened, so a malformed
    // request exits with LevelsBadRequest and never touches the level set.
    if (!ReadInput(editsFile, kMaxEditListBytes, QCoreApplication::translate("LevelsCommand", "an edit list"), request))
        return LevelsBadRequest;
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        PrintErr(QStringLiteral("vantrel: %1: bad JSON at offset %2: %3")
                     .arg(editsFile)
                     .arg(parse.offset)
                     .arg(parse.errorString()));
        return LevelsBadRequest;
    }
    std::vector<LevelOperation> operations;
    const QString malformed = doc.isObject() ? ReadOperations(doc.object(), operations)
                                             : QStringLiteral("the request must be one JSON object");
    if (!malformed.isEmpty()) {
        PrintErr(QStringLiteral("vantrel: %1: %2").arg(editsFile, malformed));
        return LevelsBadRequest;
    }

    InputFile input;
    if (!ReadInput(file, kMaxLevelSetBytes, QStringLiteral("a level set"), input)) return LevelsFailed;
    // Read through the author's own symbolic link, saved to the file it names.
    const QFileInfo read(file);
    const QString target = read.isSymLink() ? read.canonicalFilePath() : file;
    LineEnds ends;
    LevelSetModel model(DecodeLevelSet(input.bytes, &ends));
    // The bytes are no longer needed once decoded; input.stamp stays for the check before writing.
    input.bytes = QByteArray();
    // Kept so that RunApply can tell whether the operations changed anything at all.
    const QString original = model.Text();
    EditContext context;
    if (const QString patterns = KitPatternsPath(); !patterns.isEmpty())
        context.kitPatterns = PatternNames(ReadPatternsFile(patterns));

    // Each operation reads the model as the ones before it left it, because its edits are applied
    // before the next one runs. A refusal returns before any write, so the file keeps its bytes
    // even though the model in memory has already changed.
    for (size_t i = 0; i < operations.size(); ++i) {
        const EditResult result = operations[i].run(model, context);
        if (result.Refused()) {
            PrintErr(QStringLiteral("vantrel: %1: operation %2 (%3): %4")
                         .arg(file)
                         .arg(i + 1)
                         .arg(operations[i].op, result.refusal));
            PrintErr(QStringLiteral("vantrel: nothing was written"));
            return LevelsFailed;
        }
        model.Apply(result.edits);
    }
    // Compared as text, so operations whose effects cancel out write nothing and leave the file
    // and its stamp alone.
    if (model.Text() == original) {
        PrintErr(QStringLiteral("vantrel: %1: the operations change nothing; the file is left as it was").arg(file));
        return LevelsDone;
    }
    QByteArray out;
    qsizetype bad = -1;
    // Encoded in the file's most frequent line-end style, so a changed file that mixed styles
    // comes out in one; encoding fails on any character that one byte cannot hold.
    if (!EncodeLevelSet(model.Text(), ends.style, &out, &bad)) {
        PrintErr(QStringLiteral("vantrel: %1: a character cannot be stored as single-byte text; nothing was written")
                     .arg(file));
        return LevelsFailed;
    }
    // Checked last, right before writing, against the stamp taken when the file was read, and on
    // target, the file that a symbolic link names.
    if (const QString why = MayNotWrite(target, input.stamp); !why.isEmpty()) {
        PrintErr(QCoreApplication::translate("LevelsCommand", "vantrel: cannot save %1: %2; nothing was written")
                     .arg(file, why));
        return LevelsFailed;
    }
    try {
        // Writes to target but reports file, the path the user gave; a failure throws and is
        // caught below.
        platform::WriteFileReplacingKeepingOwner(QFile::encodeName(target).toStdString(),
                                                 std::string_view(out.constData(), size_t(out.size())));
    } catch (const std::exception& e) {
        PrintErr(QStringLiteral("vantrel: cannot save %1: %2").arg(file, QString::fromLocal8Bit(e.what())));
        return LevelsFailed;
    }
    // On success the path given is the one line on stdout, for a script to read.
    std::printf("%s\n", file.toLocal8Bit().constData());
    std::fflush(stdout);
    return LevelsDone;
}

// Lists the keys that ReadOne accepts for each operation; the two must be kept in step.
QString ApplyKeysHelp() {
    return QStringLiteral(
        "EDITS.json is {\"operations\": [...]}; they apply in order, and a level's number\n"
        "is its place in the table before that operation:\n"
        "  {\"op\": \"set\", \"level\": K, \"boss\": B, \"enemies\": N, \"pattern\": P}\n"
        "                            any of boss, enemies, pattern; \"levels\": [K, ...] for several\n"
        "  {\"op\": \"insert\", \"after\": K, ...}   a new level after level K (0: first)\n"
        "  {\"op\": \"append\", ...}              a new level at the end\n"
        "  {\"op\": \"duplicate\", \"level\": K}\n"
        "  {\"op\": \"delete\", \"level\": K}       or \"levels\": [K, ...]\n"
        "  {\"op\": \"move\", \"level\": K, \"to\": J}\n"
        "  {\"op\": \"properties\", \"author\", \"email\", \"name\", \"phase\", \"timer\", \"power\",\n"
        "   \"strength\"}                        any of them\n"
        "B is true or false, N a whole number, P a pattern's label or null (no pattern).\n");
}

} // namespace vantrel
