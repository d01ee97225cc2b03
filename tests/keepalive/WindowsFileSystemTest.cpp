/*
 * Runs the drive probe through real Windows file calls, on letters that Wine maps to directories,
 * and checks both what the probe reports and what it leaves behind. The fixture empties the test
 * drive around each of its tests, and small helpers read and list it without the code under test.
 * WatchedFileSystem passes the probe's calls on and notes, between the probe's own steps, how the
 * file is locked and what it holds. The closing tests use no fixture: they cover errors, the drive
 * list, COM on threads that read names, and the process error mode.
 */
#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"
#include "keepalive/Probe.h"
#include "keepalive/ProcessSetup.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/SystemFileSystem.h"

#include "ShareQueries.h"
#include "WineDrive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

using namespace keepalive;

namespace {

// This is 32707 seconds past midnight UTC: 9 * 3600 + 5 * 60 + 7. The file name below and the
// expected status texts carry the same time, so they change together and hold only where local
// time is UTC.
constexpr std::int64_t k090507 = 1699952707; // 09:05:07 UTC
constexpr const char* kName = "VORN-090507.txt";

// Mapped by the wine_drives fixture: a directory of its own, and nothing.
const std::string kDrive = TEST_DRIVE "\\";
const std::string kEmptyDrive = EMPTY_DRIVE "\\";

// Reads in binary, so that the text compares byte for byte with no line ending translated. A file
// that is missing or cannot be opened gives the empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The directory must end in a backslash, as the search pattern is made by appending "*" to it. The
// names are sorted so that two listings can be compared with ==, and a directory that cannot be
// searched gives an empty list.
std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE find = FindFirstFileA((dir + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled in the first entry, so the test for a next one comes at
    // the end of the loop.
    do {
        if (std::string_view(found.cFileName) != "." && std::string_view(found.cFileName) != "..")
            names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Empties the test drive, read-only files included.
void clearDrive(const std::string& dir = kDrive)
{
    // The listing is complete before anything is deleted, so the deletions cannot disturb the
    // search.
    for (const std::string& name : listDir(dir)) {
        const std::string path = dir + name;
        // DeleteFileA refuses a read-only file, so the attribute is cleared first. A directory
        // stays recognisable as one afterwards, because this call cannot take the directory bit
        // away.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            // RemoveDirectoryA takes only an empty directory, so the contents go first, with the
            // trailing backslash that listDir needs.
            clearDrive(path + "\\");
            RemoveDirectoryA(path.c_str());
        } else {
            DeleteFileA(path.c_str());
        }
    }
}

// The real file system, looking at the probe file while the probe holds it.
class WatchedFileSystem : public SystemFileSystem {
public:
    OpenResult openProbeFile(const std::string& path, std::string_view line,
                             std::optional<std::uint64_t> mountId,
                             std::optional<std::uint64_t> device = std::nullopt) override
    {
        // write and close are given only a handle, so the path is kept here for their own looks at
        // the file.
        m_path = path;
        return SystemFileSystem::openProbeFile(path, line, mountId, device);
    }

    FileError write(Handle handle, std::string_view data) override
    {
        // The checks run before the data is passed on, at a moment when the probe's handle is
        // certain to be open.
        DWORD flags = 0;
        inheritable = GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) && (flags & HANDLE_FLAG_INHERIT);
        // Share mode 0: nobody else opens the file, not even to read.
        const HANDLE other = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        // The second open offers every kind of sharing, so a sharing violation can come only from
        // how the first handle was opened. Another error, such as a missing file, does not count
        // as locked out.
        lockedOut = other == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
        // If the open did succeed, its handle must not stay behind, or the file's name could
        // outlive the probe's delete.
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        ++writes;
        return SystemFileSystem::write(handle, data);
    }

    FileError close(Handle handle) override
    {
        // The file can be read only once the exclusive handle is closed, and must be read before
        // the probe goes on to delete it. The result of the close is kept and returned unchanged,
        // so the probe sees what it would without the watcher.
        const FileError e = SystemFileSystem::close(handle);
        contentAtClose = readFile(m_path);
        return e;
    }

    bool inheritable = false;
    bool lockedOut = false;
    // Counts over the object's whole life: a test that probes several times with one object sees
    // the count stay put when a probe is refused before writing.
    int writes = 0;
    std::string contentAtClose;

private:
    std::string m_path;
};

class WindowsFileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(GetFileAttributesA(kDrive.c_str()), INVALID_FILE_ATTRIBUTES) << kDrive << " is not mapped";
        // Cleared before the test as well as after it, since a run that was cut short never
        // reached TearDown.
        clearDrive();
    }
    void TearDown() override { clearDrive(); }
};

