#include "levelset/DocumentModel.h"

#include "levelset/LevelSetDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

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
    if (const LineEdits* edits = std::exchange(applying_, nullptr)) {
        // The change is an operation's edits, which the model takes as they
        // are: reading back every line between its first and last edit (all
        // of the levels, when every level changes) costs several times more.
        const ModelChange change = checksPending_ ? model_.Apply(*edits) : checks_.Apply(model_, *edits);
        if (model_.LineCount() != text_->blockCount()) return ReadAll();
        emit Changed(change);
        if (!checksPending_) emit ProblemsChanged();
        return;
    }
    const int first = text_->findBlock(position).blockNumber();
    const int lastNew = text_->findBlock(std::min(position + added, text_->characterCount() - 1)).blockNumber();
    if (first < 0 || lastNew < 0) return ReadAll();
    // The new lines read in one piece: block by block costs a search of
    // the document for each (an undo of a change to every level brings back
    // tens of thousands of lines).
    const QTextBlock from = text_->findBlockByNumber(first), to = text_->findBlockByNumber(lastNew);
    QStringList lines;
    if (from.isValid() && to.isValid() && lastNew > first) {
        QTextCursor span(text_);
        span.setPosition(from.position());
        span.setPosition(to.position() + to.length() - 1, QTextCursor::KeepAnchor);
        lines = span.selectedText().split(QChar::ParagraphSeparator);
        if (lines.size() != lastNew - first + 1) lines.clear();
    }
    const auto lineAt = [&](int line) {
        if (line >= first && line - first < lines.size()) return lines[line - first];
        return text_->findBlockByNumber(line).text();
    };
    // The checks follow with the model, checking only what changed; a text
    // not checked yet is checked whole when its time comes.
    const ModelChange change = checksPending_ ? model_.Follow(first, lastNew, text_->blockCount(), lineAt)
                                              : checks_.Follow(model_, first, lastNew, text_->blockCount(), lineAt);
    emit Changed(change);
    if (!checksPending_) emit ProblemsChanged();
}

namespace {

// A character a QTextCursor's insertText makes a line end (or a frame's mark) of.
bool BreaksLine(QChar ch) {
    return ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::ParagraphSeparator ||
           ch == QChar(0xFDD0) || ch == QChar(0xFDD1);
}

// Lines replaced by as many new ones, none of which breaks into more lines.
bool LineForLine(const LineEdit& e, int count) {
    if (e.removed == 0 || e.removed != e.lines.size() || e.first + e.removed > count) return false;
    for (const QString& line : e.lines)
        if (std::any_of(line.begin(), line.end(), BreaksLine)) return false;
    return true;
}

// Replaces the block's text by `line` where the two differ, between their
// common beginning and end: a changed number is one small replacement in
// its block, which a document takes for a fraction of what taking the
// block away and making it again costs.
// `known`: the block's text when the caller has it (a model of the text
// holds every line), which saves reading it from the document.
void ReplaceInBlock(QTextCursor& c, const QTextBlock& block, const QString& line, QStringView known) {
    QString read;
    QStringView old = known;
    if (old.data() == nullptr || old.size() != block.length() - 1) {
        read = block.text();
        old = read;
    }
    qsizetype head = 0;
    const qsizetype shorter = std::min(old.size(), line.size());
    while (head < shorter && old[head] == line[head]) ++head;
    if (head == old.size() && head == line.size()) return;
    qsizetype tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == line[line.size() - 1 - tail]) ++tail;
    // Never between the halves of a surrogate pair.
    if (head > 0 && old[head - 1].isHighSurrogate()) --head;
    if (tail > 0 && old[old.size() - tail].isLowSurrogate()) --tail;
    const int at = block.position();
    c.setPosition(at + int(head));
    c.setPosition(at + int(old.size() - tail), QTextCursor::KeepAnchor);
    const QString with = line.mid(head, line.size() - head - tail);
    if (with.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(with);
}

} // namespace

void DocumentModel::ApplyToText(QTextDocument* text, const LineEdits& edits, bool join,
                                const std::function<QStringView(int)>& before) {
    QTextCursor c(text);
    if (join)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    // From the last to the first: the line numbers of the ones before still hold.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        const int count = text->blockCount();
        if (LineForLine(*e, count)) {
            QTextBlock block = text->findBlockByNumber(e->first);
            for (int k = 0; k < e->removed; ++k) {
                ReplaceInBlock(c, block, e->lines[k], before ? before(e->first + k) : QStringView());
                block = block.next();
            }
            continue;
        }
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
        // The model takes the edits themselves when the document says they
        // went in (its one change at the end of the edit block), unless a
        // line of them is more than one line in the document.
        const bool direct = std::all_of(edits.begin(), edits.end(), [](const LineEdit& e) {
            return std::none_of(e.lines.begin(), e.lines.end(),
                                [](const QString& line) { return std::any_of(line.begin(), line.end(), BreaksLine); });
        });
        applying_ = direct ? &edits : nullptr;
        // The model holds the text's lines as they are before these edits.
        const bool known = model_.LineCount() == text_->blockCount();
        ApplyToText(text_, edits, !first,
                    known ? std::function<QStringView(int)>([this](int line) { return model_.Line(line); })
                          : std::function<QStringView(int)>());
        // Not taken: the document said nothing of the change (it tells of
        // changes only once laid out), so the model reads the text again.
        if (std::exchange(applying_, nullptr)) ReadAll();
        first = false;
    }
#ifndef QT_NO_DEBUG
    QString now = text_->toRawText();
    now.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    Q_ASSERT(model_.Text() == now);
#endif
    return {};
}

} // namespace vantrel
