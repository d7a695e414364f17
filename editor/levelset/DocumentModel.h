#pragma once
// DocumentModel: the level-set model of a level-set document
// (core/LevelSetModel.h) and the checks of it (core/LevelSetChecks.h),
// following the document's text as it changes: one per document, made the
// first time a panel asks for it, so the Levels panel, the problems shown
// while typing and the label tools share one model. A keystroke costs the
// model and the checks only the lines it changed. A load of a large text
// reads it a moment later, after the window has shown its first screen
// (Reset says when); Model() and Checks() read it at once when they are
// asked before, Pending() tells a painter that would rather wait.
#include "core/KitFiles.h"
#include "core/LevelSetChecks.h"
#include "core/LevelSetModel.h"

#include <QObject>

#include <functional>

namespace vantrel {

class LevelSetDocument;

class DocumentModel : public QObject {
    Q_OBJECT
public:
    // The document's model, made (as the document's child) when none is yet.
    static DocumentModel* Of(LevelSetDocument* document);

    const LevelSetModel& Model();
    const LevelSetChecks& Checks();
    // A new text waits to be read.
    bool Pending() const { return pending_; }

    // The kit's files the checks use; every name is checked again (when a
    // text waits, once it is read).
    void SetKit(KitFiles kit);
    // Where the kit's files come from: read again with every new text (the
    // program folder's kit may have changed since the last).
    void SetKitSource(std::function<KitFiles()> source) { kitSource_ = std::move(source); }
    // The assembler's messages on the text as it is now (core/BackgroundAssembly.h).
    void SetAssemblerMessages(const std::vector<AssemblerMessage>& messages);
    void ClearAssemblerMessages();

signals:
    // The text changed: lines [first, first + removed) of the old text are
    // [first, first + added) now; `change` says what the model saw change.
    void Changed(const vantrel::ModelChange& change, int first, int removed, int added);
    // A whole new text was read (a load).
    void Reset();
    // The problems changed (after Changed and Reset too).
    void ProblemsChanged();

private:
    // A new text of more lines is read a moment after it is in.
    static constexpr int kReadAtOnceLines = 4000;
    static constexpr int kReadDelayMs = 15;

    explicit DocumentModel(LevelSetDocument* document);
    void ContentsChange(int position, int charsRemoved, int charsAdded);
    void ReadWhole();
    void ReadSoon();

    LevelSetDocument* document_;
    bool pending_ = false;
    std::function<KitFiles()> kitSource_;
    LevelSetModel model_;
    LevelSetChecks checks_;
};

} // namespace vantrel
