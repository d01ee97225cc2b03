// The machine's mount table as the drive list reads it, with mounts made in
// a mount namespace of the test's own.
#include "PrivateMountNamespace.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <sys/mount.h>
#include <utility>
#include <vector>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

// A macro because GTEST_SKIP returns from the function it stands in: from a helper it would only
// return to the test, which would then go on.
#define REQUIRE_NAMESPACE()                                                          \
    if (const std::string why = PrivateMountNamespace::unavailableReason(); !why.empty()) \
    GTEST_SKIP() << why

// A scratch directory, removed again with all the test left in it.
class MountTable : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/norvane-mounts-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty dir.
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A tmpfs takes any text as its source and shows it in the mount table, so a test can choose
    // the device name it wants to read back. Failure throws, since an ASSERT here would only
    // return to the caller and let it carry on without the mount.
    static void mountTmpfs(const std::string& source, const std::string& at)
    {
        fs::create_directories(at);
        if (mount(source.c_str(), at.c_str(), "tmpfs", 0, "size=64k") != 0)
            throw std::runtime_error("mount " + at + " failed");
    }

    std::string dir;
};

// Takes apart a list in which a NUL closes every part, the last one too: "a\0b\0" gives "a" and
// "b", and an empty string gives no parts.
std::vector<std::string> split(const std::string& joined)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < joined.size();) {
        const std::size_t end = joined.find('\0', at);
        parts.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The kernel writes space, tab, newline and backslash in mount points and
// sources as octal escapes, also as a name's very last character.
TEST_F(MountTable, EscapedMountPointsAndSourcesAreReadBackWhole)
{
    REQUIRE_NAMESPACE();
    // Pairs of directory name and mount source. In the kernel's table "ends in a space " reads
    // "ends\040in\040a\040space\040", so a reader that trims or stops short loses the last
    // character.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"plain", "norvane"},
        {"two words", "two words"},
        {"ends in a space ", "ends in a space "},
        {"tab\there, newline\nthere", "tab\tnewline\n"},
        {"back\\slash\\", "\\back\\slash\\"},
    };
    const PrivateMountNamespace::Result r = PrivateMountNamespace::run([&] {
        for (const auto& [name, source] : rows)
            mountTmpfs(source, dir + "/" + name);
        std::string out;
        // The namespace also shows the machine's other mounts, so only those below dir count. NUL
        // separates the fields because the names themselves hold spaces, tabs and newlines.
        for (const MountEntry& m : SystemFileSystem().mounts())
            if (m.mountPoint.starts_with(dir + "/"))
                out += m.mountPoint.substr(dir.size() + 1) + '\0' + m.device + '\0';
        return out;
    });
    ASSERT_TRUE(r.ok) << r.out;
    const std::vector<std::string> fields = split(r.out);
    std::vector<std::pair<std::string, std::string>> read;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        read.emplace_back(fields[i], fields[i + 1]);
    std::vector<std::pair<std::string, std::string>> expected = rows;
    // Both sides are sorted, as the order of the mount table is not what is tested.
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
}

// A file bind-mounted over a file, as container runtimes mount
// /etc/resolv.conf, is no drive; a directory mounted over one stays.
TEST_F(MountTable, AFileMountedOverAFileIsNoDrive)
{
    REQUIRE_NAMESPACE();
    const std::string drive = dir + "/drive";
    const PrivateMountNamespace::Result r = PrivateMountNamespace::run([&] {
        mountTmpfs("norvane", drive);
        std::ofstream(drive + "/resolv.conf") << "nameserver 127.0.0.1\n";
        std::ofstream(drive + "/hosts") << "127.0.0.1 localhost\n";
        fs::create_directories(drive + "/share");
        fs::create_directories(drive + "/data");
        // The first pair binds a file over a file, the second a directory over a directory. The
        // second is the counterpart that shows bind mounts are not left out altogether.
        for (const auto& [from, over] : {std::pair{"/hosts", "/resolv.conf"}, std::pair{"/data", "/share"}})
            if (mount((drive + from).c_str(), (drive + over).c_str(), nullptr, MS_BIND, nullptr) != 0)
                throw std::runtime_error(std::string("bind mount over ") + over + " failed");
        std::string out;
        for (const std::string& entry : systemDriveList())
            out += entryRoot(entry) + '\0';
        return out;
    });
    ASSERT_TRUE(r.ok) << r.out;
    const std::vector<std::string> roots = split(r.out);
    const auto listed = [&](const std::string& root) {
        return std::find(roots.begin(), roots.end(), root) != roots.end();
    };
    // Roots are compared with their closing slash. The two that must be listed also prove that
    // form right, without which the check for the missing file could pass merely by being
    // misspelt.
    EXPECT_TRUE(listed(drive + "/"));
    EXPECT_TRUE(listed(drive + "/share/")) << "a directory mounted over a directory";
    EXPECT_FALSE(listed(drive + "/resolv.conf/")) << "a file mounted over a file";
}

