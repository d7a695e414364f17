#include "levelset/DocumentModel.h"

#include "levelset/LevelSetDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace vantrel {

DocumentModel* DocumentModel::Of(LevelSetDocument* document) {
    if (auto* existing = document->findChild<DocumentModel*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new DocumentModel(document);
}

DocumentModel::DocumentModel(LevelSetDocument* document) : QObject(document), document_(document) {
    setObjectName(QStringLiteral("documentModel"));
    QTextDocument* text = document->TextDocument();
    connect(text, &QTextDocument::contentsChange, this, &DocumentModel::ContentsChange);
    connect(document, &LevelSetDocument::TextReplaced, this, &DocumentModel::ReadSoon);
    ReadWhole();
}

const LevelSetModel& DocumentModel::Model() {
    if (pending_) ReadWhole();
    return model_;
}

const LevelSetChecks& DocumentModel::Checks() {
    if (pending_) ReadWhole();
    return checks_;
}

void DocumentModel::ReadSoon() {
    // A small text at once; a large one after the first screen of it (as
    // the outline reads it): the window shows it first.
    if (document_->TextDocument()->blockCount() <= kReadAtOnceLines) return ReadWhole();
    const bool was = pending_;
    pending_ = true;
    QTimer::singleShot(kReadDelayMs, this, [this] {
        if (pending_) ReadWhole();
    });
    // The problems of the text that went go with it.
    if (!was) emit ProblemsChanged();
}

void DocumentModel::ReadWhole() {
    pending_ = false;
    // The raw text keeps every character as typed (a no-break space
    // included); blocks are parted by U+2029, which the model reads as a
    // line end.
    model_.SetText(document_->TextDocument()->toRawText());
    if (kitSource_) checks_.SetKit(kitSource_());
    checks_.CheckAll(model_);
    emit Reset();
    emit ProblemsChanged();
}

void DocumentModel::ContentsChange(int position, int, int charsAdded) {
    // A load fills the text in pieces: it is read whole once it is in.
    if (document_->IsLoading() || pending_) return;
    QTextDocument* doc = document_->TextDocument();
    const int first = doc->findBlock(position).blockNumber();
    const int lastNew = doc->findBlock(std::min(position + charsAdded, doc->characterCount() - 1)).blockNumber();
    const int before = model_.LineCount();
    const int added = lastNew - first + 1;
    const int removed = added - (doc->blockCount() - before);
    const ModelChange change = checks_.Follow(model_, first, lastNew, doc->blockCount(),
                                              [doc](int line) { return doc->findBlockByNumber(line).text(); });
    emit Changed(change, first, removed, added);
    emit ProblemsChanged();
}

void DocumentModel::SetKit(KitFiles kit) {
    checks_.SetKit(std::move(kit));
    if (pending_) return; // checked once the text is read
    checks_.CheckAll(model_);
    emit ProblemsChanged();
}

void DocumentModel::SetAssemblerMessages(const std::vector<AssemblerMessage>& messages) {
    if (pending_) return; // about another text
    checks_.SetAssemblerMessages(messages, model_);
    emit ProblemsChanged();
}

void DocumentModel::ClearAssemblerMessages() {
    const quint64 before = checks_.Generation();
    checks_.ClearAssemblerMessages();
    if (checks_.Generation() != before) emit ProblemsChanged();
}

} // namespace vantrel