TEST_F(WindowsFileSystem, ProbeWritesThroughExclusivelyAtTheRootAndLeavesNothing)
{
    // The root is the text's first three characters, whatever follows.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Local Disk (C:)", "C:\\"},
        {kDrive + "Music\\Set", kDrive},
    };
    for (const auto& [text, root] : cases) {
        // The root of C: has entries of its own, so the listing afterwards is compared with this
        // one instead of being expected empty.
        const std::vector<std::string> before = listDir(root);
        WatchedFileSystem drive;
        const ProbeOutcome out = probeDrive(text, k090507, drive);

        EXPECT_EQ(out.status, ProbeStatus::Checked) << text;
        EXPECT_EQ(out.statusText, "Drive checked at: 09:05:07") << text;
        EXPECT_EQ(out.tempFile, root + kName) << text;
        EXPECT_EQ(drive.writes, 1) << text;
        EXPECT_EQ(drive.contentAtClose, kProbeLine) << text;
        // The comparison above would follow any change of kProbeLine; this number pins its length
        // as well.
        EXPECT_EQ(drive.contentAtClose.size(), 47u) << text;
        EXPECT_TRUE(drive.lockedOut) << text;
        // A process started meanwhile must not get the file and hold up its delete.
        EXPECT_FALSE(drive.inheritable) << text;
        EXPECT_EQ(listDir(root), before) << text;
    }
}

TEST_F(WindowsFileSystem, DriveWithNothingBehindItFailsQuietly)
{
    // Without this, touching a drive that is not ready may bring up a system message box and hold
    // up the test.
    quietDriveErrors();
    const DWORD present = GetLogicalDrives();
    // Bit 0 of the mask stands for A, so the walk starts at bit 3 and stops at the first clear
    // bit. With only C, D and E present, D and E are passed over and F is taken.
    char unmapped = 'D';
    while (unmapped < 'Z' && (present & (1u << (unmapped - 'A'))))
        ++unmapped;
    // Two different cases: a letter that is mapped but leads nowhere, and one that is not defined
    // at all.
    for (const std::string& text : {kEmptyDrive, std::string(1, unmapped) + ":\\"}) {
        WatchedFileSystem drive;
        const ProbeOutcome out = probeDrive(text, k090507, drive);
        EXPECT_EQ(out.status, ProbeStatus::CreateFailed) << text;
        EXPECT_EQ(out.statusText, "Error creating temp file") << text;
        EXPECT_EQ(out.tempFile, text + kName) << text;
        // No write means that the probe ended at the failed open.
        EXPECT_EQ(drive.writes, 0) << text;
    }
}

