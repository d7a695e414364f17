#include "shell/RecoveryKeeper.h"

#include "core/Recovery.h"
#include "shell/LevelSetDocument.h"

#include <QList>
#include <QTextDocument>
#include <QTimer>

namespace vantrel {
namespace {
QList<RecoveryKeeper*>& Keepers() {
    static QList<RecoveryKeeper*> keepers;
    return keepers;
}
} // namespace

RecoveryKeeper::RecoveryKeeper(LevelSetDocument* document)
    : QObject(document), document_(document), slot_(recovery::Session::NewSlot()), pause_(new QTimer(this)),
      longest_(new QTimer(this)) {
    Keepers().append(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMs);
    longest_->setSingleShot(true);
    longest_->setInterval(kLongestMs);
    connect(pause_, &QTimer::timeout, this, &RecoveryKeeper::WriteNow);
    connect(longest_, &QTimer::timeout, this, &RecoveryKeeper::WriteNow);
    connect(document->TextDocument(), &QTextDocument::contentsChanged, this, &RecoveryKeeper::TextChanged);
    // Saved, loaded anew, or undone back to the saved text: nothing to recover.
    auto drop = [this] {
        pause_->stop();
        longest_->stop();
        recovery::Session::Remove(slot_);
    };
    connect(document, &LevelSetDocument::Saved, this, drop);
    connect(document, &LevelSetDocument::Loaded, this, drop);
    // Changed without a change of text (Keep mine over another program's
    // change): kept as well.
    connect(document, &LevelSetDocument::ModifiedChanged, this, [this, drop](bool modified) {
        if (modified)
            TextChanged();
        else
            drop();
    });
}

RecoveryKeeper::~RecoveryKeeper() {
    Keepers().removeAll(this);
    // The document goes: its changes were dropped on purpose, unless the
    // editor is ending without being able to ask.
    if (!recovery::Session::KeepingForNextStart()) recovery::Session::Remove(slot_);
}

void RecoveryKeeper::TextChanged() {
    if (document_->IsLoading() || !document_->IsModified()) return;
    pause_->start();
    if (!longest_->isActive()) longest_->start();
}

void RecoveryKeeper::WriteNow() {
    pause_->stop();
    longest_->stop();
    if (!recovery::Session::Started() || document_->IsLoading() || !document_->IsModified()) return;
    // A failure leaves the last recovery file as it was; the next pause tries again.
    QString text = document_->TextDocument()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    recovery::Session::Write(slot_, document_->FileName(), text);
}

void RecoveryKeeper::WriteAllNow() {
    for (RecoveryKeeper* keeper : Keepers()) keeper->WriteNow();
}

} // namespace vantrel
