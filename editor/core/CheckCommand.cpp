/*
 * Runs the checks behind `vantrel --check`. CheckText builds a model of one level set, runs every
 * check over it and, when asked and the assembler ran, adds the assembler's messages. ProblemLine
 * and ProblemJson turn each problem into a compiler-style line or a JSON object, both taking their
 * columns from Columns. RunCheck reads each file, checks it and counts its problems by severity.
 * It prints text lines file by file as it goes, or one JSON document at the end.
 */
#include "core/CheckCommand.h"

#include "core/BackgroundAssembly.h"
#include "core/InputFiles.h"
#include "core/LevelSetText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace vantrel {
namespace {

void PrintErr(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Where a problem's columns begin and end (1-based, the end past its last
// character): a problem about a whole line covers its code, blanks left out.
std::pair<int, int> Columns(const Problem& p, const QString& line) {
    // A problem with a length keeps its own span, moved from 0-based to 1-based: column 4 with
    // length 3 gives columns 5 to 8.
    if (p.length > 0) return {p.column + 1, p.column + p.length + 1};
    int from = 0;
    while (from < line.size() && line[from].isSpace()) ++from;
    int to = int(line.size());
    while (to > from && line[to - 1].isSpace()) --to;
    // A blank or empty line has no code to cover, so the span is empty at column 1. Otherwise, for
    // "  ld a,1 " the blanks leave from=2 and to=8, giving columns 3 to 9.
    if (from >= to) return {1, 1};
    return {from + 1, to + 1};
}

QString CheckName(CheckId id) {
    switch (id) {
    case CheckId::UndefinedName: return QStringLiteral("undefined-name");
    case CheckId::DefinedTwice: return QStringLiteral("defined-twice");
    case CheckId::DefinedByKit: return QStringLiteral("defined-by-kit");
    case CheckId::ReservedName: return QStringLiteral("reserved-name");
    case CheckId::UnusedLabel: return QStringLiteral("unused-label");
    case CheckId::ByteRange: return QStringLiteral("byte-range");
    case CheckId::WordRange: return QStringLiteral("word-range");
    case CheckId::PictureRow: return QStringLiteral("picture-row");
    case CheckId::PictureRows: return QStringLiteral("picture-rows");
    case CheckId::NameLength: return QStringLiteral("name-length");
    case CheckId::ForeignCharacter: return QStringLiteral("foreign-character");
    case CheckId::ControlCharacter: return QStringLiteral("control-character");
    case CheckId::Include: return QStringLiteral("include");
    case CheckId::LevelSetShape: return QStringLiteral("level-set-shape");
    case CheckId::GameFinished: return QStringLiteral("game-finished");
    case CheckId::UnlistedRecord: return QStringLiteral("unlisted-record");
    case CheckId::RecordShape: return QStringLiteral("record-shape");
    case CheckId::KitUnknown: return QStringLiteral("kit-unknown");
    case CheckId::Assembler: return QStringLiteral("assembler");
    }
    // Reached only for a value not listed above; the JSON then carries an empty check name.
    return {};
}

} // namespace

std::vector<Problem> CheckText(const QString& text, const KitFiles& kit, bool assemble) {
    const LevelSetModel model(text);
    LevelSetChecks checks(kit);
    checks.CheckAll(model);
    if (assemble) {
        bool ran = false;
        const auto messages = BackgroundAssembly::AssembleNow(text, kit.ProgramFolder(), &ran);
        // An assembler that is missing or could not run adds no problem of its own: only the
        // checks' problems come back.
        if (ran) checks.SetAssemblerMessages(messages, model);
    }
    return checks.Problems();
}

QString ProblemLine(const QString& file, const Problem& p, const QString& lineText) {
    // The problem's 0-based line is printed 1-based; the text form shows only the starting column,
    // the JSON form both ends.
    return QStringLiteral("%1:%2:%3: %4: %5")
        .arg(file)
        .arg(p.line + 1)
        .arg(Columns(p, lineText).first)
        .arg(QLatin1String(SeverityName(p.severity)), p.message);
}

QJsonObject ProblemJson(const Problem& p, const QString& lineText) {
    const auto [from, to] = Columns(p, lineText);
    QJsonObject o;
    o[QStringLiteral("line")] = p.line + 1;
    o[QStringLiteral("column")] = from;
    o[QStringLiteral("end_column")] = to;
    o[QStringLiteral("severity")] = QLatin1String(SeverityName(p.severity));
    o[QStringLiteral("check")] = CheckName(p.check);
    o[QStringLiteral("source")] = p.FromAssembler() ? QStringLiteral("assembler") : QStringLiteral("check");
    o[QStringLiteral("message")] = p.message;
    // An empty suggestion becomes JSON null rather than an empty string.
    o[QStringLiteral("suggestion")] = p.suggestion.isEmpty() ? QJsonValue() : QJsonValue(p.suggestion);
    return o;
}

int RunCheck(const CheckOptions& options) {
    const KitFiles kit = KitFiles::ReadForEditor();
    bool anyError = false;
    QJsonArray files;
    for (const QString& file : options.files) {
        // The read is capped at kMaxLevelSetBytes. A file that cannot be read marks the run as
        // failed, is reported with its reason (as an "error" entry in JSON, otherwise on standard
        // error) and is then skipped.
        const InputFile input = ReadInputFile(file, kMaxLevelSetBytes);
        const QString error = input.Reason(QStringLiteral("a level set"));
        if (!input.Ok()) {
            anyError = true;
            if (options.json)
                files.append(QJsonObject{{QStringLiteral("file"), file},
                                         {QStringLiteral("error"), QStringLiteral("cannot read it: ") + error}});
            else
                PrintErr(QStringLiteral("vantrel: cannot read %1: %2").arg(file, error));
            continue;
        }
        const QString text = DecodeLevelSet(input.bytes);
        // Split on "\n" so that lines[p.line] is the line a problem's 0-based number names. A
        // problem past the last line gets an empty line, whose columns fall back to 1.
        const QStringList lines = text.split(QLatin1Char('\n'));
        const std::vector<Problem> problems = CheckText(text, kit, options.assemble);
        int counts[3] = {0, 0, 0};
        QJsonArray list;
        QByteArray out;
        for (const Problem& p : problems) {
            // One count per severity, indexed by the severity's value; the same counts feed the
            // JSON totals and the exit status.
            ++counts[int(p.severity)];
            const QString& line = p.line < lines.size() ? lines[p.line] : QString();
            if (options.json)
                list.append(ProblemJson(p, line));
            else
                out += (ProblemLine(file, p, line) + QLatin1Char('\n')).toLocal8Bit();
        }
        anyError = anyError || counts[int(Severity::Error)] > 0;
        if (options.json) {
            files.append(QJsonObject{{QStringLiteral("file"), file},
                                     {QStringLiteral("errors"), counts[int(Severity::Error)]},
                                     {QStringLiteral("warnings"), counts[int(Severity::Warning)]},
                                     {QStringLiteral("notes"), counts[int(Severity::Information)]},
                                     {QStringLiteral("problems"), list}});
        } else if (!out.isEmpty()) {
            // A file's lines are gathered and written in one piece, so they stay together; a file
            // without problems prints nothing.
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            std::fflush(stdout);
        }
    }
    if (options.json) {
        // With --json nothing is printed per file; the single document goes out after every file
        // is checked, unreadable ones included.
        const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    }
    // Warnings and notes alone still end with CheckClean.
    return anyError ? CheckErrors : CheckClean;
}

} // namespace vantrel