TEST_F(WindowsFileSystem, PathOf260CharactersOrMoreFailsAtOnce)
{
    // Three characters of root, 200 of name and a backslash make 204. The files below therefore
    // get names of 55, 56 and 96 characters, each short enough by itself, so that only the length
    // of the whole path decides.
    const std::string dir = kDrive + std::string(200, 'd') + "\\";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    // MAX_PATH is 260 with the terminating null counted in, which makes 259 characters the longest
    // path that opens.
    const std::pair<std::size_t, bool> cases[] = {{259, true}, {260, false}, {300, false}};
    for (const auto& [length, opens] : cases) {
        const std::string path = dir + std::string(length - dir.size(), 'f');
        SystemFileSystem system;
        const FileSystem::OpenResult r = system.openProbeFile(path, kProbeLine, std::nullopt);
        EXPECT_EQ(r.handle.has_value(), opens) << length;
        if (r.handle) {
            // A FileError is true when something failed, so false is the good result here.
            EXPECT_FALSE(system.close(*r.handle)) << length;
            EXPECT_FALSE(system.remove(path)) << length;
        } else {
            EXPECT_EQ(r.error.kind, FileErrorKind::BadPath) << length;
            EXPECT_EQ(r.error.code, ERROR_FILENAME_EXCED_RANGE) << length;
        }
        // Holds for the refused lengths too: a path that is too long must not leave a file under a
        // shortened name.
        EXPECT_TRUE(listDir(dir).empty()) << length;
    }
}

TEST_F(WindowsFileSystem, OurOwnLeftoverIsReusedAndRemoved)
{
    // Leftovers of three lengths, from an empty file to the whole line. The content at close must
    // be the line exactly, which shows that the old text is replaced and not added to.
    for (const std::string& content : {std::string(), std::string("VORN test"), std::string(kProbeLine)}) {
        const std::string leftover = kDrive + kName;
        // The stream is a temporary, closed at the end of this statement; a handle still open
        // would make the probe's exclusive open fail.
        std::ofstream(leftover, std::ios::binary) << content;
        WatchedFileSystem drive;
        const ProbeOutcome out = probeDrive(kDrive, k090507, drive);
        EXPECT_EQ(out.status, ProbeStatus::Checked) << content;
        EXPECT_EQ(drive.contentAtClose, kProbeLine) << content;
        // Reusing a file must give a handle as private as the one for a new file.
        EXPECT_FALSE(drive.inheritable) << content;
        EXPECT_TRUE(listDir(kDrive).empty()) << content;
    }
}

