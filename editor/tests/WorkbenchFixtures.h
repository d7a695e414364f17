#pragma once
// Level sets for the workbench's tests, written by the wizard's own section
// writers: a custom setup with a drawn enemy and boss.
#include "TestSupport.h"
#include "core/LevelSetText.h"
#include "core/modWizard.h"

#include <QStringList>

namespace fixtures {

// Rows of digits, row 0 first.
inline const char* const kEnemy[8] = {"00011000", "00111100", "01111110", "11011011",
                                      "11111111", "00100100", "01011010", "10100101"};
inline const char* const kLeft[8] = {"10000000", "01000000", "00100000", "00010000",
                                     "00001000", "00000100", "00000010", "00000001"};
inline const char* const kRight[8] = {"11110000", "11110000", "11110000", "11110000",
                                      "00001111", "00001111", "00001111", "00001111"};

inline modWizard::Image ImageOf(const char* const rows[8]) {
    modWizard::Image image{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) image[8 * r + c] = rows[r][c] == '1';
    return image;
}

inline QStringList Rows(const char* const rows[8]) {
    QStringList out;
    for (int r = 0; r < 8; ++r) out << QString::fromLatin1(rows[r]);
    return out;
}

// Writes a custom level set of `levels` levels to `path` (any folder) and
// returns its lines.
inline QStringList WriteWizardLevelSet(const QString& path, int levels, const QString& name = QStringLiteral("ABC")) {
    const QString keep = modWizard::TempPath;
    modWizard::TempPath = path;
    modWizard::OpenTempFile();
    modWizard::WriteAuthorHeader(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    modWizard::WriteLevelName(name);
    modWizard::WriteLevelTable(int16_t(levels));
    modWizard::WriteCustomLevels(int16_t(levels), 7, 3, QStringLiteral("ZigZag"));
    modWizard::WriteBossData(0, 0, 100);
    modWizard::WriteEnemyImage(ImageOf(kEnemy), 3);
    modWizard::WriteBossImages(ImageOf(kLeft), ImageOf(kRight));
    modWizard::FlushTempFile();
    modWizard::CloseTempFile();
    modWizard::TempPath = keep;
    return vantrel::DecodeLevelSet(ReadFile(path)).split(QLatin1Char('\n'));
}

} // namespace fixtures
