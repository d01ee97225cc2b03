// The sign-in companion's parts that need no window: the choice in Wine's
// registry and the Run value (its lines and gate are the core's).
#include "ChoiceStore.h"
#include "RegistryKey.h"
#include "RunAtSignIn.h"
#include "ShareQueries.h"
#include "WineDrive.h"

#include "keepalive/ChosenVolume.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using keepalive::ChosenVolume;

namespace {

const std::wstring kScratchKey = L"Software\\Halvorix\\NorvaneSignInTest";

Choice::Drive chosenDrive(const std::string& guidPath, std::uint32_t serial, const std::string& label)
{
    Choice::Drive d;
    d.volume.guidPath = guidPath;
    d.volume.serial = serial;
    d.label = label;
    return d;
}

class ScratchKey : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RegistryKey::removeTree(HKEY_CURRENT_USER, kScratchKey)); }
    void TearDown() override { RegistryKey::removeTree(HKEY_CURRENT_USER, kScratchKey); }
    ChoiceStore store{HKEY_CURRENT_USER, kScratchKey};
};

TEST_F(ScratchKey, AChoiceComesBackAsSavedAndAStoreOfNothingGivesTheDefaults)
{
    const Choice none = store.load();
    EXPECT_TRUE(none.drives.empty());
    EXPECT_EQ(none.minutes, 3);

    Choice choice;
    choice.minutes = 30;
    // Eleven drives: "10" comes after "9", not after "1".
    for (int i = 0; i < 11; ++i)
        choice.drives.push_back(
            chosenDrive("\\\\?\\Volume{0000000" + std::to_string(i % 10) + "-0000-0000-0000-000000000000}\\",
                        0xfedc0000u + std::uint32_t(i), i == 0 ? "MÜSIK & more" : "D" + std::to_string(i)));
    ASSERT_TRUE(store.save(choice));
    const Choice loaded = store.load();
    EXPECT_EQ(loaded.minutes, 30);
    EXPECT_EQ(loaded.drives, choice.drives);

    // A smaller choice replaces the whole of the one before.
    choice.drives.resize(1);
    choice.minutes = 1;
    ASSERT_TRUE(store.save(choice));
    EXPECT_EQ(store.load().drives, choice.drives);
    EXPECT_EQ(store.load().minutes, 1);
}

// What a hand edit may leave: minutes out of range read as the default, a
// drive without its volume path is left out, the others are kept.
TEST_F(ScratchKey, BadValuesReadAsTheDefaultAndLoseNothingElse)
{
    Choice choice;
    choice.drives.push_back(chosenDrive("\\\\?\\Volume{1}\\", 7, "A"));
    choice.drives.push_back(chosenDrive("\\\\?\\Volume{2}\\", 8, "B"));
    ASSERT_TRUE(store.save(choice));
    const RegistryKey key(HKEY_CURRENT_USER, kScratchKey, false);
    const RegistryKey first(HKEY_CURRENT_USER, kScratchKey + L"\\Drives\\0", false);
    ASSERT_TRUE(first.removeValue(L"VolumePath"));
    for (const DWORD minutes : {0u, 31u}) {
        ASSERT_TRUE(key.setDword(L"Minutes", minutes));
        const Choice loaded = store.load();
        EXPECT_EQ(loaded.minutes, 3) << minutes;
        ASSERT_EQ(loaded.drives.size(), 1u) << minutes;
        EXPECT_EQ(loaded.drives[0], choice.drives[1]) << minutes;
    }
}