TEST_F(WindowsFileSystem, AnythingElseOfTheNameIsLeftExactlyAsItWas)
{
    const std::string name = kDrive + kName;
    // Joins content, attributes and last write time into one text, so a single comparison finds a
    // change in any of them. The data starts zeroed: were the file gone, the text would be
    // "|0|0.0" and differ from the earlier one.
    const auto fileState = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data);
        return readFile(name) + '|' + std::to_string(data.dwFileAttributes) + '|'
            + std::to_string(data.ftLastWriteTime.dwHighDateTime) + '.' + std::to_string(data.ftLastWriteTime.dwLowDateTime);
    };
    // Makes a file dated a month back, so that even rewriting the same bytes would show in its
    // last write time. The date is set after the content, since writing would bring it up to now
    // again.
    const auto oldFile = [&](const std::string& content, DWORD attributes) {
        std::ofstream(name, std::ios::binary) << content;
        const HANDLE h = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME monthAgo{};
        GetSystemTimeAsFileTime(&monthAgo);
        ULARGE_INTEGER t{{monthAgo.dwLowDateTime, monthAgo.dwHighDateTime}};
        // A FILETIME counts units of 100 ns, 10000000 to the second, so thirty days are
        // 25920000000000 units. The subtraction is done on the joined 64-bit value because the two
        // 32-bit halves would not borrow from each other.
        t.QuadPart -= 30ull * 24 * 3600 * 10000000;
        monthAgo = {t.LowPart, t.HighPart};
        SetFileTime(h, nullptr, nullptr, &monthAgo);
        CloseHandle(h);
        SetFileAttributesA(name.c_str(), attributes);
    };
    // Lives outside the cases so that the handle opened by one of them stays open while the probe
    // runs.
    HANDLE holder = INVALID_HANDLE_VALUE;
    struct Case {
        const char* what;
        std::function<void()> make;
        // Given by each case, since readFile on a directory yields nothing and would hide a change
        // inside it.
        std::function<std::string()> state; // what must not change
    };
    const Case cases[] = {
        {"a user's file", [&] { oldFile("my set list", FILE_ATTRIBUTE_NORMAL); }, fileState},
        {"a user's file that starts like the line",
         [&] { oldFile(std::string(kProbeLine) + "!", FILE_ATTRIBUTE_NORMAL); }, fileState},
        {"a read-only leftover", [&] { oldFile("VORN test", FILE_ATTRIBUTE_READONLY); }, fileState},
        {"a leftover another program has open",
         [&] {
             oldFile("VORN", FILE_ATTRIBUTE_NORMAL);
             // The handle shares everything, so fileState can still read the file. The probe's
             // open fails all the same, because it grants no sharing and a reader is already
             // there.
             holder = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
         },
         fileState},
        {"a directory",
         [&] {
             CreateDirectoryA(name.c_str(), nullptr);
             // An entry inside makes the directory one that could not be removed without first
             // destroying its content.
             std::ofstream(name + "\\keep") << "x";
         },
         [&] { return readFile(name + "\\keep"); }},
    };
    for (const Case& c : cases) {
        c.make();
        const std::string before = c.state();
        WatchedFileSystem drive;
        const ProbeOutcome out = probeDrive(kDrive, k090507, drive);
        EXPECT_EQ(out.status, ProbeStatus::CreateFailed) << c.what;
        EXPECT_EQ(out.statusText, "Error creating temp file") << c.what;
        EXPECT_EQ(drive.writes, 0) << c.what;
        EXPECT_EQ(c.state(), before) << c.what;
        // Closed before the drive is cleared, as a deleted file keeps its name until its last
        // handle is closed. The exchange resets the variable, so the next case does not close the
        // handle a second time.
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(std::exchange(holder, INVALID_HANDLE_VALUE));
        clearDrive();
    }
}

// A stick swapped at the chosen letter, as Wine shows one: the letter is
// defined again, to a folder whose serial number differs.
TEST_F(WindowsFileSystem, OnlyTheVolumeFixedAtTheFirstProbeIsWritten)
{
    constexpr char kLetter = 'S';
    const std::string root = "S:\\";
    struct Stick {
        const char* folder;
        const char* serial;
    };
    const Stick chosen{"stick-a", "1a2b3c4d"}, other{"stick-b", "5e6f7a8b"};
    for (const Stick& stick : {chosen, other}) {
        ASSERT_TRUE(CreateDirectoryA((kDrive + stick.folder).c_str(), nullptr));
        // Wine takes the serial number of a drive mapped to a folder from this file, written as
        // hexadecimal text.
        std::ofstream(kDrive + stick.folder + "\\.windows-serial") << stick.serial;
    }
    // Points the letter at the folder and waits until the new serial is seen there; "1a2b3c4d" is
    // read in base 16 as 0x1a2b3c4d. Without the wait a probe might still meet the folder mapped
    // before.
    const auto put = [&](const Stick& stick) {
        ASSERT_TRUE(defineWineDrive(kLetter, unixPath(kDrive + stick.folder))) << GetLastError();
        ASSERT_TRUE(waitForSerial(kLetter, std::stoul(stick.serial, nullptr, 16))) << "Wine did not read " << stick.folder;
    };
    // When the other stick's folder was last changed: a file made and removed there changes it.
    const auto otherTouched = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA((kDrive + other.folder).c_str(), GetFileExInfoStandard, &data);
        return std::to_string(data.ftLastWriteTime.dwHighDateTime) + "." + std::to_string(data.ftLastWriteTime.dwLowDateTime);
    };

    put(chosen);
    WatchedFileSystem drive;
    // The same target serves all three probes, as the volume it fixes at the first one is what the
    // later ones are held to.
    DriveTarget target(root + "Stick (S:)");
    const ProbeOutcome first = probeRoot(target.root(drive), k090507, drive);
    EXPECT_EQ(first.status, ProbeStatus::Checked);
    EXPECT_EQ(first.tempFile, root + kName);

    put(other);
    // Taken after the swap and just before the probe, so that only the probe could account for a
    // difference.
    const std::string before = otherTouched();
    const ProbeOutcome swapped = probeRoot(target.root(drive), k090507, drive);
    EXPECT_EQ(swapped.status, ProbeStatus::CreateFailed);
    EXPECT_EQ(swapped.statusText, "Error creating temp file");
    // Still the one write of the first probe: the refusal came before anything was written.
    EXPECT_EQ(drive.writes, 1);
    EXPECT_EQ(otherTouched(), before);
    EXPECT_EQ(listDir(kDrive + other.folder + "\\"), std::vector<std::string>{".windows-serial"});

    put(chosen);
    // The refusal is not remembered: once the chosen stick is back at its letter, the same target
    // is probed again.
    EXPECT_EQ(probeRoot(target.root(drive), k090507, drive).status, ProbeStatus::Checked);
    EXPECT_EQ(drive.writes, 2);
    EXPECT_EQ(listDir(kDrive + chosen.folder + "\\"), std::vector<std::string>{".windows-serial"});
    EXPECT_TRUE(removeWineDrive(kLetter, kDrive + chosen.folder));
}

