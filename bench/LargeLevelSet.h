// Large level sets for the benchmarks that open or load one: a
// custom-setup set as the wizard writes it, with as many levels as it takes
// to reach a size (the usual line is 14 to 27 bytes long), and the largest
// set the build kit compiles, written by the wizard's own writers.
#pragma once

#include "core/modWizard.h"

#include <QByteArray>
#include <QString>

namespace bench {

// The largest custom level set the kit compiles (3764 levels), as the
// wizard writes it, with pictures that are not blank: "LARGEST .crv" in
// `folder`; its path.
inline QString WriteLargestLevelSet(const QString& folder) {
    namespace mw = vantrel::modWizard;
    mw::TempPath = folder + QStringLiteral("/LARGEST .crv");
    mw::OpenTempFile();
    mw::WriteAuthorHeader(QStringLiteral("Bench"), QStringLiteral("bench@example.org"));
    mw::WriteLevelName(QStringLiteral("LARGEST"));
    mw::WriteLevelTable(3764);
    mw::WriteCustomLevels(3764, 7, 3, QStringLiteral("ZigZag"));
    mw::WriteBossData(0, 0, 100);
    mw::Image enemy{}, left{}, right{};
    for (size_t i = 0; i < 64; ++i) {
        enemy[i] = (i * 7 + i / 8) % 3 == 0;
        left[i] = (i / 8 + i % 8) % 2 == 0;
        right[i] = i % 8 >= i / 8;
    }
    mw::WriteEnemyImage(enemy, 3);
    mw::WriteBossImages(left, right);
    mw::FlushTempFile();
    mw::CloseTempFile();
    return mw::TempPath;
}

inline QByteArray LevelSetOfSize(qsizetype size) {
    QByteArray descriptions;
    QByteArray table;
    int level = 0;
    while (table.size() + descriptions.size() < size) {
        ++level;
        const QByteArray n = QByteArray::number(level);
        table += "    .dw    lev" + n + "\r\n";
        if (level % 3 == 0) table += "    .dw    _shop\r\n";
        if (level % 5 == 0)
            descriptions += "lev" + n +
                            "    .db    7\r\n    .db    10,6,3\r\n    .db    4\r\n    .dw    boss_data\r\n"
                            "    .db    22\r\n    .dw    bossl,is_boss1l\r\n    .db    22\r\n"
                            "    .dw    bossr,is_boss1r\r\n    .db    0\r\n\r\n";
        else
            descriptions += "lev" + n +
                            ":    .db    7\r\n    .db    10,4,3\r\n    .db    22\r\n    .dw    ZigZag,pattern\r\n"
                            "    .db    10,1,3\r\n    .db    0\r\n\r\n";
    }
    QByteArray images;
    for (const char* label : {"img_enemy_1:", "bossl:", "bossr:"}) {
        images += QByteArray("\r\n") + label + "\r\n    .db    8,8\r\n";
        for (int r = 0; r < 8; ++r) images += "    .db    %0" + QByteArray::number(r % 2 ? 1011010 : 1100110) + "\r\n";
    }
    return ";Programmed By: Bench\r\n;E-Mail: bench@example.org\r\n"
           ";Source code programmed with Corvane Level Editor\r\n\r\n    .db \"BIGSET  \"\r\n\r\n" +
           table + "    .dw    _game_finished\r\n" + descriptions +
           "_shop:  .db 0,19\r\n_game_finished: .db 0,16\r\n\r\n;Patterns File\r\n"
           "    .include \"Build\\Patterns.inc\"\r\n\r\n;Boss Data\r\nboss_data:\r\n    .db    18\r\n\r\n" +
           images;
}

} // namespace bench
