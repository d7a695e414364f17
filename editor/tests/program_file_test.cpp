// Reading a compiled program before it is sent (link/ProgramFile.h), on the
// kit's own programs for the five calculators: each reads as the one
// variable it holds; an empty one, one cut short, one of another model and
// every one-byte change of the data section or the checksum is refused with
// a reason, nothing freed twice (the sanitizer build watches the library's
// allocations too); a change anywhere else reads the very variable the
// file holds, or is refused.
#include "link/ProgramFile.h"

#include "crvkit/LinkFiles.h"
#include "testsupport/TempDir.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <glib.h>
#include <sys/stat.h>
#include <vector>

using namespace vantrel::link;

namespace {

struct Calculator {
    const char* extension;
    CalcModel model;
};
constexpr Calculator kCalculators[] = {
    {"82p", CALC_TI82}, {"83p", CALC_TI83}, {"8xp", CALC_TI83P}, {"85s", CALC_TI85}, {"86p", CALC_TI86},
};

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

class ProgramFileTest : public ::testing::TestWithParam<Calculator> {
protected:
    static void SetUpTestSuite() {
        for (const char* domain : {"tifiles", "ticonv"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION), Quiet,
                              nullptr);
        tifiles_library_init();
    }

    // The kit's program of a small level set for this calculator.
    std::string KitProgram() const {
        std::vector<std::uint8_t> payload;
        for (int i = 0; i < 40; ++i) payload.push_back(std::uint8_t(i * 7 + 3));
        for (const crvkit::Model& m : crvkit::Models())
            if (std::strcmp(m.extension, GetParam().extension) == 0) return crvkit::LinkFileBytes(m, "ZIGZAG", payload);
        return {};
    }

    QString Path() const {
        return QString::fromStdString(dir.Path()) + "/ZIGZAG." + QString::fromLatin1(GetParam().extension);
    }

    ProgramReading Read(const std::string& bytes) const {
        QFile f(Path());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            ADD_FAILURE() << "cannot write " << Path().toStdString();
        f.close();
        return ReadProgram(Path(), GetParam().model, QStringLiteral("calculator"));
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_P(ProgramFileTest, TheKitsProgramReadsAsItsVariable) {
    const std::string bytes = KitProgram();
    ASSERT_FALSE(bytes.empty());
    const ProgramReading r = Read(bytes);
    ASSERT_TRUE(r.content) << r.problem.toStdString();
    ASSERT_EQ(r.content->num_entries, 1u);
    const VarEntry* entry = r.content->entries[0];
    ASSERT_EQ(entry->size, 42u); // the length word and the 40 bytes
    EXPECT_EQ(std::memcmp(entry->data, bytes.data() + bytes.size() - 2 - entry->size, entry->size), 0);
}

TEST_P(ProgramFileTest, DamagedProgramsAreRefusedWithTheirReason) {
    const std::string good = KitProgram();
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string otherModel = good;
    std::memcpy(otherModel.data(), std::strcmp(GetParam().extension, "86p") == 0 ? "**TI85**" : "**TI86**", 8);
    std::string longer = good;
    longer.insert(longer.size() - 2, 1, '\0');
    const Case cases[] = {
        {"empty", "", "it is empty"},
        {"two bytes short", good.substr(0, good.size() - 2), "it is cut short"},
        {"its header alone", good.substr(0, 0x37), "it is cut short"},
        {"another model's", otherModel, "it is not a program file for the calculator"},
        {"a byte more", longer, "it is longer than its header says: it is damaged"},
    };
    for (const Case& c : cases) {
        const ProgramReading r = Read(c.bytes);
        EXPECT_FALSE(r.content) << c.name;
        EXPECT_EQ(r.problem.toStdString(), c.reason) << c.name;
    }
}

// Every byte of the file changed, one at a time, to three other values.
TEST_P(ProgramFileTest, EveryOneByteChangeIsRefusedOrReadsTheFilesVariable) {
    const std::string good = KitProgram();
    int refused = 0, read = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        for (const std::uint8_t delta : {std::uint8_t(1), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
            std::string bytes = good;
            bytes[at] = char(std::uint8_t(bytes[at]) + delta);
            const ProgramReading r = Read(bytes);
            const bool inDataOrSum = at >= 0x37;
            if (!r.content) {
                ++refused;
                EXPECT_FALSE(r.problem.isEmpty()) << "byte " << at;
                continue;
            }
            ++read;
            // The header before the data section (signature, comment, the
            // data's length) is all a change may touch and still be read.
            EXPECT_FALSE(inDataOrSum) << "a changed byte " << at << " of the data section or checksum was read";
            const VarEntry* entry = r.content->entries[0];
            EXPECT_EQ(std::memcmp(entry->data, bytes.data() + bytes.size() - 2 - entry->size, entry->size), 0)
                << "byte " << at;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0); // the comment is free text
}

TEST_P(ProgramFileTest, WhatIsNotAFileIsNotOpened) {
    const std::string fifo = dir.Path() + "/PIPE." + GetParam().extension;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProgramReading pipe = ReadProgram(QString::fromStdString(fifo), GetParam().model, "calculator");
    EXPECT_FALSE(pipe.content);
    EXPECT_EQ(pipe.problem.toStdString(), "it is not a file");
    const ProgramReading missing =
        ReadProgram(QString::fromStdString(dir.Path() + "/NONE.8xp"), GetParam().model, "calculator");
    EXPECT_TRUE(missing.missing);
}

INSTANTIATE_TEST_SUITE_P(FiveCalculators, ProgramFileTest, ::testing::ValuesIn(kCalculators),
                         [](const ::testing::TestParamInfo<Calculator>& info) {
                             return std::string("ext_") + info.param.extension;
                         });
