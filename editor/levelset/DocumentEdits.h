#pragma once
// Line edits (core/LineEdits.h) applied to a text document as one step of
// its undo stack: a rename, a quick fix or a level operation is undone with
// one Undo.
#include "core/LineEdits.h"

class QTextDocument;

namespace vantrel {

void ApplyLineEdits(QTextDocument* document, const LineEdits& edits);

} // namespace vantrel
