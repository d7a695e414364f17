#pragma once
// Level sets on disk: single-byte text, each byte one character (Latin-1),
// lines ended by CR LF, LF or CR. The text window holds the text with one
// kind of line end; these give it back in the file's own style, so opening
// and saving an unchanged file writes back the very same bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantrel {

enum class LineEnd { CrLf, Lf, Cr };

// The line ends a file was read with. A file that mixes styles is written
// back in its most frequent style (ties go to CR LF, then LF) once it is
// changed; unchanged, its own bytes are written back.
struct LineEnds {
    LineEnd style = LineEnd::CrLf; // CR LF as well for a file without any line end
    bool mixed = false;
};

// The bytes as text with "\n" line ends, and the style they had.
QString DecodeLevelSet(const QByteArray& bytes, LineEnds* ends = nullptr);

// The same for a file decoded piece by piece (each piece ending after a
// line end, never between a CR and its LF): the line ends of every piece
// are counted into `counts`, whose Ends() are then the whole file's.
struct LineEndCounts {
    qsizetype crlf = 0, lf = 0, cr = 0;
    LineEnds Ends() const;
};
QString DecodeLevelSetPiece(QByteArrayView bytes, LineEndCounts* counts);

// The text as bytes. Line ends in the text may be "\n", U+2029 or U+2028
// (the text control's paragraph and line separators); each is written as
// `style`. Returns false, and the position of the first such character in
// *badPosition, when the text holds a character that a single byte cannot
// hold; *bytes is then left empty.
bool EncodeLevelSet(QStringView text, LineEnd style, QByteArray* bytes, qsizetype* badPosition = nullptr);

const char* ToString(LineEnd style); // "CR LF", "LF", "CR"

} // namespace vantrel