// A network share mapped to a letter has no volume GUID path: the letter is
// the drive, with the share's serial where it gives one. It is probed as
// the window, norvane-cli.exe and the companion probe through this file
// system; another share mapped to that letter is told apart by its serial
// only where the shares give one.
TEST_F(WindowsFileSystem, ADriveWithNoVolumeGuidPathIsItsLetter)
{
    constexpr char kLetter = 'S';
    const std::string root = "S:\\";
    const struct {
        const char* folder;
        std::uint32_t serial;
    } chosen{"share-a", 0x1a2b3c4d}, other{"share-b", 0x5e6f7a8b};
    for (const auto& share : {chosen, other}) {
        ASSERT_TRUE(CreateDirectoryA((kDrive + share.folder).c_str(), nullptr));
        // Eight hexadecimal digits and the terminating null; the format pads with zeros, so the
        // text always has that length.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", unsigned(share.serial));
        std::ofstream(kDrive + share.folder + "\\.windows-serial") << hex;
    }
    const auto put = [&](const auto& share) {
        ASSERT_TRUE(defineWineDrive(kLetter, unixPath(kDrive + share.folder))) << GetLastError();
        ASSERT_TRUE(waitForSerial(kLetter, share.serial)) << "Wine did not read " << share.folder;
    };
    const struct {
        const char* what;
        bool givesSerial;
        ProbeStatus otherShare; // at the chosen one's letter
    } rows[] = {
        {"a share that gives its serial", true, ProbeStatus::CreateFailed},
        {"a share that gives none: the letter alone is the drive", false, ProbeStatus::Checked},
    };
    for (const auto& row : rows) {
        SystemFileSystem drive(std::make_shared<ShareQueries>(std::vector{chosen.serial, other.serial}, row.givesSerial));
        put(chosen);
        // A folder typed on the share must lead to the letter's root as well, both for the probe
        // file and for what the target keeps.
        for (const std::string& text : {root, root + "Sets"}) {
            DriveTarget target(text);
            const ProbeOutcome first = probeRoot(target.root(drive), k090507, drive);
            EXPECT_EQ(first.status, ProbeStatus::Checked) << row.what << ' ' << text;
            EXPECT_EQ(first.tempFile, root + kName) << row.what;
            EXPECT_EQ(target.fixedRoot(), root) << row.what;
        }
        // A fresh target, fixed to the chosen share by this probe, then meets the other share and
        // the chosen one again.
        DriveTarget target(root);
        ASSERT_EQ(probeRoot(target.root(drive), k090507, drive).status, ProbeStatus::Checked) << row.what;
        put(other);
        // With serials the other share is refused. Without them nothing tells the two apart, so
        // the probe goes ahead on the other share and reports Checked.
        EXPECT_EQ(probeRoot(target.root(drive), k090507, drive).status, row.otherShare) << row.what;
        put(chosen);
        EXPECT_EQ(probeRoot(target.root(drive), k090507, drive).status, ProbeStatus::Checked) << row.what;
        for (const auto& share : {chosen, other})
            EXPECT_EQ(listDir(kDrive + share.folder + "\\"), std::vector<std::string>{".windows-serial"}) << row.what;
    }
    // A volume with a GUID path is probed by it, as before.
    SystemFileSystem system(std::make_shared<ShareQueries>(std::vector<std::uint32_t>{}, false));
    // The letter still leads to the chosen folder, where the last row put it back.
    EXPECT_EQ(probeDrive(root, k090507, system).status, ProbeStatus::Checked);
    EXPECT_TRUE(removeWineDrive(kLetter, kDrive + chosen.folder));
}