// A mount unit's name for a mount point, as systemd-escape --path makes it.
std::string mountUnitName(const std::string& path)
{
    // Expects an absolute path without a closing slash. The leading slash is dropped, the others
    // become '-', and a '-' in a name is escaped so that the two stay distinct: "/tmp/a-b c" gives
    // "tmp-a\x2db\x20c.mount". UTF-8 goes byte by byte, "\xc3\xbc" for the u umlaut.
    static const char hex[] = "0123456789abcdef";
    std::string name;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '/')
            name += '-';
        else if (std::isalnum(c) || c == '_' || (c == '.' && i > 1))
            name += static_cast<char>(c);
        else
            name += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
    return name + ".mount";
}

// fstab or a mount unit names a mount point whose stick is not plugged in:
// the typed path is not probed on the filesystem beneath it, and is probed
// once the stick is mounted there.
TEST_F(MountTable, ADeclaredMountPointIsProbedOnlyWithItsDrive)
{
    REQUIRE_NAMESPACE();
    // The space and the umlaut make the declared name differ from the path in a unit's file name,
    // and the space does so in fstab.
    const std::string base = dir + "/base", music = base + "/DJ M\xc3\xbcnster";
    struct Case {
        const char* how;
        std::string declaredIn; // covered in the namespace by one that names only music
    };
    const Case cases[] = {{"fstab", "/etc/fstab"}, {"mount unit", "/etc/systemd/system"}};
    int ran = 0;
    for (const Case& c : cases) {
        // A mount needs something to cover, and the test does not create these paths on the
        // machine itself.
        if (!fs::exists(c.declaredIn)) {
            std::cout << c.how << " not tried: " << c.declaredIn << " is missing\n";
            continue;
        }
        ++ran;
        const PrivateMountNamespace::Result r = PrivateMountNamespace::run([&]() -> std::string {
            mountTmpfs("beneath", base);
            // Sets exists beneath the mount point too, so both typed paths can be found without
            // the stick, and their mere existence must not be enough for a probe.
            fs::create_directories(music + "/Sets");
            // A directory of units is hidden under a fresh tmpfs holding a single unit; fstab is
            // one file, so a file written in dir is bound over it.
            if (fs::is_directory(c.declaredIn)) {
                mountTmpfs("units", c.declaredIn);
                std::ofstream(c.declaredIn + "/" + mountUnitName(music)) << "[Mount]\nWhat=LABEL=MUSIC\n";
            } else {
                // fstab escapes a space as \040.
                std::string point;
                for (const char ch : music)
                    point += ch == ' ' ? std::string("\\040") : std::string(1, ch);
                std::ofstream(dir + "/fstab") << "LABEL=MUSIC " << point << " exfat noauto,nofail 0 0\n";
                if (mount((dir + "/fstab").c_str(), c.declaredIn.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    throw std::runtime_error("bind mount over " + c.declaredIn + " failed");
            }
            SystemFileSystem system;
            std::string out;
            for (const std::string& text : {music, music + "/Sets"}) {
                // One target serves both probes and is asked for its root again after the mount,
                // as a path typed before the stick is plugged in would be.
                DriveTarget target(text);
                const ProbeOutcome beneath = probeRoot(target.root(system), 0, system);
                // The temp file's name must lie directly in the mount point even when the typed
                // path is its Sets folder. rfind with position 0 tests for a prefix.
                if (beneath.status != ProbeStatus::CreateFailed || beneath.tempFile.rfind(music + "/VORN-", 0) != 0)
                    out += text + ": probed " + beneath.tempFile + " without its drive; ";
                // Sets must still be the only entry, which catches a probe that reports failure
                // but leaves a file behind.
                if (fs::directory_iterator(music)->path().filename() != "Sets"
                    || std::distance(fs::directory_iterator(music), {}) != 1)
                    out += text + ": wrote beneath; ";
                mountTmpfs("stick", music);
                // The stick's own root now hides the Sets made beneath it, so the folder is made
                // again on the stick.
                fs::create_directories(music + "/Sets");
                const ProbeOutcome mounted = probeRoot(target.root(system), 0, system);
                if (mounted.status != ProbeStatus::Checked || mounted.tempFile.rfind(music + "/VORN-", 0) != 0)
                    out += text + ": not probed on its drive (" + mounted.statusText + "); ";
                // The next typed path has to start without the stick again.
                if (umount(music.c_str()) != 0)
                    out += "umount failed; ";
            }
            return out;
        });
        ASSERT_TRUE(r.ok) << c.how << ": " << r.out;
        // The callback collects its complaints as text, so an empty string means that both typed
        // paths passed, and otherwise the failure message lists them all.
        EXPECT_EQ(r.out, "") << c.how;
    }
    // One missing declaration place is only reported in the output; the test counts as skipped
    // when neither could be tried.
    if (ran == 0)
        GTEST_SKIP() << "neither /etc/fstab nor /etc/systemd/system is here";
}

} // namespace