// A chosen volume saved, read back, and found at the letter it moved to
// (Wine gives it another GUID path there); another volume at its old letter
// is never taken for it.
TEST_F(ScratchKey, AVolumeWhoseLetterChangedIsFoundByItsStoredChoice)
{
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string base = std::string(temp) + "norvane-signin-test";
    CreateDirectoryA(base.c_str(), nullptr);
    struct Stick {
        std::string folder;
        DWORD serial;
    };
    const Stick chosen{base + "\\chosen", 0x1a2b3c4d}, other{base + "\\other", 0x5e6f7a8b};
    for (const Stick& s : {chosen, other}) {
        CreateDirectoryA(s.folder.c_str(), nullptr);
        std::ofstream(s.folder + "\\.windows-serial") << std::hex << s.serial;
    }
    const auto put = [](char letter, const Stick& s) {
        ASSERT_TRUE(defineWineDrive(letter, unixPath(s.folder))) << GetLastError();
        ASSERT_TRUE(waitForSerial(letter, s.serial)) << "Wine did not read " << s.folder;
    };
    put('U', chosen);
    const std::optional<keepalive::SeenVolume> seen = keepalive::volumeAt("U:\\");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->serial, chosen.serial);
    Choice choice;
    choice.drives.push_back(chosenDrive(seen->guidPath, seen->serial, "CHOSEN"));
    ASSERT_TRUE(store.save(choice));
    const ChosenVolume stored = store.load().drives.at(0).volume;
    EXPECT_EQ(keepalive::locateVolume(stored, keepalive::seenVolumes()), "U:\\");

    ASSERT_TRUE(removeWineDrive('U', chosen.folder));
    put('V', chosen);
    put('U', other);
    EXPECT_EQ(keepalive::locateVolume(stored, keepalive::seenVolumes()), "V:\\");

    ASSERT_TRUE(removeWineDrive('V', chosen.folder));
    EXPECT_EQ(keepalive::locateVolume(stored, keepalive::seenVolumes()), std::nullopt)
        << "the other volume at the old letter";
    EXPECT_TRUE(removeWineDrive('U', other.folder));
}

// A network share mapped to a letter, which has no volume GUID path: the
// companion offers it, keeps it by its letter (and its serial where it
// gives one) through the saved choice, and probes it there.
TEST_F(ScratchKey, ANetworkShareIsChosenByItsLetterAndProbed)
{
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string folder = std::string(temp) + "norvane-signin-share";
    CreateDirectoryA(folder.c_str(), nullptr);
    constexpr DWORD kSerial = 0x2c3d4e5f;
    std::ofstream(folder + "\\.windows-serial") << std::hex << kSerial;
    ASSERT_TRUE(defineWineDrive('W', unixPath(folder))) << GetLastError();
    ASSERT_TRUE(waitForSerial('W', kSerial));
    for (const bool givesSerial : {true, false}) {
        const auto share = std::make_shared<ShareQueries>(std::vector<std::uint32_t>{kSerial}, givesSerial);
        const std::vector<keepalive::SeenVolume> seen = keepalive::seenVolumes(*share);
        const auto w = std::find_if(seen.begin(), seen.end(), [](const auto& v) { return v.root == "W:\\"; });
        ASSERT_NE(w, seen.end()) << givesSerial;
        EXPECT_EQ(w->guidPath, "W:\\") << givesSerial;
        EXPECT_EQ(w->serial, givesSerial ? kSerial : 0u);
        Choice choice;
        choice.drives.push_back(chosenDrive(w->guidPath, w->serial, "NAS"));
        ASSERT_TRUE(store.save(choice));
        const ChosenVolume stored = store.load().drives.at(0).volume;
        EXPECT_EQ(keepalive::locateVolume(stored, keepalive::seenVolumes(*share)), "W:\\") << givesSerial;

        keepalive::SystemFileSystem fs(share);
        keepalive::DriveTarget target = keepalive::DriveTarget::onVolume(
            [&] { return keepalive::locateVolume(stored, keepalive::seenVolumes(*share)); });
        const keepalive::ProbeOutcome outcome = keepalive::probeRoot(target.root(fs), 1699952707, fs);
        EXPECT_EQ(outcome.status, keepalive::ProbeStatus::Checked) << givesSerial;
        EXPECT_EQ(outcome.tempFile.substr(0, 3), "W:\\") << givesSerial;
    }
    EXPECT_TRUE(removeWineDrive('W', folder));
}

TEST(RunAtSignIn, TheValueHoldsTheQuotedPathAndGoesAway)
{
    const RunAtSignIn run;
    const std::wstring program = L"C:\\Program Files\\Norvane\\norvane-signin.exe";
    ASSERT_TRUE(run.enable(program));
    EXPECT_EQ(run.command(), L"\"" + program + L"\"");
    ASSERT_TRUE(run.disable());
    EXPECT_EQ(run.command(), std::nullopt);
    EXPECT_TRUE(run.disable()) << "not there is no failure";
}

} // namespace
