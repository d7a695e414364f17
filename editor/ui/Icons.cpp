#include "ui/Icons.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <cstdint>

namespace vantrel {
namespace {

// The program's own pictures, one colour each. Like its installed icon,
// they stand on title bars, task bars and file managers, whose colours
// the desktop chooses and not our palette: no palette decides them.
struct Sprite {
    std::array<uint8_t, 8> rows; // leftmost pixel is the most significant bit
    QColor colour;
};

Sprite SpriteFor(int number) {
    switch (number) {
    case 102: // a page of source lines
        return {{0x7E, 0x42, 0x5A, 0x42, 0x5A, 0x42, 0x5A, 0x7E}, QColor(0x1F, 0x4E, 0x9A)};
    case 103: // a cog
        return {{0x18, 0x5A, 0x3C, 0xE7, 0xE7, 0x3C, 0x5A, 0x18}, QColor(0x5A, 0x5A, 0x5A)};
    case 104: // a star for the wizard
        return {{0x10, 0x38, 0xFE, 0x7C, 0x38, 0x6C, 0x44, 0x00}, QColor(0xC8, 0x8A, 0x00)};
    default: // 101: a Corvane ship
        return {{0x18, 0x3C, 0x7E, 0xDB, 0xFF, 0x24, 0x5A, 0xA5}, QColor(0x2E, 0x7D, 0x32)};
    }
}

QPixmap Render(const Sprite& s, int cell) {
    QPixmap pm(8 * cell, 8 * cell);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (s.rows[static_cast<size_t>(r)] & (0x80 >> c)) p.fillRect(c * cell, r * cell, cell, cell, s.colour);
    return pm;
}

} // namespace

QIcon ResourceIcon(int number) {
    Sprite s = SpriteFor(number);
    QIcon icon;
    for (int cell : {2, 3, 4, 6, 8}) icon.addPixmap(Render(s, cell));
    return icon;
}

} // namespace vantrel
