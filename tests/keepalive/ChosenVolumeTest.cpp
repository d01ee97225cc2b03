/*
 * Gives locateVolume one chosen volume and a list of volumes seen, and compares the root it
 * returns, or nothing, with what is expected. The GUID path and the serial together decide a
 * match; a nonzero serial alone is enough only when one seen volume has it.
 */
#include "keepalive/ChosenVolume.h"

#include <gtest/gtest.h>

using namespace keepalive;

namespace {

const std::string kGuidE = "\\\\?\\Volume{00000000-0000-0000-0000-000000000045}\\";
const std::string kGuidF = "\\\\?\\Volume{00000000-0000-0000-0000-000000000046}\\";
const std::string kGuidG = "\\\\?\\Volume{00000000-0000-0000-0000-000000000047}\\";

// The volume chosen at E: with serial 0x1234, looked for among what is there now.
TEST(ChosenVolume, FoundByItsGuidAndSerialOrByItsSerialAloneWhenThatIsUnique)
{
    const ChosenVolume chosen{kGuidE, 0x1234};
    struct Row {
        const char* what;
        std::vector<SeenVolume> seen;
        std::optional<std::string> root;
    };
    const Row rows[] = {
        {"still at its letter", {{"D:\\", kGuidF, 0x9}, {"E:\\", kGuidE, 0x1234}}, "E:\\"},
        {"its letter changed, Wine's way: another GUID, the same serial",
         {{"E:\\", kGuidE, 0x9999}, {"F:\\", kGuidF, 0x1234}},
         "F:\\"},
        {"another volume at its letter, itself nowhere", {{"E:\\", kGuidE, 0x9999}}, std::nullopt},
        {"its GUID with another serial: a reformatted volume", {{"E:\\", kGuidE, 0x1235}}, std::nullopt},
        {"its serial twice elsewhere: neither is taken",
         {{"F:\\", kGuidF, 0x1234}, {"G:\\", kGuidG, 0x1234}},
         std::nullopt},
        {"GUID and serial before a serial alone", {{"D:\\", kGuidF, 0x1234}, {"E:\\", kGuidE, 0x1234}}, "E:\\"},
        {"nothing there", {}, std::nullopt},
    };
    // In the row with both kinds of match, D: comes first with serial 0x1234 alone, yet E: wins
    // because its GUID path matches too.
    for (const Row& row : rows)
        EXPECT_EQ(locateVolume(chosen, row.seen), row.root) << row.what;
}

// Many volumes have serial 0: such a volume is only found by its GUID path too.
TEST(ChosenVolume, ASerialOfZeroTellsNothingApart)
{
    const ChosenVolume chosen{kGuidE, 0};
    // 0 equals 0 here, and F: is the only volume seen, yet its differing GUID path rules it out.
    EXPECT_EQ(locateVolume(chosen, {{"F:\\", kGuidF, 0}}), std::nullopt);
    EXPECT_EQ(locateVolume(chosen, {{"E:\\", kGuidE, 0}}), "E:\\");
}

} // namespace
