#include "shell/RecoveryOffer.h"

#include "core/Recovery.h"
#include "shell/ChoiceBox.h"
#include "shell/RecoveryKeeper.h"
#include "shell/frmLevelSet.h"
#include "shell/modGloabals.h"

#include <QFileInfo>
#include <QLocale>

namespace vantrel {
namespace {

QString Age(const QDateTime& written) {
    const qint64 seconds = std::max<qint64>(0, written.secsTo(QDateTime::currentDateTimeUtc()));
    if (seconds < 120) return QStringLiteral("%1 seconds ago").arg(seconds);
    if (seconds < 2 * 3600) return QStringLiteral("%1 minutes ago").arg(seconds / 60);
    if (seconds < 2 * 86400) return QStringLiteral("%1 hours ago").arg(seconds / 3600);
    return QStringLiteral("%1 days ago").arg(seconds / 86400);
}

} // namespace

void OfferRecoveredTexts() {
    for (const recovery::Recovered& r : recovery::Leftovers()) {
        const QString when = QLocale().toString(r.written.toLocalTime(), QLocale::ShortFormat);
        const QString what = r.file.isEmpty() ? QStringLiteral("a level set that was never saved")
                                              : QStringLiteral("\"%1\"").arg(r.file);
        const int answer = AskChoice(
            {QString::fromLatin1(modGloabals::AppTitle),
             QStringLiteral("The editor ended without saving changes to %1. Their text was kept on %2 (%3).\n\n"
                            "Open it beside the file as it is on disk (Undo then shows the file), discard it, "
                            "or decide at the next start?")
                 .arg(what, when, Age(r.written)),
             {QStringLiteral("&Open the recovered text"), QStringLiteral("&Discard it"), QStringLiteral("&Later")},
             0,
             2});
        if (answer == 1) {
            recovery::Discard(r);
            continue;
        }
        if (answer != 0) continue;
        // Into the level-set window, asking first about its own changes.
        if (!modGloabals::ConfirmCloseLevelSet()) continue;
        frmLevelSet* window = modGloabals::LoadedForm<frmLevelSet>();
        const bool opened = !r.file.isEmpty() && QFileInfo(r.file).isFile();
        if (opened) {
            window = modGloabals::ShowForm<frmLevelSet>();
            if (!window->OpenLevel(r.file)) continue;
        } else {
            if (window) window->Unload();
            window = modGloabals::ShowForm<frmLevelSet>();
        }
        window->TakeRecoveredText(
            r.text,
            opened ? QStringLiteral("Recovered text of \"%1\" from %2 (%3). Undo shows the file as it is "
                                    "on disk; Save keeps the recovered text.")
                         .arg(QFileInfo(r.file).fileName(), when, Age(r.written))
                   : QStringLiteral("Recovered text from %1 (%2)%3. Save gives it a file.")
                         .arg(when, Age(r.written),
                              r.file.isEmpty() ? QString()
                                               : QStringLiteral(" of \"%1\", which is no longer there").arg(r.file)));
        // The window's own recovery file holds it from now on.
        RecoveryKeeper::WriteAllNow();
        recovery::Discard(r);
    }
}

} // namespace vantrel
