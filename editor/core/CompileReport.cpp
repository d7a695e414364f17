/*
 * Gathers a finished compile's warnings from two sources and lists the programs a collection
 * holds. CompileWarnings runs the level-set checks on the file's decoded text and keeps only their
 * warnings. It then keeps the kit's warning lines for this file's name that fall on a line the
 * checks did not warn of, and orders all of them by line. ProgramsMade walks the models in order
 * and reports each collected program with its size.
 */
#include "core/CompileReport.h"

#include "core/LevelSetChecks.h"
#include "core/LevelSetText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vantrel {

namespace {
// The checks read a level set of any size the kit compiles in moments; a
// file far larger is no level set to check here.
constexpr qint64 kLargestChecked = 64 * 1024 * 1024;
} // namespace

QList<CompileWarning> CompileWarnings(const QString& levelPath, const QString& kitMessages, const KitFiles& kit) {
    QList<CompileWarning> out;
    QFile file(levelPath);
    // The size is tested before opening, so a file over 64 MB is never read and only the kit's
    // warnings are given.
    if (file.size() <= kLargestChecked && file.open(QIODevice::ReadOnly)) {
        const LevelSetModel model(DecodeLevelSet(file.readAll()));
        LevelSetChecks checks(kit);
        checks.CheckAll(model);
        // The checks count lines from 0; adding one matches the kit's 1-based numbers.
        for (const Problem& p : checks.Problems())
            if (p.severity == Severity::Warning) out.append({p.line + 1, p.message, QStringLiteral("check")});
    }
    // The kit's: "NAME.crv:LINE: warning: message", of this level set.
    static const QRegularExpression kWarning(QStringLiteral("^(.*?\\.[A-Za-z0-9]+):([0-9]+): warning: (.*)$"));
    const QString name = QFileInfo(levelPath).fileName();
    for (QStringView text : QStringView(kitMessages).split(u'\n')) {
        if (text.endsWith(u'\r')) text.chop(1);
        const QRegularExpressionMatch m = kWarning.match(text.toString());
        // The file part is compared without letter case, so "LEVEL.CRV:12:" counts for level.crv;
        // a line naming another file is skipped.
        if (!m.hasMatch() || m.captured(1).compare(name, Qt::CaseInsensitive) != 0) continue;
        const int line = m.captured(2).toInt();
        // A number below 1 is dropped, which includes an unparsable one, since toInt gives 0 for
        // it; a line the checks already warn of keeps only their warning.
        if (line < 1 || std::any_of(out.begin(), out.end(), [line](const CompileWarning& w) {
                return w.line == line && w.source == QLatin1String("check");
            }))
            continue;
        out.append({line, m.captured(3), QStringLiteral("build kit")});
    }
    // The sort is stable, so on one line the check warnings stay before the kit's, each in the
    // order found.
    std::stable_sort(out.begin(), out.end(),
                     [](const CompileWarning& a, const CompileWarning& b) { return a.line < b.line; });
    return out;
}

std::vector<ProgramMade> ProgramsMade(const modCompiler::Collection& collection) {
    std::vector<ProgramMade> out;
    for (size_t i = 0; i < modCompiler::Models.size(); ++i) {
        const QString& path = collection.programs[i];
        // An empty path is a model with no collected program, so it gets no entry; a path whose
        // file is gone gets size -1.
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        out.push_back({QString::fromLatin1(modCompiler::Models[i].calculator), path, info.exists() ? info.size() : -1});
    }
    return out;
}

} // namespace vantrel
