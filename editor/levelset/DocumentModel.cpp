#include "levelset/DocumentModel.h"

#include "levelset/LevelSetDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace vantrel {

DocumentModel* DocumentModel::Of(LevelSetDocument* document) {
    for (auto* existing : document->findChildren<DocumentModel*>(QString(), Qt::FindDirectChildrenOnly))
        if (existing->objectName() == QLatin1String("documentModel")) return existing;
    auto* made = new DocumentModel(document, document);
    made->setObjectName(QStringLiteral("documentModel"));
    return made;
}

DocumentModel::DocumentModel(LevelSetDocument* document, QObject* parent)
    : QObject(parent), document_(document), text_(document->TextDocument()) {
    connect(text_, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { Follow(position, added); });
    // A load clears the text, then fills it in pieces: the model reads the
    // whole of it once it is there.
    connect(document, &LevelSetDocument::TextAboutToBeReplaced, this, [this] { loading_ = true; });
    connect(document, &LevelSetDocument::TextReplaced, this, [this] {
        loading_ = false;
        ReadAll();
    });
    loading_ = document->IsLoading();
    if (!loading_) model_.SetText(text_->toRawText());
    // Checked when the checks are first asked for (or given the kit's files).
    checksPending_ = true;
}

DocumentModel::~DocumentModel() = default;

void DocumentModel::ReadAll() {
    model_.SetText(text_->toRawText());
    // A small text is checked at once; a large one after the first screen
    // of it (as the outline reads it): the window shows it first.
    const bool was = checksPending_;
    if (model_.LineCount() <= kCheckAtOnceLines) {
        CheckAll();
        emit Reset();
        emit ProblemsChanged();
        return;
    }
    checksPending_ = true;
    QTimer::singleShot(kCheckDelayMs, this, [this] {
        if (!checksPending_) return;
        CheckAll();
        emit ProblemsChanged();
    });
    emit Reset();
    // The problems of the text that went go with it.
    if (!was) emit ProblemsChanged();
}

void DocumentModel::CheckAll() {
    checksPending_ = false;
    if (kitSource_) checks_.SetKit(kitSource_());
    checks_.CheckAll(model_);
}

const LevelSetChecks& DocumentModel::Checks() {
    if (checksPending_) CheckAll();
    return checks_;
}

void DocumentModel::SetKit(KitFiles kit) {
    checks_.SetKit(std::move(kit));
    checksPending_ = false;
    checks_.CheckAll(model_);
    emit ProblemsChanged();
}

void DocumentModel::SetAssemblerMessages(const std::vector<AssemblerMessage>& messages) {
    if (checksPending_) return; // about another text
    checks_.SetAssemblerMessages(messages, model_);
    emit ProblemsChanged();
}

void DocumentModel::ClearAssemblerMessages() {
    const quint64 before = checks_.Generation();
    checks_.ClearAssemblerMessages();
    if (checks_.Generation() != before) emit ProblemsChanged();
}

void DocumentModel::Follow(int position, int added) {
    if (loading_) return;
    const int first = text_->findBlock(position).blockNumber();
    const int lastNew = text_->findBlock(std::min(position + added, text_->characterCount() - 1)).blockNumber();
    if (first < 0 || lastNew < 0) return ReadAll();
    const auto lineAt = [this](int line) { return text_->findBlockByNumber(line).text(); };
    // The checks follow with the model, checking only what changed; a text
    // not checked yet is checked whole when its time comes.
    const ModelChange change = checksPending_ ? model_.Follow(first, lastNew, text_->blockCount(), lineAt)
                                              : checks_.Follow(model_, first, lastNew, text_->blockCount(), lineAt);
    emit Changed(change);
    if (!checksPending_) emit ProblemsChanged();
}

void DocumentModel::ApplyToText(QTextDocument* text, const LineEdits& edits, bool join) {
    QTextCursor c(text);
    if (join)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    // From the last to the first: the line numbers of the ones before still hold.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        const int count = text->blockCount();
        QString with = e->lines.join(QLatin1Char('\n'));
        if (e->first >= count) {
            // After the last line.
            if (e->lines.isEmpty()) continue;
            c.movePosition(QTextCursor::End);
            c.insertText(QLatin1Char('\n') + with);
            continue;
        }
        const int start = text->findBlockByNumber(e->first).position();
        if (e->removed == 0) {
            if (e->lines.isEmpty()) continue;
            c.setPosition(start);
            c.insertText(with + QLatin1Char('\n'));
            continue;
        }
        const int end = e->first + e->removed;
        if (end < count) {
            c.setPosition(start);
            c.setPosition(text->findBlockByNumber(end).position(), QTextCursor::KeepAnchor);
            if (!e->lines.isEmpty()) with += QLatin1Char('\n');
        } else if (!e->lines.isEmpty() || e->first == 0) {
            // Up to the end of the text.
            c.setPosition(start);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        } else {
            // The last lines go, and the line end before them.
            const QTextBlock before = text->findBlockByNumber(e->first - 1);
            c.setPosition(before.position() + before.length() - 1);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        c.insertText(with);
    }
    c.endEditBlock();
}

QString DocumentModel::Apply(const Operation& operation) { return Apply(std::vector<Operation>{operation}); }

QString DocumentModel::Apply(const std::vector<Operation>& operations) {
    if (operations.empty()) return {};
    std::vector<LineEdits> steps;
    if (operations.size() == 1) {
        EditResult result = operations.front()(model_);
        if (result.Refused()) return result.refusal;
        steps.push_back(std::move(result.edits));
    } else {
        // Tried on a copy first: nothing goes into the text unless every
        // operation can be done.
        LevelSetModel trial(model_.Text());
        for (const Operation& operation : operations) {
            EditResult result = operation(trial);
            if (result.Refused()) return result.refusal;
            trial.Apply(result.edits);
            steps.push_back(std::move(result.edits));
        }
    }
    // One step of the undo stack: the model follows each part as it goes in.
    bool first = true;
    for (const LineEdits& edits : steps) {
        if (edits.empty()) continue;
        ApplyToText(text_, edits, !first);
        first = false;
    }
    return {};
}

} // namespace vantrel
