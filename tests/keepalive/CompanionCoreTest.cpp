// What both companions decide without drawing: drive lines and the tooltip's
// cut, the notification rule, the menu, the choice's bounds and list, how a
// chosen volume is found (and, on Linux, what identifies a mounted one).
#include "FakeFileSystem.h"

#include "keepalive/Choice.h"
#include "keepalive/CompanionDrives.h"
#include "keepalive/CompanionMenu.h"
#include "keepalive/CompanionRun.h"
#include "keepalive/DriveLine.h"
#include "keepalive/NotificationGate.h"
#include "keepalive/Probe.h"
#include "keepalive/VolumeLocator.h"
#ifndef _WIN32
#include "keepalive/MountedVolumes.h"
#endif

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace keepalive;

namespace {

// 2024-01-02 14:03:27 UTC; the tests run with TZ=UTC.
constexpr std::int64_t k1403 = 1704204207;

// UTF-16 units of a UTF-8 text, as the notification area counts them.
std::size_t utf16Size(const std::string& text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

TEST(DriveLine, EachOutcomeInOneLine)
{
    struct Row {
        DriveLine line;
        DriveLine::Outcome outcome;
        const char* detail;
        const char* text;
    };
    const Row rows[] = {
        {{"MUSIC", "E:\\"}, DriveLine::Outcome::Checked, "", "MUSIC (E:) checked at 14:03"},
        {{"", "E:\\"}, DriveLine::Outcome::Checked, "", "E: checked at 14:03"},
        {{"MUSIC", "E:\\"}, DriveLine::Outcome::Failed, "Access is denied.",
         "MUSIC (E:) failed at 14:03: Access is denied."},
        {{"MUSIC", ""}, DriveLine::Outcome::NotThere, "", "MUSIC not connected at 14:03"},
        {{"", ""}, DriveLine::Outcome::NotThere, "", "Drive not connected at 14:03"},
        {{"MUSIC", "E:\\"}, DriveLine::Outcome::NotYet, "", "MUSIC (E:) not checked yet"},
        {{"MUSIC", "/media/dj/MUSIC/"}, DriveLine::Outcome::Checked, "", "MUSIC (/media/dj/MUSIC) checked at 14:03"},
        {{"", "/"}, DriveLine::Outcome::Checked, "", "/ checked at 14:03"},
    };
    for (Row row : rows) {
        row.line.outcome = row.outcome;
        row.line.reading = k1403;
        row.line.detail = row.detail;
        EXPECT_EQ(row.line.text(), row.text);
    }
}

// Windows' notification area takes 128 UTF-16 units with the terminator.
TEST(DriveLine, TheTooltipIsCutToItsLimitNeverInsideACharacter)
{
    DriveLine music("MUSIC", "E:\\");
    music.outcome = DriveLine::Outcome::Checked;
    music.reading = k1403;
    EXPECT_EQ(tooltipText({music}), "Norvane\nMUSIC (E:) checked at 14:03");

    // "Norvane" + "\n" + a line of n units: 8 + n units in all.
    const auto withLabelOf = [&](std::size_t units, std::size_t limit = 128) {
        DriveLine d = music;
        d.label.assign(units - 8 - std::string(" (E:) checked at 14:03").size(), 'x');
        return tooltipText({d}, limit);
    };
    EXPECT_EQ(utf16Size(withLabelOf(127)), 127u) << "fits with its terminator";
    EXPECT_EQ(withLabelOf(127).back(), '3');
    const std::string cut = withLabelOf(128);
    EXPECT_EQ(utf16Size(cut), 127u);
    EXPECT_TRUE(cut.ends_with("\u2026"));
    EXPECT_EQ(cut.substr(0, 126), withLabelOf(128, 1000).substr(0, 126));
    // A floppy disk sign (two units, four bytes) across the cut: the whole sign goes.
    DriveLine d = music;
    d.label = std::string(126 - 8 - 1, 'x') + "\xF0\x9F\x92\xBE";
    const std::string split = tooltipText({d});
    EXPECT_EQ(utf16Size(split), 126u);
    EXPECT_TRUE(split.ends_with("x\u2026"));
    // A two-byte letter counts one unit: 120 of them and the rest fit whole.
    d.label.clear();
    for (int i = 0; i < 40; ++i)
        d.label += "\xC3\x9C"; // Ü
    EXPECT_EQ(tooltipText({d}), "Norvane\n" + d.label + " (E:) checked at 14:03");
    // Several drives: each on its own line, the last ones cut.
    const std::vector<DriveLine> many(6, music);
    const std::string all = tooltipText(many);
    EXPECT_EQ(utf16Size(all), 127u);
    EXPECT_EQ(all.substr(0, 36), "Norvane\nMUSIC (E:) checked at 14:03\n");
    EXPECT_EQ(tooltipText(many, 1), "");
}

TEST(NotificationGate, OneNotificationUntilTheDriveIsCheckedAgain)
{
    // checked, and whether it is told
    const std::vector<std::pair<bool, bool>> rows = {
        {true, false}, {false, true}, {false, false}, {false, false},
        {true, false}, {false, true}, {true, false}, {true, false},
    };
    NotificationGate gate;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(gate.take(rows[i].first), rows[i].second) << "outcome " << i;
}

// Two drives: each one's failures are told once, apart from the other's, and
// each line says the last outcome.
TEST(CompanionDrives, EachDriveIsToldOnceUntilCheckedAgainAndItsLineFollows)
{
    CompanionDrives drives({{"MUSIC", "E:\\"}, {"SETS", ""}});
    struct Row {
        std::size_t drive;
        const char* root;
        const char* text;
        bool checked;
        const char* line;         // the drive's line after it
        const char* notification; // its body; empty: none
    };
    const Row rows[] = {
        {1, "", "Drive not found", false, "SETS not connected at 14:03", "SETS not connected at 14:03"},
        {0, "E:\\", "Drive checked at 14:03", true, "MUSIC (E:) checked at 14:03", ""},
        {1, "", "Drive not found", false, "SETS not connected at 14:03", ""},
        {0, "E:\\", "Drive not responding", false, "MUSIC (E:) failed at 14:03: Drive not responding",
         "MUSIC (E:) failed at 14:03: Drive not responding"},
        {0, "E:\\", "Error creating temp file", false, "MUSIC (E:) failed at 14:03: Error creating temp file", ""},
        {1, "F:\\", "Drive checked at 14:03", true, "SETS (F:) checked at 14:03", ""},
        {1, "", "Drive not found", false, "SETS (F:) not connected at 14:03", "SETS (F:) not connected at 14:03"},
        {0, "E:\\", "Drive checked at 14:03", true, "MUSIC (E:) checked at 14:03", ""},
        {7, "E:\\", "Drive checked at 14:03", true, nullptr, ""}, // a drive of no line: ignored
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const std::optional<Notification> told = drives.take(r.drive, k1403, r.root, r.text, r.checked);
        if (r.line) {
            EXPECT_EQ(drives.lines().at(r.drive).text(), r.line) << "row " << i;
        }
        EXPECT_EQ(told ? told->body : "", r.notification) << "row " << i;
        if (told) {
            EXPECT_EQ(told->title, "Norvane: " + drives.lines().at(r.drive).name()) << "row " << i;
        }
    }
}

TEST(CompanionMenu, DriveLinesThenTheCommandsInTheSystemsWords)
{
    using Command = CompanionMenuItem::Command;
    DriveLine rock("R&B", "/media/dj/R&B/");
    rock.outcome = DriveLine::Outcome::Checked;
    rock.reading = k1403;
    const std::vector<CompanionMenuItem> login = companionMenu({rock, DriveLine("SETS", "")}, "login");
    const std::vector<std::pair<Command, std::string>> expected = {
        {Command::DriveLine, "R&&B (/media/dj/R&&B) checked at 14:03"},
        {Command::DriveLine, "SETS not checked yet"},
        {Command::Separator, ""},
        {Command::Choose, "&Choose drives\u2026"},
        {Command::OpenWindow, "&Open Norvane"},
        {Command::StopAtStart, "&Stop keeping drives awake at login"},
        {Command::Separator, ""},
        {Command::Exit, "E&xit"},
    };
    ASSERT_EQ(login.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(login[i].command, expected[i].first) << i;
        EXPECT_EQ(login[i].text, expected[i].second) << i;
    }
    const std::vector<CompanionMenuItem> none = companionMenu({}, "sign-in");
    EXPECT_EQ(none.front().text, "No drives chosen");
    EXPECT_EQ(none.front().command, Command::DriveLine);
    EXPECT_EQ(none.at(4).text, "&Stop keeping drives awake at sign-in");
}

TEST(Choice, MinutesOutOfBoundsAreTheDefaultAndAProblemWhenTyped)
{
    struct Row {
        std::optional<long long> minutes;
        int kept;
        bool typedProblem;
    };
    const Row rows[] = {
        {std::nullopt, 3, true}, {0, 3, true}, {1, 1, false}, {30, 30, false}, {31, 3, true}, {-5, 3, true},
        {4294967297LL, 3, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Choice::minutesOrDefault(r.minutes), r.kept) << r.minutes.value_or(-999);
        EXPECT_EQ(Choice::problem(r.minutes, 1).empty(), !r.typedProblem) << r.minutes.value_or(-999);
    }
    EXPECT_EQ(Choice::problem(std::nullopt, 0), "Minutes between checks: a whole number from 1 to 30.");
    EXPECT_EQ(Choice::problem(3, 0), "Choose at least one drive.");
    EXPECT_EQ(Choice{}.minutes, 3);
}

// The list offers what is there now, the chosen ones selected as they were
// chosen, then the chosen ones that are away.
TEST(Choice, TheListHoldsWhatIsThereAndWhatWasChosenAndIsAway)
{
    Choice current;
    current.drives = {{{"vol-music", 0x11}, "MUSIC"}, {{"vol-gone", 0x22}, "GONE"}};
    const std::vector<SeenVolume> seen = {{"D:\\", "vol-data", 0x33}, {"F:\\", "vol-music-at-f", 0x11}};
    const std::vector<ChoiceEntry> entries =
        choiceEntries(current, seen, [](const std::string& root) { return root == "D:\\" ? "DATA" : "NOW"; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text(), "DATA (D:)");
    EXPECT_FALSE(entries[0].selected);
    EXPECT_EQ(entries[0].drive, (Choice::Drive{{"vol-data", 0x33}, "DATA"}));
    EXPECT_EQ(entries[1].text(), "MUSIC (F:)") << "the chosen label, not the label now";
    EXPECT_TRUE(entries[1].selected);
    EXPECT_EQ(entries[1].drive, current.drives[0]) << "kept as chosen";
    EXPECT_EQ(entries[2].text(), "GONE (not connected)");
    EXPECT_TRUE(entries[2].selected);
}

// Found at its last root while the same volume is there, without looking at
// every volume; looked for among all once another is there.
TEST(VolumeLocator, TheLastRootWhileItHoldsTheVolumeElseASearch)
{
    std::map<std::string, SeenVolume> at = {{"E:\\", {"E:\\", "vol-music", 7}}, {"F:\\", {"F:\\", "vol-other", 9}}};
    int searches = 0;
    const auto all = [&] {
        ++searches;
        std::vector<SeenVolume> v;
        for (const auto& [root, volume] : at)
            v.push_back(volume);
        return v;
    };
    const auto one = [&](const std::string& root) -> std::optional<SeenVolume> {
        const auto it = at.find(root);
        return it == at.end() ? std::nullopt : std::optional(it->second);
    };
    DriveTarget::Locate locate = volumeLocator({"vol-music", 7}, one, all);
    EXPECT_EQ(locate(), "E:\\");
    EXPECT_EQ(locate(), "E:\\");
    EXPECT_EQ(searches, 1);
    // The other stick at its old root, itself at G:.
    at["E:\\"] = {"E:\\", "vol-other2", 10};
    at["G:\\"] = {"G:\\", "vol-music", 7};
    EXPECT_EQ(locate(), "G:\\");
    at.erase("G:\\");
    EXPECT_EQ(locate(), std::nullopt);
    EXPECT_EQ(searches, 3);
}

#ifndef _WIN32
FakeFileSystem twoSticks()
{
    FakeFileSystem fs;
    fs.mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    fs.mountTable.push_back({"/media/dj/SETS", "/dev/sdc1", "vfat"});
    fs.mountTable.push_back({"/tmp/scratch", "tmpfs", "tmpfs"});
    fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat", "4A1B-0001"};
    fs.volumes["/dev/sdc1"] = {"SETS", "vfat", "5C2D-0002"};
    fs.canonical = {{"/", "/"},
                    {"/media/dj/MUSIC", "/media/dj/MUSIC"},
                    {"/media/dj/SETS", "/media/dj/SETS"},
                    {"/tmp/scratch", "/tmp/scratch"},
                    {"/media/dj/MUSIC1", "/media/dj/MUSIC1"}};
    return fs;
}

// A mounted volume is its filesystem's UUID, at any mount point: another
// stick with the same label at its device is another volume. Where no UUID
// can be read, the device and the label stand for it; a mount of no device
// elsewhere is another volume.
TEST(MountedVolumes, IdentityFollowsTheVolumeNotItsMountPoint)
{
    FakeFileSystem fs = twoSticks();
    const std::vector<SeenVolume> before = mountedVolumes(fs);
    ASSERT_EQ(before.size(), 4u); // "/" too
    const auto find = [](const std::vector<SeenVolume>& seen, const std::string& root) {
        for (const SeenVolume& v : seen)
            if (v.root == root)
                return v;
        return SeenVolume{};
    };
    const SeenVolume music = find(before, "/media/dj/MUSIC/");
    EXPECT_EQ(music.guidPath, "UUID=4A1B-0001");
    EXPECT_EQ(music.serial, 0u);
    EXPECT_NE(music.guidPath, find(before, "/media/dj/SETS/").guidPath);
    EXPECT_EQ(mountedVolumeLabel("/media/dj/MUSIC/", fs), "MUSIC");
    EXPECT_EQ(mountedVolumeAt("/media/dj/SETS/", fs)->guidPath, find(before, "/media/dj/SETS/").guidPath);
    EXPECT_EQ(mountedVolumeAt("/media/dj/GONE/", fs), std::nullopt);

    const ChosenVolume chosen{music.guidPath, 0};
    fs.mountTable[1].mountPoint = "/media/dj/MUSIC1";
    EXPECT_EQ(locateVolume(chosen, mountedVolumes(fs)), "/media/dj/MUSIC1/") << "moved";
    fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat", "4A1B-0009"};
    EXPECT_EQ(locateVolume(chosen, mountedVolumes(fs)), std::nullopt) << "another MUSIC stick at its device";

    const std::string unread = volumeIdentity({"/media/dj/MUSIC", "/dev/sdb1", "exfat"}, VolumeName{"MUSIC", "exfat"});
    EXPECT_NE(unread, volumeIdentity({"/media/dj/MUSIC", "/dev/sdb1", "exfat"}, VolumeName{"OTHER", "exfat"}));
    EXPECT_EQ(unread, volumeIdentity({"/media/dj/MUSIC1", "/dev/sdb1", "exfat"}, VolumeName{"MUSIC", "exfat"}));

    const MountEntry scratch{"/tmp/scratch", "tmpfs", "tmpfs"};
    EXPECT_NE(volumeIdentity(scratch, std::nullopt), volumeIdentity({"/tmp/other", "tmpfs", "tmpfs"}, std::nullopt));
}

// A chosen volume's drive probes the mount point it is found at, and nothing
// while it is mounted nowhere.
TEST(MountedVolumes, ADriveOnAVolumeProbesWhereItIsMountedNow)
{
    const auto shared = std::make_shared<FakeFileSystem>(twoSticks());
    FakeFileSystem& fs = *shared;
    const ChosenVolume chosen{mountedVolumeAt("/media/dj/MUSIC/", fs)->guidPath, 0};
    DriveTarget target = DriveTarget::onVolume(mountedVolumeLocator(chosen, shared));
    EXPECT_EQ(probeRoot(target.root(fs), k1403, fs).status, ProbeStatus::Checked);
    EXPECT_EQ(target.fixedRoot(), "/media/dj/MUSIC/");
    fs.mountTable[1].mountPoint = "/media/dj/MUSIC1";
    fs.clearCalls();
    EXPECT_EQ(probeRoot(target.root(fs), k1403, fs).status, ProbeStatus::Checked);
    EXPECT_EQ(target.fixedRoot(), "/media/dj/MUSIC1/");
    std::erase_if(fs.mountTable, [](const MountEntry& m) { return m.device == "/dev/sdb1"; });
    fs.clearCalls();
    EXPECT_TRUE(target.root(fs).gone);
    EXPECT_TRUE(fs.calls().empty());
}
class FixedClock : public Clock {
public:
    std::int64_t now() const override { return k1403; }
};

// Counts what the drives' threads tell, to wait for it.
struct ToldCount {
    std::mutex mutex;
    std::condition_variable changed;
    int told = 0;

    void tell()
    {
        const std::lock_guard lock(mutex);
        ++told;
        changed.notify_all();
    }
    bool waitFor(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return told >= count; });
    }
};

// Each round's drives are probed on their own threads and their outcomes
// reach the lines once taken; a drive not there is told once.
TEST(CompanionRun, EachDriveOfARoundIsProbedAndTakenIntoItsLine)
{
    auto fs = std::make_shared<FakeFileSystem>(twoSticks());
    Choice choice;
    for (const char* root : {"/media/dj/MUSIC/", "/media/dj/SETS/"})
        choice.drives.push_back({{mountedVolumeAt(root, *fs)->guidPath, 0}, mountedVolumeLabel(root, *fs)});
    ToldCount count;
    const auto startWith = [&](CompanionRun& run) {
        run.start(choice, {.fs = fs,
                           .clock = std::make_shared<FixedClock>(),
                           .seen = mountedVolumes(*fs),
                           .locator = [fs](const ChosenVolume& v) { return mountedVolumeLocator(v, fs); },
                           .told = [&] { count.tell(); },
                           .wake = [] {}});
    };
    CompanionRun run;
    startWith(run);
    EXPECT_EQ(run.lines().at(0).text(), "MUSIC (/media/dj/MUSIC) not checked yet");
    ASSERT_TRUE(count.waitFor(2));
    EXPECT_TRUE(run.take().empty());
    EXPECT_EQ(run.lines().at(0).text(), "MUSIC (/media/dj/MUSIC) checked at 14:03");
    EXPECT_EQ(run.lines().at(1).text(), "SETS (/media/dj/SETS) checked at 14:03");
    EXPECT_TRUE(run.watch(DriveWorker::Clock::now()));

    // SETS pulled out: the next round finds it nowhere and tells it once.
    std::erase_if(fs->mountTable, [](const MountEntry& m) { return m.device == "/dev/sdc1"; });
    startWith(run);
    ASSERT_TRUE(count.waitFor(4));
    const std::vector<Notification> told = run.take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "Norvane: SETS");
    EXPECT_EQ(told[0].body, "SETS not connected at 14:03");
    EXPECT_EQ(run.lines().at(0).text(), "MUSIC (/media/dj/MUSIC) checked at 14:03");

    // MUSIC swapped for another stick labelled MUSIC at the same mount point
    // and device: not connected, and nothing is written to the other stick.
    fs->volumes["/dev/sdb1"].uuid = "4A1B-0009";
    fs->clearCalls();
    startWith(run);
    ASSERT_TRUE(count.waitFor(6));
    const std::vector<Notification> swapped = run.take(); // SETS, still away, with it
    ASSERT_EQ(swapped.size(), 2u);
    EXPECT_TRUE(swapped[0].body == "MUSIC not connected at 14:03" || swapped[1].body == "MUSIC not connected at 14:03")
        << swapped[0].body << " / " << swapped[1].body;
    for (const std::string& call : fs->calls())
        EXPECT_EQ(call.find("/media/dj/MUSIC/"), std::string::npos) << call;
    run.stop();
    EXPECT_FALSE(run.watch(DriveWorker::Clock::now())) << "no drive runs";
}
#endif

} // namespace