// Names outside the ANSI code page, in UTF-8 as the window passes them: the
// volume of a typed folder, and a probe file made, found and removed in a
// folder of such a name.
TEST_F(WindowsFileSystem, NamesOutsideTheAnsiCodePageAreProbedExactly)
{
    ASSERT_EQ(GetACP(), UINT(CP_UTF8)) << "the test's manifest asks for UTF-8";
    // Widening character by character works only because a drive root is plain ASCII. The folder
    // names need real conversion, so the table spells each one both ways.
    const std::wstring drive(kDrive.begin(), kDrive.end());
    const std::pair<std::string, std::wstring> rows[] = {{"音楽", L"音楽"}, {"Μουσική", L"Μουσική"}, {"🎵 Sets", L"🎵 Sets"}};
    for (const auto& [name, wide] : rows) {
        const std::wstring file = drive + wide + L"\\VORN-090507.txt";
        ASSERT_TRUE(CreateDirectoryW((drive + wide).c_str(), nullptr)) << name << " " << GetLastError();
        SystemFileSystem system;
        // The folder "sets" is never created: the volume is found for a path whose last part does
        // not exist.
        EXPECT_EQ(system.volumeRoot(kDrive + name + "\\sets"), kDrive) << name;
        const std::string path = kDrive + name + "\\" + kName;
        EXPECT_EQ(system.fullPath(path), path) << name;
        const FileSystem::OpenResult opened = system.openProbeFile(path, kProbeLine, system.mountIdAt(kDrive));
        ASSERT_TRUE(opened.handle) << name << " " << opened.error.code;
        // Asked through the wide call with the name spelled separately. A name converted wrongly,
        // but the same way each time, would satisfy the narrow calls and still be caught here.
        EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_FALSE(system.write(*opened.handle, kProbeLine)) << name;
        EXPECT_FALSE(system.close(*opened.handle)) << name;
        EXPECT_FALSE(system.remove(path)) << name;
        EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << name;
        RemoveDirectoryW((drive + wide).c_str());
    }
}

