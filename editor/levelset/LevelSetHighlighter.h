#pragma once
// Syntax colours for level-set sources (Z80 assembly): comments, labels,
// directives, numbers, strings, and the 8-digit binary rows of the images,
// whose 1 digits are drawn as dark cells so the sprite shows in the text.
//
// Colouring is lazy: a block is coloured when it is about to be painted and
// again after it changes, so opening a large level set costs nothing extra.
//
// The colours come from the editor's palette (ui/EditorColours.h): light
// and dark palettes each get their own, readable on the text's background
// and on the bands under the current and the marked line.
#include "ui/EditorColours.h"

#include <QList>
#include <QScopedValueRollback>
#include <QStringView>
#include <QTextLayout>

class QPlainTextEdit;
class QTextBlock;

namespace vantrel {

enum class Token { Comment, Label, Directive, Number, String, PixelOn, PixelOff };

struct TokenSpan {
    int start = 0;
    int length = 0;
    Token kind = Token::Comment;
    bool operator==(const TokenSpan&) const = default;
};

// The coloured pieces of one source line, in order; plain text has none.
QList<TokenSpan> ScanLine(QStringView line);

class LevelSetHighlighter {
public:
    // Watches the editor's document (the one it has now).
    explicit LevelSetHighlighter(QPlainTextEdit* editor);
    ~LevelSetHighlighter();
    LevelSetHighlighter(const LevelSetHighlighter&) = delete;
    LevelSetHighlighter& operator=(const LevelSetHighlighter&) = delete;

    // Colours the block unless it is coloured and unchanged since.
    void Highlight(const QTextBlock& block);

    // While the returned guard lives, changes mark no blocks: for a change
    // that replaces the whole text, whose blocks are then all new and so
    // uncoloured already (marking them would be a walk over every line).
    [[nodiscard]] QScopedValueRollback<bool> WholeTextReplaced() {
        return QScopedValueRollback<bool>(replacing_, true);
    }

    // The format of a kind of token under the colours of a palette; without
    // one, under the application's palette.
    static QTextCharFormat Format(Token kind, const colours::Scheme& scheme);
    static QTextCharFormat Format(Token kind);

    // The editor's palette changed: every block is coloured anew when it is
    // next painted.
    void Recolour();

    // Characters of a line that are coloured: the rest of a longer line
    // stays plain.
    static constexpr int kColouredLength = 4096;

private:
    QPlainTextEdit* editor_;
    colours::Scheme scheme_;
    QMetaObject::Connection marking_;
    bool replacing_ = false;
};

} // namespace vantrel
