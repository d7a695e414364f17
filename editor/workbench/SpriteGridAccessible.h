#pragma once
// The sprite editor's grid as assistive technology reads it: a table of 8
// rows and 8 or 16 columns (none while no picture is shown), each cell
// named by its row and column and whether it is dark, checked when dark,
// unavailable on a row that is no picture row, and the keyboard's cell as
// the table's focused and selected cell. A cell can be toggled through its
// action, as Space toggles it. The grid announces the cell the keyboard
// moves to, each cell that changes, and a new shape of picture.
class QAccessibleInterface;
class QObject;
class QString;

namespace vantrel {

class SpriteGrid;

// Makes Qt's accessibility ask us for SpriteGrid's interface (once).
void InstallSpriteGridAccessibility();

// The announcements; each does nothing while no assistive technology listens.
void AnnounceFocusCell(SpriteGrid* grid);
void AnnounceCellChanged(SpriteGrid* grid, int row, int column);
void AnnounceNewShape(SpriteGrid* grid);

} // namespace vantrel
