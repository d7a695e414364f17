#pragma once
// DocumentModel: the level-set model (core/LevelSetModel.h) of a level-set
// document's text, kept as the text changes (typing, pastes, Undo and Redo,
// another file loaded), and the way the model's operations
// (core/LevelSetEdits.h) reach the text: their line edits go in as one step
// of the document's undo stack, so that Undo, Redo, the change mark and
// Save work for them as for typing.
//
// The panels that show a level set as levels read the model here and learn
// of its changes from Changed (a change of the text) and Reset (a whole new
// text). Made on demand: a window whose levels no panel shows pays nothing.
//
// The problems shown while typing (core/LevelSetChecks.h) follow the same
// model: one per document (Of), shared by the Levels panel, the underlines
// and the label tools. A keystroke costs the checks only the lines it
// changed. A large new text (a load) is checked a moment after it is read,
// once the window has shown its first screen; Checks() checks it at once
// when asked before, ChecksPending() tells a painter that would rather wait.
#include "core/KitFiles.h"
#include "core/LevelSetChecks.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTextDocument;

namespace vantrel {

class LevelSetDocument;

class DocumentModel : public QObject {
    Q_OBJECT
public:
    explicit DocumentModel(LevelSetDocument* document, QObject* parent = nullptr);
    ~DocumentModel() override;

    // The document's shared model, made (as the document's child) when none is yet.
    static DocumentModel* Of(LevelSetDocument* document);

    const LevelSetModel& Model() const { return model_; }
    QTextDocument* Text() const { return text_; }

    // An operation: the edits it makes of the model it is given, or why not.
    using Operation = std::function<EditResult(const LevelSetModel&)>;

    // Runs the operations in turn, each on the model as the ones before it
    // left it, and puts all their edits into the text as one step of its
    // undo stack. An empty text when it was done (or there was nothing to
    // do); otherwise the first refusal, and the text is as it was.
    QString Apply(const std::vector<Operation>& operations);
    QString Apply(const Operation& operation);

    // Puts line edits made against the text as it is into it, as one step
    // of its undo stack (`join`: as part of the last step). `before`, when
    // given, is line k of the text as it is (saves reading lines that
    // change back from the document).
    static void ApplyToText(QTextDocument* text, const LineEdits& edits, bool join = false,
                            const std::function<QStringView(int)>& before = {});

    // The problems of the text as it is now.
    const LevelSetChecks& Checks();
    // A new text is read but not checked yet.
    bool ChecksPending() const { return checksPending_; }
    // The kit's files the checks use; every name is checked again.
    void SetKit(KitFiles kit);
    // Where the kit's files come from: read again with every new text (the
    // program folder's kit may have changed since the last).
    void SetKitSource(std::function<KitFiles()> source) { kitSource_ = std::move(source); }
    // The assembler's messages on the text as it is now (core/BackgroundAssembly.h).
    void SetAssemblerMessages(const std::vector<AssemblerMessage>& messages);
    void ClearAssemblerMessages();

signals:
    // The model followed a change of the text.
    void Changed(const vantrel::ModelChange& change);
    // The model read a whole new text (a level set opened or loaded again).
    void Reset();
    // The problems changed (after Changed and Reset too).
    void ProblemsChanged();

private:
    void Follow(int position, int added);
    void ReadAll();
    void CheckAll();

    // A new text of more lines is checked a moment after it is read.
    static constexpr int kCheckAtOnceLines = 4000;
    static constexpr int kCheckDelayMs = 15;

    QPointer<LevelSetDocument> document_;
    QTextDocument* text_;
    LevelSetModel model_;
    bool loading_ = false; // a load fills the text in: read once it is done
    // The edits Apply is putting into the text: the model takes them when
    // the text says they are in.
    const LineEdits* applying_ = nullptr;
    bool checksPending_ = false;
    std::function<KitFiles()> kitSource_;
    LevelSetChecks checks_;
};

} // namespace vantrel