TEST(WindowsFileSystemErrors, ErrorsAfterCreationReachTheReport)
{
    // Called directly and without the fixture, since a probe that goes well never meets these
    // errors.
    SystemFileSystem system;
    EXPECT_EQ(system.write(reinterpret_cast<FileSystem::Handle>(INVALID_HANDLE_VALUE), "x").kind,
              FileErrorKind::InvalidHandle);
    EXPECT_EQ(system.remove("C:\\missing-" + std::string(kName)).kind, FileErrorKind::NotFound);
    char cwd[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    // A bare file name is completed from the current directory.
    EXPECT_EQ(system.fullPath(kName), std::string(cwd) + "\\" + kName);
}

TEST(WindowsDriveList, EveryDriveWithItsDisplayName)
{
    const std::vector<std::string> entries = systemDriveList();
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), driveEntryLess));
    std::vector<std::string> roots;
    for (const std::string& e : entries)
        roots.push_back(e.substr(0, 3));
    // The list has just been checked in its own order; here the roots are sorted as plain text, to
    // match the letters gathered from A to Z below. Equal vectors also rule out a drive listed
    // twice.
    std::sort(roots.begin(), roots.end());
    std::vector<std::string> expected;
    const DWORD present = GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (present & (1u << (letter - 'A')))
            expected.push_back(std::string(1, letter) + ":\\");
    EXPECT_EQ(roots, expected);
    // Wine names even a drive mapped to nothing, so the root alone is not seen here.
    for (const std::string& root : {std::string("C:\\"), kDrive}) {
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) { return e.starts_with(root); });
        ASSERT_NE(entry, entries.end()) << root;
        // An entry longer than its root has a display name after it.
        EXPECT_GT(entry->size(), root.size()) << root;
    }
}

// Sees the calling thread's COM start and end.
class ApartmentSpy final : public IInitializeSpy {
public:
    // Hands out the object without counting, as its lifetime does not depend on references.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == __uuidof(IUnknown) || iid == __uuidof(IInitializeSpy) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are fixed because the spy lives on the thread's stack: Release must never delete
    // it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD model, DWORD) override
    {
        if (SUCCEEDED(result))
            models.push_back(model & COINIT_MULTITHREADED ? "multi-threaded" : "single-threaded");
        // COM hands this value on to the caller of CoInitializeEx, so it must go back unchanged.
        return result;
    }
    HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override
    {
        ++uninitialised;
        return S_OK;
    }

    std::vector<std::string> models; // each successful start
    int uninitialised = 0;
};

// The shell requires COM on every thread that calls it, and the names are
// read on workers of their own: each read has its apartment and ends it; a
// thread that has COM already keeps it as it was.
TEST(WindowsDriveList, NameIsReadInAnApartmentThatEndsWithTheRead)
{
    for (const bool alreadyMultiThreaded : {false, true}) {
        SCOPED_TRACE(alreadyMultiThreaded);
        // COM is set up per thread, so each case gets a new thread with nothing left over from the
        // other. The join comes before the captured variables go out of scope.
        std::thread([&] {
            if (alreadyMultiThreaded) {
                ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            }
            ApartmentSpy spy;
            ULARGE_INTEGER cookie{};
            // Registered after the thread's own start above, so the spy sees only what reading the
            // name does.
            ASSERT_EQ(CoRegisterInitializeSpy(&spy, &cookie), S_OK);
            EXPECT_TRUE(systemVolumeName("C:\\"));
            // Revoked before the COM calls that follow, and before the spy goes out of scope.
            CoRevokeInitializeSpy(cookie);
            if (alreadyMultiThreaded) {
                EXPECT_TRUE(spy.models.empty());
                // An uninitialise here would be one too many: it would end the apartment the
                // thread had opened for itself.
                EXPECT_EQ(spy.uninitialised, 0);
                // Undoes the thread's own start. The check below wants S_OK, and a start still
                // open would give S_FALSE instead.
                CoUninitialize();
            } else {
                EXPECT_EQ(spy.models, std::vector<std::string>{"single-threaded"});
                EXPECT_EQ(spy.uninitialised, 1);
            }
            // Nothing is left: the thread can take either model now.
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            CoUninitialize();
        }).join();
    }
}

TEST(WindowsProcessSetup, QuietDriveErrorsAddsToTheErrorMode)
{
    // Begins with a flag that quietDriveErrors must keep; a call that merely replaced the mode
    // would lose it and fail the comparison.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    quietDriveErrors();
    EXPECT_EQ(GetErrorMode(), SEM_NOGPFAULTERRORBOX | 0x8001u);
}

} // namespace
