#pragma once
// The program's icon resources, chosen by number: 101 main window and About
// box, 102 level-set window, 103 compile window and compile chooser, 104
// wizard and finish window. Each is an 8 by 8 sprite, like the game's own
// images, drawn at icon size.
#include <QIcon>

namespace vantrel {

QIcon ResourceIcon(int number);

} // namespace vantrel
